#include "cad/dwf/DwfPackage.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace cad::dwf {

namespace {

struct Bytes {
    const std::uint8_t* d;
    std::int64_t n;
    std::uint32_t u32(std::int64_t at) const {
        if (at < 0 || at + 4 > n) return 0;
        return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16 |
               std::uint32_t(d[at + 3]) << 24;
    }
    std::uint16_t u16(std::int64_t at) const {
        if (at < 0 || at + 2 > n) return 0;
        return std::uint16_t(d[at] | d[at + 1] << 8);
    }
};

struct Member {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t compressed = 0, size = 0;
    std::int64_t localHeader = 0;
};

// Central directory, found through the end record near the end of the file.
std::vector<Member> directory(const Bytes& b) {
    std::vector<Member> out;
    if (b.n < 22 || b.n > limits::kMaxPackageBytes) return out;
    std::int64_t eocd = -1;
    for (std::int64_t i = b.n - 22; i >= 0 && i >= b.n - 22 - 65535; --i)
        if (b.u32(i) == 0x06054b50) {
            eocd = i;
            break;
        }
    if (eocd < 0) return out;
    const std::uint16_t count = b.u16(eocd + 10);
    // Data in front of the zip (DWF 6's prefix) shifts every offset; the
    // directory ends where the end record starts.
    const std::int64_t base = eocd - std::int64_t(b.u32(eocd + 12)) - std::int64_t(b.u32(eocd + 16));
    if (base < 0) return out;
    std::int64_t at = base + std::int64_t(b.u32(eocd + 16));
    for (int i = 0; i < count; ++i) {
        if (at < 0 || at + 46 > b.n || b.u32(at) != 0x02014b50) break;
        Member m;
        m.method = b.u16(at + 10);
        m.compressed = b.u32(at + 20);
        m.size = b.u32(at + 24);
        const std::uint16_t nameLen = b.u16(at + 28), extraLen = b.u16(at + 30), commentLen = b.u16(at + 32);
        m.localHeader = base + std::int64_t(b.u32(at + 42));
        if (at + 46 + nameLen > b.n) break;
        m.name.assign(reinterpret_cast<const char*>(b.d + at + 46), nameLen);
        out.push_back(std::move(m));
        at += 46 + std::int64_t(nameLen) + extraLen + commentLen;
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> extract(const Bytes& b, const Member& m, std::int64_t maxSize) {
    if (std::int64_t(m.size) > maxSize || m.localHeader < 0 || m.localHeader + 30 > b.n ||
        b.u32(m.localHeader) != 0x04034b50)
        return std::nullopt;
    const std::int64_t dataAt = m.localHeader + 30 + b.u16(m.localHeader + 26) + b.u16(m.localHeader + 28);
    if (dataAt + std::int64_t(m.compressed) > b.n) return std::nullopt;
    if (m.method == 0) {
        if (m.compressed != m.size) return std::nullopt;
        return std::vector<std::uint8_t>(b.d + dataAt, b.d + dataAt + m.size);
    }
    if (m.method != 8) return std::nullopt;
    std::vector<std::uint8_t> out(m.size);
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return std::nullopt;
    zs.next_in = const_cast<Bytef*>(b.d + dataAt);
    zs.avail_in = m.compressed;
    zs.next_out = out.data();
    zs.avail_out = m.size;
    const int rc = inflate(&zs, Z_FINISH);
    const bool ok = rc == Z_STREAM_END && zs.total_out == m.size;
    inflateEnd(&zs);
    if (!ok) return std::nullopt;
    return out;
}

bool endsWithNoCase(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> packageMembers(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names;
    for (Member& m : directory({data, std::int64_t(size)})) names.push_back(std::move(m.name));
    return names;
}

std::optional<std::vector<std::uint8_t>> packageMember(const std::uint8_t* data, std::size_t size,
                                                       const std::string& name, std::int64_t maxSize) {
    const Bytes b{data, std::int64_t(size)};
    for (const Member& m : directory(b))
        if (m.name == name) return extract(b, m, maxSize);
    return std::nullopt;
}

std::vector<std::uint8_t> packageThumbnail(const std::uint8_t* data, std::size_t size) {
    const Bytes b{data, std::int64_t(size)};
    for (const Member& m : directory(b)) {
        if (!endsWithNoCase(m.name, ".png") && !endsWithNoCase(m.name, ".jpg") &&
            !endsWithNoCase(m.name, ".jpeg"))
            continue;
        if (auto bytes = extract(b, m, limits::kMaxPackageMemberBytes); bytes && !bytes->empty())
            return std::move(*bytes);
    }
    return {};
}

}  // namespace cad::dwf
