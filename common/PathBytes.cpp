/*
 * Converts file-system paths between raw bytes and QString without losing bytes that are not
 * UTF-8. DecodePath keeps each valid UTF-8 sequence as text and turns every other byte b into the
 * lone code unit 0xDC00 + b, while EncodePath turns those code units back into the single bytes.
 * PathHasRawBytes says whether a string holds any such escape. DisplayNameOfBytes only makes
 * readable text, so its result holds no escapes and does not encode back to the original bytes.
 */
#include "PathBytes.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace {

// Bytes below 0x80 always form a valid sequence, so only 0x80..0xFF are ever escaped, landing in
// U+DC80..U+DCFF.
constexpr char16_t kEscapeBase = 0xDC00;

// Length of the valid UTF-8 sequence at p (end exclusive), 0 when invalid.
// Overlong forms and encoded surrogates count as invalid, so an escaped byte
// can never be confused with a real character.
int validSequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char c = p[0];
    if (c < 0x80) return 1;
    auto cont = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    // Rejecting overlong forms and encoded surrogates such as ED A0 80 means no valid input can
    // decode to an escape code unit.
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (c == 0xE0 && p[1] < 0xA0) return 0;   // overlong
        if (c == 0xED && p[1] >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        // F0 followed by less than 0x90 is overlong; F4 followed by 0x90 or more would lie above
        // U+10FFFF.
        if (c == 0xF0 && p[1] < 0x90) return 0;
        if (c == 0xF4 && p[1] >= 0x90) return 0;
        return 4;
    }
    return 0;
}

}  // namespace

QString DecodePath(const QByteArray& bytes) {
    if (QByteArrayView(bytes).isValidUtf8()) return QString::fromUtf8(bytes);
    QString out;
    out.reserve(bytes.size());
    auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    auto* end = p + bytes.size();
    while (p < end) {
        const int n = validSequenceLength(p, end);
        if (n == 0) {
            // For example, byte 0xB0 becomes U+DCB0.
            out.append(QChar(char16_t(kEscapeBase + *p)));
            ++p;
        } else {
            out.append(QString::fromUtf8(reinterpret_cast<const char*>(p), n));
            p += n;
        }
    }
    return out;
}

bool PathHasRawBytes(const QString& path) {
    for (QChar ch : path) {
        const char16_t u = ch.unicode();
        if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) return true;
    }
    return false;
}

QByteArray EncodePath(const QString& path) {
    if (!PathHasRawBytes(path)) return path.toUtf8();
    QByteArray out;
    out.reserve(path.size() * 3);
    const qsizetype n = path.size();
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = path[i].unicode();
        // A low surrogate right after a high surrogate is half of a real character beyond U+FFFF
        // (U+10080 is D800 DC80), so it stays text.
        const bool escaped =
            u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF && !(i > 0 && path[i - 1].isHighSurrogate());
        if (!escaped) continue;
        out.append(path.mid(runStart, i - runStart).toUtf8());
        // The text since the last escape goes out as UTF-8, then the byte itself: "a", U+DCB0, "b"
        // gives 61 B0 62.
        out.append(char(u - kEscapeBase));
        runStart = i + 1;
    }
    out.append(path.mid(runStart).toUtf8());
    return out;
}

QString DisplayNameOfBytes(const QByteArray& bytes) {
    if (QByteArrayView(bytes).isValidUtf8()) return QString::fromUtf8(bytes);
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd != iconv_t(-1)) {
        std::string in(bytes.constData(), size_t(bytes.size()));
        std::string out(in.size() * 4 + 4, '\0');
        char* ip = in.data();
        size_t il = in.size();
        char* op = out.data();
        size_t ol = out.size();
        const size_t r = iconv(cd, &ip, &il, &op, &ol);
        iconv_close(cd);
        // The conversion counts only when iconv reported no error and consumed every input byte.
        if (r != size_t(-1) && il == 0) return QString::fromUtf8(out.data(), qsizetype(out.size() - ol));
    }
    return QString::fromUtf8(bytes);  // bad bytes become U+FFFD
}
