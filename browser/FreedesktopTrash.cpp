/*
 * Moves items into a trash laid out the freedesktop.org way: a files folder holds the items, and
 * an info folder holds one .trashinfo record per item. TrashDirFor uses the home trash when it is
 * on the item's device. Otherwise it uses a per-user folder inside the volume's shared .Trash, and
 * failing that .Trash-uid at the volume top. MoveToTrash reserves a free name by creating the info
 * record exclusively, then renames the item under that name without replacing anything. Items are
 * only renamed, never copied, so an item with no usable trash on its device gets an error.
 */
#include "FreedesktopTrash.h"

#include "FileTransfer.h"
#include "PathBytes.h"
#include "ShellNamespace.h"

#include <QDateTime>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates missing ancestors with mode 0700 and the last folder with `mode`. An existing path
// counts as success only when it is a directory; stat follows links here. EEXIST is accepted in
// case another process created the folder in between.
bool makeDirs(const QByteArray& path, mode_t mode) {
    struct stat st {};
    if (stat(path.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && !makeDirs(path.left(slash), 0700)) return false;
    return mkdir(path.constData(), mode) == 0 || errno == EEXIST;
}

// A trash folder we may use: a real directory (not a link) of ours.
bool usableTrash(const QByteArray& dir) {
    // lstat rejects a link standing at the trash path, and the folder must belong to the current
    // user. The files and info subfolders are created when missing.
    struct stat st {};
    if (lstat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
    return makeDirs(dir + "/files", 0700) && makeDirs(dir + "/info", 0700);
}

// "/a/b" gives "/a", while "/a" or a path without a slash gives "/".
QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// The mount point holding `path`: the highest ancestor on the same device.
QString topDirOf(const QString& path, dev_t dev) {
    // Climbs while the parent is on the same device and stops at the first folder whose parent is
    // on another device or cannot be read. Example: with a volume mounted at /mnt/usb, the path
    // /mnt/usb/a/b.dwg climbs from /mnt/usb/a to /mnt/usb; /mnt is on another device, so the
    // result is /mnt/usb. The guard bounds the climb.
    QString cur = parentOf(path);
    for (int guard = 0; guard < 4096 && cur != u"/"; ++guard) {
        const QString up = parentOf(cur);
        struct stat st {};
        if (stat(EncodePath(up).constData(), &st) != 0 || st.st_dev != dev) return cur;
        cur = up;
    }
    return QStringLiteral("/");
}

}  // namespace

// *topDir stays empty for the home trash and is set for a volume trash. MoveToTrash uses that to
// choose between absolute and relative paths.
QString FreedesktopTrash::TrashDirFor(const QString& path, QString* topDir) {
    if (topDir) topDir->clear();
    struct stat item {};
    // The item's own device; for a link, that of the folder holding it.
    if (lstat(EncodePath(path).constData(), &item) != 0) return {};
    const QString home = shellns::HomeTrashDir();
    const QByteArray homeBytes = EncodePath(home);
    // The fresh-account case: ~/.local/share may not exist yet.
    if (makeDirs(homeBytes + "/files", 0700) && makeDirs(homeBytes + "/info", 0700)) {
        struct stat trash {};
        if (stat(homeBytes.constData(), &trash) == 0 && trash.st_dev == item.st_dev) return home;
    }
    const QString top = topDirOf(path, item.st_dev);
    // For the root volume topBytes is empty, so the paths become "/.Trash" rather than "//.Trash".
    const QByteArray topBytes = EncodePath(top == u"/" ? QString() : top);
    const QByteArray uid = QByteArray::number(getuid());
    // $topdir/.Trash, shared, must be a sticky directory and not a link.
    struct stat shared {};
    if (lstat((topBytes + "/.Trash").constData(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX)) {
        const QByteArray mine = topBytes + "/.Trash/" + uid;
        mkdir(mine.constData(), 0700);  // EEXIST is fine
        if (usableTrash(mine)) {
            if (topDir) *topDir = top;
            return DecodePath(mine);
        }
    }
    const QByteArray own = topBytes + "/.Trash-" + uid;
    mkdir(own.constData(), 0700);
    if (usableTrash(own)) {
        if (topDir) *topDir = top;
        return DecodePath(own);
    }
    return {};
}

FreedesktopTrash::Result FreedesktopTrash::MoveToTrash(const QString& rawPath) {
    Result res;
    const QString path = shellns::NormalizePath(rawPath);
    if (!FileTransfer::Exists(path)) {
        res.error = path + QStringLiteral("：") + FileTransfer::ErrorText(ENOENT);
        return res;
    }
    QString top;
    const QString trash = TrashDirFor(path, &top);
    if (trash.isEmpty()) {
        res.error = path + QStringLiteral("：找不到可用的回收站");
        return res;
    }
    // The home trash records absolute paths; a volume's trash records them
    // relative to the volume's top folder.
    QString recorded = path;
    // Example: with top /mnt/usb, the path /mnt/usb/a/b.dwg is recorded as "a/b.dwg".
    if (!top.isEmpty()) recorded = path.mid(top.size() + 1);
    QByteArray info = "[Trash Info]\nPath=";
    // The Path value is percent-encoded from the on-disk bytes, keeping the slashes.
    info += EncodePath(recorded).toPercentEncoding("/");
    info += "\nDeletionDate=";
    info += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1();
    info += "\n";

    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    // Numbers go before the last extension: "b.dwg" becomes "b.2.dwg", then "b.3.dwg". A name with
    // no dot, or whose only dot leads, gets the number at the end, so ".bashrc" becomes
    // ".bashrc.2".
    qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) dot = name.size();
    for (int n = 1; n < 100000; ++n) {
        const QString candidate =
            n == 1 ? name : name.left(dot) + QStringLiteral(".%1").arg(n) + name.mid(dot);
        const QString infoPath = trash + QStringLiteral("/info/") + candidate + QStringLiteral(".trashinfo");
        // The info file is created first and exclusively: it reserves the name.
        const int fd = open(EncodePath(infoPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            res.error = path + QStringLiteral("：") + FileTransfer::ErrorText(errno);
            return res;
        }
        // A short write or a failed close removes the record again, so no info file is left
        // without its item.
        const bool written = write(fd, info.constData(), size_t(info.size())) == info.size();
        const bool closed = close(fd) == 0;
        if (!written || !closed) {
            unlink(EncodePath(infoPath).constData());
            res.error = path + QStringLiteral("：无法写入回收站信息");
            return res;
        }
        const QString target = trash + QStringLiteral("/files/") + candidate;
        const int r = FileTransfer::RenameNoReplace(path, target);
        // The files/ name is taken even though the info name was free, so the reservation is
        // dropped and the next number is tried.
        if (r == EEXIST) {
            unlink(EncodePath(infoPath).constData());
            continue;
        }
        if (r != 0) {
            unlink(EncodePath(infoPath).constData());
            res.error = path + QStringLiteral("：") + FileTransfer::ErrorText(r);
            return res;
        }
        res.ok = true;
        res.trashedAs = target;
        res.infoFile = infoPath;
        return res;
    }
    res.error = path + QStringLiteral("：回收站中同名项目过多");
    return res;
}
