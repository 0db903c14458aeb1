#include "cad/model/Name.h"

#include <array>
#include <atomic>
#include <bit>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace cad {

namespace {

// Names live in blocks of doubling size that never move, so a reader can
// look one up while another thread adds: block k holds ids
// [kFirst * (2^k - 1), kFirst * (2^(k+1) - 1)).
constexpr unsigned kFirstBits = 8;
constexpr std::uint64_t kFirst = 1u << kFirstBits;
constexpr unsigned kBlocks = 33 - kFirstBits;

struct Slot {
    unsigned block;
    std::size_t offset;
};

Slot slotOf(std::uint32_t id) {
    const std::uint64_t j = std::uint64_t(id) + kFirst;
    const unsigned block = unsigned(std::bit_width(j)) - 1 - kFirstBits;
    return {block, std::size_t(j - (kFirst << block))};
}

struct Table {
    std::array<std::atomic<std::string*>, kBlocks> blocks{};
    std::mutex lock;
    std::unordered_map<std::string_view, std::uint32_t> ids;  // views into the blocks
    std::uint32_t count = 0;

    // Every entity starts with these: fixed ids let intern() skip the look-up.
    Table() {
        for (std::string_view s : {"", "0", "BYLAYER", "STANDARD"}) add(s);
    }

    std::uint32_t add(std::string_view s) {
        const std::uint32_t id = count;
        const Slot at = slotOf(id);
        std::string* block = blocks[at.block].load(std::memory_order_relaxed);
        if (!block) {
            block = new std::string[kFirst << at.block];
            blocks[at.block].store(block, std::memory_order_release);
        }
        block[at.offset].assign(s);
        ids.emplace(block[at.offset], id);
        ++count;
        return id;
    }
};

Table& table() {
    static Table* t = new Table;  // never destroyed: names may be read during exit
    return *t;
}

}  // namespace

std::uint32_t Name::intern(std::string_view s) {
    switch (s.size()) {
        case 0: return 0;
        case 1:
            if (s[0] == '0') return 1;
            break;
        case 7:
            if (s == "BYLAYER") return 2;
            break;
        case 8:
            if (s == "STANDARD") return 3;
            break;
        default: break;
    }
    // Readers set a handful of layers over and over: the last few names each
    // thread used are found without the lock.
    struct Recent {
        const std::string* text = nullptr;
        std::uint32_t id = 0;
    };
    constexpr unsigned kRecent = 8;
    thread_local Recent recent[kRecent];
    thread_local unsigned next = 0;
    for (const Recent& r : recent)
        if (r.text && *r.text == s) return r.id;
    Table& t = table();
    std::uint32_t id;
    {
        std::lock_guard<std::mutex> guard(t.lock);
        auto it = t.ids.find(s);
        id = it != t.ids.end() ? it->second : t.add(s);
    }
    recent[next] = {&text(id), id};
    next = (next + 1) % kRecent;
    return id;
}

const std::string& Name::text(std::uint32_t id) {
    const Slot at = slotOf(id);
    return table().blocks[at.block].load(std::memory_order_acquire)[at.offset];
}

std::size_t Name::tableSize() {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return t.count;
}

std::string operator+(const std::string& a, const Name& b) {
    return a + b.str();
}
std::string operator+(const Name& a, const std::string& b) {
    return a.str() + b;
}
std::string operator+(const char* a, const Name& b) {
    return a + b.str();
}

}  // namespace cad
