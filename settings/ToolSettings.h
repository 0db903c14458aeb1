#pragma once
// Settings of our own beside the program's twelve keys, each in a section of
// its own so the classic sections stay as they were: the last drawings opened
// (RECENT) and the window's restored size and splitter position (WINDOW).

#include "IniFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace settings {

// The last drawings opened, newest first, at most kMax, no path twice.
class RecentDrawings {
public:
    static constexpr std::size_t kMax = 10;

    const std::vector<std::string>& paths() const { return paths_; }
    // Puts `path` first (moving it up when listed already).
    void add(const std::string& path);
    void remove(const std::string& path);
    // A drawing renamed or moved: its entry follows it.
    void rename(const std::string& from, const std::string& to);
    void clear() { paths_.clear(); }

    // RECENT/File1..File10; empty and unstorable values are skipped.
    void read(const IniFile& ini);
    // Writes all ten keys, the unused ones empty, so a shorter list leaves
    // no stale entry behind.
    void write(IniFile& ini) const;

private:
    std::vector<std::string> paths_;
};

// The window's size when not maximised and the width of the browser pane.
// Zero means "not stored": the design values apply.
struct WindowState {
    std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    std::int32_t SplitterLeft = 0;

    bool hasBounds() const { return Width > 0 && Height > 0; }
};

// Values outside what a window can be (under 200 x 150 pixels or over 32767)
// are read as not stored.
WindowState ReadWindowState(const IniFile& ini);
void WriteWindowState(IniFile& ini, const WindowState& state);

}  // namespace settings
