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

    Table() { add({}); }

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
    if (s.empty()) return 0;
    // Readers set the same layer on long runs of entities: skip the lock then.
    thread_local const std::string* lastText = nullptr;
    thread_local std::uint32_t lastId = 0;
    if (lastText && *lastText == s) return lastId;
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.ids.find(s);
    const std::uint32_t id = it != t.ids.end() ? it->second : t.add(s);
    lastText = &text(id);
    lastId = id;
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
