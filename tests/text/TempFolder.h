// A fresh folder under /tmp, removed with its content at the end of scope.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace shxtest {

class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "plendor-shx-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path_ = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Points $XDG_DATA_HOME at a folder of the test's own, so that no font the
// user installed takes part, and restores it after.
class OwnDataHome {
public:
    OwnDataHome() {
        if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old, had_ = true;
        setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);
    }
    ~OwnDataHome() {
        if (had_)
            setenv("XDG_DATA_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    std::string fontsFolder() const { return folder_.path() + "/plendor/fonts"; }

private:
    TempFolder folder_;
    std::string old_;
    bool had_ = false;
};

}  // namespace shxtest
