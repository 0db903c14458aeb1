/*
 * Copies, moves, replaces and deletes files and folder trees with POSIX calls on the paths' bytes,
 * and turns failures into messages for the user. Copy recurses through copyTree, which recreates
 * symlinks as links and copies the contents of regular files. Move renames without replacing and,
 * across file systems, copies and then deletes. Replace stages the new item under a temporary name
 * beside the target and swaps it in with no-replace renames, so the old item goes only after the
 * new one is in place.
 */
#include "FileTransfer.h"

#include "PathBytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <vector>

namespace {

QByteArray B(const QString& p) {
    return EncodePath(p);
}

QString withError(const QString& what, int err) {
    return what + QStringLiteral("：") + FileTransfer::ErrorText(err);
}

bool copyFileData(int in, int out) {
    // copy_file_range lets the kernel (or a reflinking file system) do the work.
    for (;;) {
        // Asks for up to 1 GiB per call, using the descriptors' own offsets. A return of 0 means
        // end of file.
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // Only "not possible here" errors fall back to read/write. The offsets are the
        // descriptors' positions, so that loop continues from wherever copy_file_range stopped.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
        break;
    }
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may write less than asked, so the loop repeats until the whole chunk is out.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buf + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += w;
        }
    }
}

bool copyTree(const QByteArray& from, const QByteArray& to, const QString& shownFrom, QString* error,
              int depth) {
    if (depth > 256) {
        *error = withError(shownFrom, ELOOP);
        return false;
    }
    struct stat st {};
    if (lstat(from.constData(), &st) != 0) {
        *error = withError(shownFrom, errno);
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        // A link's st_size is the length of its target. When that is 0, 4096 is used. The extra
        // byte holds the terminator, which readlink does not write.
        std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 4096) + 1);
        const ssize_t n = readlink(from.constData(), target.data(), target.size() - 1);
        if (n < 0) {
            *error = withError(shownFrom, errno);
            return false;
        }
        target[size_t(n)] = 0;
        // The link is recreated with the same target text and is not followed, so relative links
        // stay relative.
        if (symlink(target.data(), to.constData()) != 0) {
            *error = withError(shownFrom, errno);
            return false;
        }
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        // The folder is created 0700 so its contents can be written even when the source is
        // read-only. Its real mode is set after the contents are copied.
        if (mkdir(to.constData(), 0700) != 0) {
            *error = withError(shownFrom, errno);
            return false;
        }
        DIR* dir = opendir(from.constData());
        if (!dir) {
            *error = withError(shownFrom, errno);
            return false;
        }
        bool ok = true;
        while (dirent* e = readdir(dir)) {
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            const QByteArray name(n);
            // The first entry that fails stops the walk. Its message is already in *error.
            if (!copyTree(from + '/' + name, to + '/' + name, DecodePath(from + '/' + name), error,
                          depth + 1)) {
                ok = false;
                break;
            }
        }
        closedir(dir);
        // The source folder's permission bits are applied last. The result is not checked.
        chmod(to.constData(), st.st_mode & 07777);
        return ok;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = shownFrom + QStringLiteral("：不是普通文件，无法复制");
        return false;
    }
    // With O_NOFOLLOW the open fails if the path has become a symlink since the lstat.
    const int in = open(from.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        *error = withError(shownFrom, errno);
        return false;
    }
    // O_EXCL never overwrites an existing file. The source mode is still reduced by the umask.
    const int out = open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        *error = withError(shownFrom, errno);
        close(in);
        return false;
    }
    bool ok = copyFileData(in, out);
    // errno is saved at once, before futimens or close can change it.
    int err = errno;
    if (ok) {
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        futimens(out, times);
    }
    // A failing close counts as failure, since delayed write errors can be reported there.
    if (close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    close(in);
    if (!ok) *error = withError(shownFrom, err);
    return ok;
}

bool removeTree(const QByteArray& path, QString* error, int depth) {
    struct stat st {};
    if (lstat(path.constData(), &st) != 0) {
        // A path that is already gone counts as removed.
        if (errno == ENOENT) return true;
        *error = withError(DecodePath(path), errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        if (depth > 256) {
            *error = withError(DecodePath(path), ELOOP);
            return false;
        }
        DIR* dir = opendir(path.constData());
        if (!dir) {
            *error = withError(DecodePath(path), errno);
            return false;
        }
        // All names are read before any removal, so deleting entries does not disturb readdir.
        std::vector<QByteArray> names;
        while (dirent* e = readdir(dir)) {
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            names.emplace_back(n);
        }
        closedir(dir);
        bool ok = true;
        // ok sits on the right of &&, so every entry is still tried after a failure. *error holds
        // the last failure.
        for (const QByteArray& n : names) ok = removeTree(path + '/' + n, error, depth + 1) && ok;
        if (!ok) return false;
        if (rmdir(path.constData()) != 0) {
            *error = withError(DecodePath(path), errno);
            return false;
        }
        return true;
    }
    if (unlink(path.constData()) != 0) {
        *error = withError(DecodePath(path), errno);
        return false;
    }
    return true;
}

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    // "/a" and "a" both give "/", and "/a/b" gives "/a".
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// Returns the first free "dir/.plendor-<tag>-<pid>-<i>" among 1000 tries, or "" when all are
// taken.
QString tempNameBeside(const QString& path, const char* tag) {
    const QString dir = parentOf(path);
    for (int i = 0; i < 1000; ++i) {
        const QString candidate =
            dir + QStringLiteral("/.plendor-%1-%2-%3").arg(QLatin1String(tag)).arg(getpid()).arg(i);
        if (!FileTransfer::Exists(candidate)) return candidate;
    }
    return {};
}

}  // namespace

QString FileTransfer::ErrorText(int err) {
    switch (err) {
        case EEXIST:
        case ENOTEMPTY: return QStringLiteral("目标已存在");
        case ENOENT: return QStringLiteral("文件不存在");
        case EACCES:
        case EPERM: return QStringLiteral("没有权限");
        case ENOSPC: return QStringLiteral("磁盘空间不足");
        case EROFS: return QStringLiteral("只读文件系统");
        case EINVAL: return QStringLiteral("无效的名称");
        case ENAMETOOLONG: return QStringLiteral("名称太长");
        case EBUSY: return QStringLiteral("文件正在使用");
        case ELOOP: return QStringLiteral("链接层次太深");
        // Any other code uses the C library's text, decoded from the local encoding.
        default: return QString::fromLocal8Bit(strerror(err));
    }
}

int FileTransfer::RenameNoReplace(const QString& from, const QString& to) {
    if (renameat2(AT_FDCWD, B(from).constData(), AT_FDCWD, B(to).constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    // EINVAL or ENOSYS mean the flag is unsupported. Any other error is final.
    if (err != EINVAL && err != ENOSYS) return err;
    // File systems without RENAME_NOREPLACE: link+unlink for files is atomic
    // against replacement; folders get the plain check first.
    if (!Exists(from)) return ENOENT;
    if (!IsDirectory(from)) {
        // link fails with EEXIST when the target exists, so nothing is overwritten. The source
        // name is then removed.
        if (link(B(from).constData(), B(to).constData()) == 0) {
            unlink(B(from).constData());
            return 0;
        }
        // EPERM (no hard links here) and EXDEV fall through to a check followed by a plain rename.
        if (errno != EPERM && errno != EXDEV) return errno;
    }
    if (Exists(to)) return EEXIST;
    return rename(B(from).constData(), B(to).constData()) == 0 ? 0 : errno;
}

bool FileTransfer::Exists(const QString& path) {
    struct stat st {};
    // lstat, so a dangling symlink still exists. An empty path never does.
    return !path.isEmpty() && lstat(B(path).constData(), &st) == 0;
}

bool FileTransfer::IsDirectory(const QString& path) {
    struct stat st {};
    // A symlink to a folder is not counted as a folder here.
    return !path.isEmpty() && lstat(B(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Compares text only. Adding the slash keeps "/a/bc" out of "/a/b"; "..", "." and doubled slashes
// are not resolved.
bool FileTransfer::IsInside(const QString& path, const QString& folder) {
    if (path == folder) return true;
    const QString f = folder.endsWith(u'/') ? folder : folder + u'/';
    return path.startsWith(f);
}

QString FileTransfer::FreeCopyName(const QString& folder, const QString& name) {
    // "report.txt" gives "report - 副本.txt", then "report - 副本 (2).txt". A name with no dot, or
    // only a leading one like ".bashrc", gets no extension split.
    qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) dot = name.size();
    const QString stem = name.left(dot);
    const QString ext = name.mid(dot);
    const QString base = folder.endsWith(u'/') ? folder : folder + u'/';
    for (int i = 1; i < 10000; ++i) {
        const QString candidate =
            stem + QStringLiteral(" - 副本") + (i > 1 ? QStringLiteral(" (%1)").arg(i) : QString()) + ext;
        if (!Exists(base + candidate)) return candidate;
    }
    // Returns an empty name when all 9999 candidates are taken.
    return {};
}

bool FileTransfer::Copy(const QString& from, const QString& to, QString* error) {
    QString dummy;
    // error may be null, in which case messages go to a local string.
    QString& err = error ? *error : dummy;
    if (IsDirectory(from) && IsInside(to, from)) {
        err = from + QStringLiteral("：不能把文件夹复制到它自己里面");
        return false;
    }
    if (Exists(to)) {
        err = withError(to, EEXIST);
        return false;
    }
    if (copyTree(B(from), B(to), from, &err, 0)) return true;
    QString ignored;
    removeTree(B(to), &ignored, 0);  // only what this copy created: `to` did not exist
    return false;
}

bool FileTransfer::Move(const QString& from, const QString& to, QString* error) {
    QString dummy;
    QString& err = error ? *error : dummy;
    if (IsDirectory(from) && IsInside(to, from)) {
        err = from + QStringLiteral("：不能把文件夹移动到它自己里面");
        return false;
    }
    // Any error other than EXDEV ends the move with that error.
    const int r = RenameNoReplace(from, to);
    if (r == 0) return true;
    if (r != EXDEV) {
        err = withError(from, r);
        return false;
    }
    if (!Copy(from, to, &err)) return false;
    // The copy is complete; only now does the source go.
    return DeletePermanently(from, &err);
}

bool FileTransfer::DeletePermanently(const QString& path, QString* error) {
    QString dummy;
    if (!Exists(path)) {
        (error ? *error : dummy) = withError(path, ENOENT);
        return false;
    }
    return removeTree(B(path), error ? error : &dummy, 0);
}

bool FileTransfer::Replace(const QString& from, const QString& to, bool move, QString* error) {
    QString dummy;
    QString& err = error ? *error : dummy;
    // Replacing an item with itself succeeds without doing anything.
    if (from == to) return true;
    const QString fresh = tempNameBeside(to, "new");
    const QString old = tempNameBeside(to, "old");
    if (fresh.isEmpty() || old.isEmpty()) {
        err = withError(to, EEXIST);
        return false;
    }
    // 1. the new item beside the old one, complete
    if (!(move ? Move(from, fresh, &err) : Copy(from, fresh, &err))) return false;
    // 2. the old one aside, 3. the new one in place, 4. the old one gone
    if (const int r = RenameNoReplace(to, old); r != 0) {
        // The old item could not be moved aside, so the staged item is undone. A move puts it back
        // at from by renaming it, or by moving it if the rename fails; a copy is deleted.
        err = withError(to, r);
        QString ignored;
        if (move) {
            if (RenameNoReplace(fresh, from) != 0) Move(fresh, from, &ignored);
        } else
            DeletePermanently(fresh, &ignored);
        return false;
    }
    if (const int r = RenameNoReplace(fresh, to); r != 0) {
        err = withError(to, r);
        // The new item could not take the name, so the old item is renamed back into place.
        RenameNoReplace(old, to);
        return false;
    }
    QString ignored;
    // Failing to remove the old item is ignored, because the new one is already in place.
    DeletePermanently(old, &ignored);
    return true;
}
