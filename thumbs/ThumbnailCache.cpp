#include "ThumbnailCache.h"

#include "PathBytes.h"
#include "ReplaceFile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QMap>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A cache entry larger than this is no thumbnail (a 1024 x 1024 RGBA picture
// stays well below it).
constexpr qint64 kMaxCacheEntryBytes = 16 << 20;

// Characters a path of RFC 2396 keeps as they are; every other byte is
// written %XX.
bool keptInUriPath(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '-':
        case '_':
        case '.':
        case '!':
        case '~':
        case '*':
        case '\'':
        case '(':
        case ')':
        case ':':
        case '@':
        case '&':
        case '=':
        case '+':
        case '$':
        case ',':
        case '/': return true;
        default: return false;
    }
}

// Relative paths are taken against the current folder and cleaned, so "a/../b.dxf" and "b.dxf"
// give the same URI and cache name.
QByteArray absolutePathBytes(const QString& path) {
    QString abs = QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
    return EncodePath(QDir::cleanPath(abs));
}

struct FileState {
    qint64 mtime = 0;
    qint64 size = 0;
};
std::optional<FileState> fileState(const QString& path) {
    struct stat st {};
    // Anything but a regular file, or a file stat cannot reach, gives no state and so is neither
    // stored nor loaded.
    if (::stat(EncodePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileState{qint64(st.st_mtime), qint64(st.st_size)};
}

QString md5Name(const QString& uri) {
    // ThumbnailUri escapes every byte outside the kept ASCII set, so toLatin1 loses nothing here.
    return QString::fromLatin1(QCryptographicHash::hash(uri.toLatin1(), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

QString sizeFolder(TThumbnailSize size) {
    return size == TThumbnailSize::Normal ? QStringLiteral("normal") : QStringLiteral("large");
}

QString failureFolder() {
    return QStringLiteral("fail/plendor-" PLENDOR_VERSION);
}

bool insideCache(const QString& path) {
    const QString dir = ThumbnailCacheDir() + QLatin1Char('/');
    // The path is compared with the cache folder plus '/', so a sibling folder such as thumbnails2
    // does not count as inside.
    return DecodePath(absolutePathBytes(path)).startsWith(dir);
}

// Creates each missing folder from the cache folder down, owner-only.
bool makeFolders(const QString& relative) {
    QByteArray at = EncodePath(ThumbnailCacheDir());
    // Only the cache folder's parent is made with mkpath. The cache folder and everything below it
    // are made one mkdir at a time with 0700, EEXIST counts as success, and folders that already
    // exist keep their mode.
    QDir().mkpath(DecodePath(at).section(QLatin1Char('/'), 0, -2));  // ~/.cache with the usual mode
    // The leading "." makes the first mkdir create the cache folder itself, so "normal" gives the
    // parts "." and "normal".
    const QStringList parts = (QStringLiteral(".") + QLatin1Char('/') + relative).split(QLatin1Char('/'));
    for (const QString& part : parts) {
        if (part != QLatin1String(".")) at += '/' + EncodePath(part);
        if (::mkdir(at.constData(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// CRC-32 of the PNG chunk type and data (ISO 3309, as PNG defines it).
quint32 crc32(const QByteArray& bytes) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xffffffffu;
    for (const char b : bytes) c = table[(c ^ quint8(b)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void appendBe32(QByteArray& out, quint32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.append(char((v >> shift) & 0xff));
}

// Qt writes text as compressed iTXt once it is long; the standard's readers
// look for plain tEXt chunks, so they are added here, right after IHDR.
QByteArray pngWithText(const QImage& picture, const QList<QPair<QByteArray, QByteArray>>& text) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    // A failed write yields an empty array, which store treats as failure.
    if (!writer.write(picture.convertToFormat(QImage::Format_ARGB32))) return {};
    // These are 8 signature bytes, then IHDR's length, type, 13 data bytes and CRC, 33 bytes in
    // all.
    constexpr int kAfterHeader = 8 + 8 + 13 + 4;  // signature, IHDR chunk
    if (png.size() < kAfterHeader) return {};
    QByteArray chunks;
    for (const auto& [key, value] : text) {
        const QByteArray body = "tEXt" + key + '\0' + value;
        // The length counts the data only, not the 4-byte type that body starts with; the CRC
        // covers both.
        appendBe32(chunks, quint32(body.size() - 4));
        chunks += body;
        appendBe32(chunks, crc32(body));
    }
    return png.insert(kAfterHeader, chunks);
}

bool store(const QString& path, const QString& folder, const QImage& picture) {
    const std::optional<FileState> state = fileState(path);
    // Files without a state, files inside the cache folder and null pictures get no entry.
    if (!state || insideCache(path) || picture.isNull()) return false;
    const QString uri = ThumbnailUri(path);
    const QByteArray png = pngWithText(picture, {{"Thumb::URI", uri.toLatin1()},
                                                 {"Thumb::MTime", QByteArray::number(state->mtime)},
                                                 {"Thumb::Size", QByteArray::number(state->size)},
                                                 {"Software", "Plendor " PLENDOR_VERSION}});
    // Folders are made only once the PNG exists, and the file is written with mode 0600.
    return !png.isEmpty() && makeFolders(folder) &&
           WriteFileReplacing(
               ThumbnailCacheDir() + QLatin1Char('/') + folder + QLatin1Char('/') + md5Name(uri), png, 0600);
}

// The text chunks before the pixels: tEXt, zTXt and iTXt, which is what
// other programs write (Qt's reader cannot take keys holding "::").
QMap<QByteArray, QByteArray> pngText(const QByteArray& png) {
    QMap<QByteArray, QByteArray> text;
    auto inflated = [](const QByteArray& z) {
        QByteArray withSize(4, '\0');
        withSize[2] = 4;  // a first guess of 1 KB; qUncompress grows it
        return qUncompress(withSize + z);
    };
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const quint32 n = qFromBigEndian<quint32>(png.constData() + at);
        // A length that runs past the end stops the scan, so a truncated file yields only the
        // chunks before the cut.
        if (n > quint32(png.size() - at - 12)) break;
        const QByteArray type = png.mid(at + 4, 4);
        const QByteArray data = png.mid(at + 8, qsizetype(n));
        at += 12 + qsizetype(n);
        if (type == "IDAT") break;
        const qsizetype nul = data.indexOf('\0');
        // Chunks with no NUL or with an empty key are skipped; a key seen twice keeps its last
        // value.
        if (nul <= 0) continue;
        const QByteArray key = data.left(nul);
        if (type == "tEXt") {
            text.insert(key, data.mid(nul + 1));
        } else if (type == "zTXt" && data.size() > nul + 2) {
            text.insert(key, inflated(data.mid(nul + 2)));
        } else if (type == "iTXt" && data.size() > nul + 3) {
            // After the key an iTXt chunk holds the compression flag and method, then a language
            // tag and a translated keyword, each ending in NUL, then the text.
            const bool compressed = data[nul + 1] != 0;
            const qsizetype lang = data.indexOf('\0', nul + 3);
            const qsizetype translated = lang < 0 ? -1 : data.indexOf('\0', lang + 1);
            if (translated < 0) continue;
            const QByteArray value = data.mid(translated + 1);
            text.insert(key, compressed ? inflated(value) : value);
        }
    }
    return text;
}

// The picture in `file` when its keys name `path` as it is now.
QImage loadValid(const QString& file, const QString& path) {
    const std::optional<FileState> state = fileState(path);
    if (!state) return {};
    QFile f(file);
    // Files larger than kMaxCacheEntryBytes are not read at all.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxCacheEntryBytes) return {};
    const QByteArray png = f.readAll();
    const QMap<QByteArray, QByteArray> text = pngText(png);
    // Thumb::Size is written but not compared here; only the URI and the modification time decide.
    if (text.value("Thumb::URI") != ThumbnailUri(path).toLatin1()) return {};
    bool ok = false;
    const qint64 mtime = text.value("Thumb::MTime").toLongLong(&ok);
    if (!ok || mtime != state->mtime) return {};
    return QImage::fromData(png, "PNG");
}

}  // namespace

TThumbnailSize ThumbnailSizeFor(int side) {
    // The enum values are sides in pixels: a side up to Normal's value picks Normal, and any
    // larger side picks Large.
    return side <= int(TThumbnailSize::Normal) ? TThumbnailSize::Normal : TThumbnailSize::Large;
}

QString ThumbnailUri(const QString& path) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray uri = "file://";
    // Each byte outside the kept set becomes %XX in upper-case hex, so a space becomes %20.
    for (const char ch : absolutePathBytes(path)) {
        const auto c = static_cast<unsigned char>(ch);
        if (keptInUriPath(c)) {
            uri += ch;
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return QString::fromLatin1(uri);
}

QString ThumbnailCacheDir() {
    const QByteArray xdg = qgetenv("XDG_CACHE_HOME");
    // XDG_CACHE_HOME counts only when it is absolute; otherwise HOME/.cache is used.
    if (!xdg.isEmpty() && xdg.startsWith('/')) return DecodePath(xdg) + QStringLiteral("/thumbnails");
    return DecodePath(qgetenv("HOME")) + QStringLiteral("/.cache/thumbnails");
}

QString ThumbnailCacheFile(const QString& path, TThumbnailSize size) {
    return ThumbnailCacheDir() + QLatin1Char('/') + sizeFolder(size) + QLatin1Char('/') +
           md5Name(ThumbnailUri(path));
}

QString ThumbnailFailureFile(const QString& path) {
    return ThumbnailCacheDir() + QLatin1Char('/') + failureFolder() + QLatin1Char('/') +
           md5Name(ThumbnailUri(path));
}

QImage LoadCachedThumbnail(const QString& path, TThumbnailSize size) {
    return loadValid(ThumbnailCacheFile(path, size), path);
}

bool SaveCachedThumbnail(const QString& path, TThumbnailSize size, const QImage& picture) {
    const int side = int(size);
    // Only pictures larger than the side are scaled, keeping their aspect ratio; smaller ones are
    // stored at their own size.
    const QImage fitted = picture.width() > side || picture.height() > side
                              ? picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : picture;
    return store(path, sizeFolder(size), fitted);
}

bool SaveThumbnailFailure(const QString& path) {
    // The mark's pixels carry nothing; its metadata, tied to the file's state, is what counts, so
    // changing the file ends the failure.
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    return store(path, failureFolder(), mark);
}

bool HasThumbnailFailure(const QString& path) {
    // Any valid entry counts, but a failure recorded before the file last changed fails validation
    // and no longer does.
    return !loadValid(ThumbnailFailureFile(path), path).isNull();
}
