/*
 * Writes a file by creating a uniquely named hidden file beside the target, writing all bytes,
 * setting the requested mode, closing it and renaming it over the target. Any failure after
 * creation unlinks the temporary file and reports the system error text.
 */
#include "ReplaceFile.h"

#include "PathBytes.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(const QString& what, int err) {
    return what + QStringLiteral("：") + QString::fromLocal8Bit(std::strerror(err));
}

}  // namespace

bool WriteFileReplacing(const QString& path, const QByteArray& bytes, std::optional<mode_t> mode,
                        QString* error) {
    const QByteArray target = EncodePath(path);
    QByteArray temp;
    int fd = -1;
    // A name no one else uses; the dot keeps it out of listings and globs.
    const int slash = target.lastIndexOf('/');
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target.left(slash + 1) + '.' + target.mid(slash + 1) + '.' +
               QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name clash is retried, at most 100 times; any other open error stops the loop at
        // once.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        if (error) *error = reason(QStringLiteral("无法创建文件 %1").arg(path), errno);
        return false;
    }
    qint64 done = 0;
    int err = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes counts as ENOSPC, so the loop cannot spin.
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    if (!err && mode && ::fchmod(fd, *mode) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(temp.constData(), target.constData()) != 0) err = errno;
    if (err) {
        ::unlink(temp.constData());
        if (error) *error = reason(QStringLiteral("无法写入文件 %1").arg(path), err);
        return false;
    }
    return true;
}
