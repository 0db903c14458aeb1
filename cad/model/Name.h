// Layer, linetype and style names of entities, kept as 32-bit ids.
//
// A drawing of a million entities names a few dozen layers; a std::string per
// entity cost 32 bytes and often an allocation for each of layer, linetype and
// text style. A Name is the id of the text in one table of interned names
// shared by every drawing of the process: it reads and writes like a string
// (e.layer = "WALLS"; e.layer == "0"; upperAscii(e.layer)), compares by id in
// O(1) against another Name, and copies as 4 bytes, so entities moved between
// drawings (external references, proxy graphics, blocks) need no remapping.
// Names are never removed: the table holds each distinct text once for the
// life of the process. Interning is thread-safe; reading is lock-free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cad {

class Name {
public:
    Name() = default;  // ""
    Name(std::string_view s) : id_(intern(s)) {}
    Name(const std::string& s) : id_(intern(s)) {}
    Name(const char* s) : id_(intern(s)) {}

    Name& operator=(std::string_view s) {
        id_ = intern(s);
        return *this;
    }
    Name& operator=(const std::string& s) { return *this = std::string_view(s); }
    Name& operator=(const char* s) { return *this = std::string_view(s); }

    const std::string& str() const { return text(id_); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    const char* c_str() const { return str().c_str(); }
    std::size_t size() const { return str().size(); }
    bool empty() const { return id_ == 0; }
    std::uint32_t id() const { return id_; }

    friend bool operator==(const Name& a, const Name& b) { return a.id_ == b.id_; }
    friend bool operator==(const Name& a, std::string_view b) { return a.str() == b; }
    friend bool operator==(const Name& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const Name& a, const char* b) { return a.str() == b; }

    // The id of `s`, adding it to the table when new. "" is always id 0.
    static std::uint32_t intern(std::string_view s);
    static const std::string& text(std::uint32_t id);
    // Distinct names interned so far, "" included.
    static std::size_t tableSize();

private:
    std::uint32_t id_ = 0;
};

std::string operator+(const std::string& a, const Name& b);
std::string operator+(const Name& a, const std::string& b);
std::string operator+(const char* a, const Name& b);

}  // namespace cad
