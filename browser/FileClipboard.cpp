/*
 * Converts between local paths and file URIs, and packs a list of paths onto clipboard data in the
 * two formats file managers read, then unpacks them again. Encode writes text/uri-list, the gnome
 * copy/cut list and a plain-text list of display names. Decode prefers the gnome list, since only
 * it carries the cut flag, and falls back to the URI list. Paths pass through EncodePath and
 * DecodePath, so a URI holds the path's bytes.
 */
#include "FileClipboard.h"

#include "PathBytes.h"

#include <QMimeData>

QByteArray FileClipboard::PathToUri(const QString& path) {
    return "file://" + EncodePath(path).toPercentEncoding("/");
}

QString FileClipboard::UriToPath(const QByteArray& uri) {
    QByteArray u = uri.trimmed();
    if (!u.startsWith("file:")) return {};
    u = u.mid(5);
    if (u.startsWith("//")) {
        u = u.mid(2);
        const qsizetype slash = u.indexOf('/');
        if (slash < 0) return {};
        const QByteArray host = u.left(slash);
        if (!host.isEmpty() && host != "localhost") return {};
        u = u.mid(slash);
    }
    if (!u.startsWith('/')) return {};
    // Escapes are decoded on bytes before DecodePath, so a multibyte character split over several
    // %XX escapes is put back together.
    return DecodePath(QByteArray::fromPercentEncoding(u));
}

QMimeData* FileClipboard::Encode(const QStringList& paths, bool cut) {
    QByteArray uriList;
    QByteArray gnome = cut ? "cut" : "copy";
    for (const QString& p : paths) {
        const QByteArray uri = PathToUri(p);
        uriList += uri + "\r\n";  // text/uri-list lines end in CR LF
        // The gnome list is the verb line followed by one URI a line, joined with bare newlines
        // and with no trailing newline.
        gnome += '\n' + uri;
    }
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), uriList);
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    QStringList shown;
    for (const QString& p : paths) shown.append(DisplayNameOfBytes(EncodePath(p)));
    data->setText(shown.join(u'\n'));
    return data;
}

bool FileClipboard::Decode(const QMimeData* data, QStringList* paths, bool* cut) {
    paths->clear();
    *cut = false;
    if (!data) return false;
    const QString gnomeType = QStringLiteral("x-special/gnome-copied-files");
    QList<QByteArray> lines;
    if (data->hasFormat(gnomeType)) {
        lines = data->data(gnomeType).split('\n');
        if (!lines.isEmpty()) {
            // Only "cut" after trimming means a move. "copy" or any other word is a copy.
            const QByteArray verb = lines.takeFirst().trimmed();
            *cut = verb == "cut";
        }
    } else if (data->hasFormat(QStringLiteral("text/uri-list"))) {
        lines = data->data(QStringLiteral("text/uri-list")).split('\n');
    } else {
        return false;
    }
    for (const QByteArray& line : lines) {
        const QByteArray t = line.trimmed();
        // trimmed() also strips the CR of CR LF endings; blank lines and '#' comment lines of a
        // uri-list are skipped.
        if (t.isEmpty() || t.startsWith('#')) continue;
        const QString p = UriToPath(t);
        // Non-local or malformed URIs are dropped, so a mixed list yields its local files and
        // fails only when none are left.
        if (!p.isEmpty()) paths->append(p);
    }
    return !paths->isEmpty();
}
