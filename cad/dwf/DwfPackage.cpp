/*
 * Opens a zip package held in memory with libzip and reads its members within size limits.
 * ZipPackage::open builds the archive, retrying past the "(DWF V06.00)" prefix if needed. It
 * records each member's stored name and its normalised key. find and read compare keys, so names
 * written in either package's style match. readIndex keeps a running total of unpacked bytes
 * across calls, so later reads from the same package are refused once the budget is spent. Each
 * free function opens a fresh package for one query.
 */
#include "cad/dwf/DwfPackage.h"

#include <zip.h>

#include <algorithm>
#include <cstring>

namespace cad::dwf {

// Owns the libzip archive. Discarding it closes the read-only archive without writing anything.
struct ZipPackage::Impl {
    zip_t* zip = nullptr;
    ~Impl() {
        if (zip) zip_discard(zip);
    }
};

namespace {

// Only `s` is lowercased, so `tail` must be given in lowercase.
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

// The buffer source is created with its free flag off, so libzip borrows the bytes rather than
// freeing them. If opening fails, the source is still ours and is freed here; on success the
// archive owns it.
zip_t* openZip(const std::uint8_t* data, std::size_t size) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
    zip_error_fini(&err);
    if (!src) return nullptr;
    zip_error_init(&err);
    zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
    zip_error_fini(&err);
    if (!z) zip_source_free(src);
    return z;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Example: "\Sheets%5cA%20B.W2D" becomes "sheets/a b.w2d". Escapes decode first, then each
// backslash turns to '/', letters are lowercased and leading slashes are dropped. A '%' not
// followed by two hex digits stays as it is.
std::string packageKey(std::string_view name) {
    std::string key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '%' && i + 2 < name.size() && hexValue(name[i + 1]) >= 0 && hexValue(name[i + 2]) >= 0) {
            c = char(hexValue(name[i + 1]) * 16 + hexValue(name[i + 2]));
            i += 2;
        }
        if (c == '\\') c = '/';
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        // Every '/' met while the key is still empty is skipped, so "//a" and "/a" both key as
        // "a".
        if (c == '/' && key.empty()) continue;
        key.push_back(c);
    }
    return key;
}

ZipPackage::ZipPackage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipPackage::~ZipPackage() = default;

std::unique_ptr<ZipPackage> ZipPackage::open(std::span<const std::uint8_t> bytes, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return nullptr;
    };
    // Inputs too short or over the package limit are refused before libzip is called.
    if (bytes.size() < 22) return fail("压缩包不完整。");
    if (std::int64_t(bytes.size()) > limits::kMaxPackageBytes) return fail("压缩包过大。");
    // DWF 6 writers store offsets from the start of the file, prefix included;
    // some count from the zip's own start. Try both.
    zip_t* z = openZip(bytes.data(), bytes.size());
    if (!z && bytes.size() > 12 && std::memcmp(bytes.data(), "(DWF V", 6) == 0)
        z = openZip(bytes.data() + 12, bytes.size() - 12);
    if (!z) return fail("压缩包已损坏，无法读取。");
    auto impl = std::make_unique<Impl>();
    impl->zip = z;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    // Returning here destroys impl, which discards the archive.
    if (n < 0 || n > limits::kMaxPackageEntries) return fail("压缩包中的文件过多。");
    std::unique_ptr<ZipPackage> pkg(new ZipPackage(std::move(impl)));
    pkg->names_.reserve(std::size_t(n));
    for (zip_int64_t i = 0; i < n; ++i) {
        // Names are taken raw, without re-encoding. A member libzip gives no name for is stored as
        // "", which keeps names_ and keys_ indexed like the archive.
        const char* name = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        pkg->names_.emplace_back(name ? name : "");
        pkg->keys_.push_back(packageKey(pkg->names_.back()));
    }
    return pkg;
}

// Linear scan; when two members share a key, the first in directory order wins.
std::int64_t ZipPackage::find(std::string_view name) const {
    const std::string key = packageKey(name);
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) return std::int64_t(i);
    return -1;
}

std::optional<std::vector<std::uint8_t>> ZipPackage::read(std::string_view name, std::string* error,
                                                          std::int64_t maxSize) {
    const std::int64_t i = find(name);
    if (i < 0) {
        if (error) *error = "压缩包中缺少文件 " + std::string(name) + "。";
        return std::nullopt;
    }
    return readIndex(i, error, maxSize);
}

std::optional<std::vector<std::uint8_t>> ZipPackage::readIndex(std::int64_t index, std::string* error,
                                                               std::int64_t maxSize) {
    auto fail = [&](const std::string& why) -> std::optional<std::vector<std::uint8_t>> {
        if (error) *error = why;
        return std::nullopt;
    };
    // All checks run before any decompression: index range, known declared size, no encryption,
    // within maxSize, within what is left of the package's unpacked budget, and a plausible ratio.
    if (index < 0 || index >= std::int64_t(names_.size())) return fail("压缩包中缺少文件。");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(impl_->zip, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return fail("压缩包已损坏，无法读取。");
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return fail("压缩包中的文件已加密。");
    const std::uint64_t size = st.size;
    if (size > std::uint64_t(maxSize)) return fail("压缩包中的文件过大，已拒绝读取。");
    if (std::int64_t(size) > limits::kMaxPackageUnpackedBytes - unpacked_)
        return fail("压缩包解开后过大，已拒绝读取。");
    // The ratio test applies only to members over 1 MiB, and a zero compressed size counts as 1.
    // Example: 64 MiB declared from 16 KiB gives a ratio of 4096, which is refused if it exceeds
    // kMaxPackageRatio.
    if ((st.valid & ZIP_STAT_COMP_SIZE) && size > (1u << 20) &&
        size / std::max<std::uint64_t>(st.comp_size, 1) > std::uint64_t(limits::kMaxPackageRatio))
        return fail("压缩包的压缩比异常（疑似压缩炸弹），已拒绝读取。");
    zip_file_t* f = zip_fopen_index(impl_->zip, zip_uint64_t(index), 0);
    if (!f) return fail("压缩包中的文件无法解压。");
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    std::uint64_t got = 0;
    // zip_fread may return fewer bytes than asked for. The loop runs until the declared size is
    // reached or a read returns 0 or an error.
    while (got < size) {
        const zip_int64_t r = zip_fread(f, out.data() + got, size - got);
        if (r <= 0) break;
        got += std::uint64_t(r);
    }
    // libzip checks the CRC when the member is read to its end.
    std::uint8_t extra;
    // The extra one-byte read must report end of data (0); it also proves the member holds no more
    // than its declared size.
    const zip_int64_t tail = got == size ? zip_fread(f, &extra, 1) : -1;
    zip_fclose(f);
    if (got != size || tail != 0) return fail("压缩包中的文件已损坏。");
    // Only successful reads count toward the package's unpacked total.
    unpacked_ += std::int64_t(size);
    return out;
}

std::vector<std::string> packageMembers(const std::uint8_t* data, std::size_t size) {
    // A null pointer becomes an empty span, which open refuses as too short.
    auto pkg = ZipPackage::open({data, data ? size : 0});
    return pkg ? pkg->names() : std::vector<std::string>{};
}

std::optional<std::vector<std::uint8_t>> packageMember(const std::uint8_t* data, std::size_t size,
                                                       const std::string& name, std::int64_t maxSize) {
    auto pkg = ZipPackage::open({data, data ? size : 0});
    if (!pkg) return std::nullopt;
    // The exact stored name first; then the normalised match.
    for (std::size_t i = 0; i < pkg->names().size(); ++i)
        if (pkg->names()[i] == name) return pkg->readIndex(std::int64_t(i), nullptr, maxSize);
    return pkg->read(name, nullptr, maxSize);
}

std::vector<std::uint8_t> packageThumbnail(const std::uint8_t* data, std::size_t size) {
    auto pkg = ZipPackage::open({data, data ? size : 0});
    if (!pkg) return {};
    for (std::size_t i = 0; i < pkg->names().size(); ++i) {
        const std::string& n = pkg->names()[i];
        if (!endsWithNoCase(n, ".png") && !endsWithNoCase(n, ".jpg") && !endsWithNoCase(n, ".jpeg")) continue;
        // An unreadable or empty image is skipped, and the search goes on.
        if (auto bytes = pkg->readIndex(std::int64_t(i)); bytes && !bytes->empty()) return std::move(*bytes);
    }
    return {};
}

}  // namespace cad::dwf
