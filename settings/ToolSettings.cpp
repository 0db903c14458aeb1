/*
 * Stores the recent-drawings list and the window geometry in sections of their own. RecentDrawings
 * keeps its paths in memory, newest first, and touches the file only through read and write.
 * ReadWindowState turns geometry that cannot be a window back into "not stored", while
 * WriteWindowState saves what it is given unchecked.
 */
#include "ToolSettings.h"

#include <algorithm>

namespace settings {

namespace {
constexpr const char* kRecentSection = "RECENT";
constexpr const char* kWindowSection = "WINDOW";
constexpr std::int32_t kMaxCoordinate = 32767;

// Keys count from 1: index 0 is File1 and index 9 is File10.
std::string recentKey(std::size_t i) {
    return "File" + std::to_string(i + 1);
}

// An empty path marks an unused key on write, and a line break would make WriteString throw, so
// neither kind ever enters the list.
bool storable(const std::string& path) {
    return !path.empty() && path.find_first_of("\r\n") == std::string::npos;
}
}  // namespace

void RecentDrawings::add(const std::string& path) {
    if (!storable(path)) return;
    // Removing before inserting moves a listed path to the top instead of listing it twice. The
    // resize then drops the oldest entries beyond kMax.
    remove(path);
    paths_.insert(paths_.begin(), path);
    if (paths_.size() > kMax) paths_.resize(kMax);
}

void RecentDrawings::remove(const std::string& path) {
    std::erase(paths_, path);
}

void RecentDrawings::rename(const std::string& from, const std::string& to) {
    const auto it = std::find(paths_.begin(), paths_.end(), from);
    // An unknown `from` or an unstorable `to` leaves the list unchanged.
    if (it == paths_.end() || !storable(to)) return;
    // When `to` is already listed, the renamed entry is dropped, so the path still appears once,
    // at the place it already held.
    if (std::find(paths_.begin(), paths_.end(), to) != paths_.end()) {
        paths_.erase(it);
        return;
    }
    *it = to;
}

void RecentDrawings::read(const IniFile& ini) {
    paths_.clear();
    // All kMax keys are read even past a gap: with File1 empty and File2 set, File2 loads first.
    // Later copies of a path already loaded are skipped.
    for (std::size_t i = 0; i < kMax; ++i) {
        const std::string p = ini.ReadString(kRecentSection, recentKey(i), "");
        if (storable(p) && std::find(paths_.begin(), paths_.end(), p) == paths_.end()) paths_.push_back(p);
    }
}

void RecentDrawings::write(IniFile& ini) const {
    for (std::size_t i = 0; i < kMax; ++i)
        ini.WriteString(kRecentSection, recentKey(i), i < paths_.size() ? paths_[i] : std::string());
}

WindowState ReadWindowState(const IniFile& ini) {
    WindowState s;
    s.Left = ini.ReadInteger(kWindowSection, "Left", 0);
    s.Top = ini.ReadInteger(kWindowSection, "Top", 0);
    s.Width = ini.ReadInteger(kWindowSection, "Width", 0);
    s.Height = ini.ReadInteger(kWindowSection, "Height", 0);
    s.SplitterLeft = ini.ReadInteger(kWindowSection, "SplitterLeft", 0);
    const auto inRange = [](std::int32_t v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; };
    // Any bad size or position zeroes all four bounds together, so hasBounds is false and the
    // design size applies. For example, Width 150 also resets a valid Left and Top.
    if (s.Width < 200 || s.Height < 150 || s.Width > kMaxCoordinate || s.Height > kMaxCoordinate ||
        !inRange(s.Left) || !inRange(s.Top)) {
        s.Left = s.Top = s.Width = s.Height = 0;
    }
    // The splitter is checked on its own, so a valid value survives bad bounds.
    if (s.SplitterLeft < 0 || s.SplitterLeft > kMaxCoordinate) s.SplitterLeft = 0;
    return s;
}

void WriteWindowState(IniFile& ini, const WindowState& state) {
    ini.WriteInteger(kWindowSection, "Left", state.Left);
    ini.WriteInteger(kWindowSection, "Top", state.Top);
    ini.WriteInteger(kWindowSection, "Width", state.Width);
    ini.WriteInteger(kWindowSection, "Height", state.Height);
    ini.WriteInteger(kWindowSection, "SplitterLeft", state.SplitterLeft);
}

}  // namespace settings
