// File work without widgets: the freedesktop trash, copy/move/delete that
// never lose a file, rename that never replaces, files on the clipboard.
#include "BrowserTestUtil.h"
#include "FileClipboard.h"
#include "FileTransfer.h"
#include "FreedesktopTrash.h"
#include "PathBytes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Returns the marker "<missing>" instead of empty data when the file cannot be opened. A check
// against expected content then fails visibly for an absent file instead of matching an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the file through the byte-level path encoding so names are made exactly as given. A
// failing QVERIFY here returns only from this helper, so the calling test carries on after it.
void write(const QString& path, const QByteArray& content) {
    QVERIFY(makeRawFile(EncodePath(path), content));
}

}  // namespace

// Each slot runs with a private HOME and a separate work directory, made in init and removed in
// cleanup, so trash operations land in a throwaway home and not the real user's trash.
class TestFileOps : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void trashOnFreshAccount();
    void trashNameClashesAndFolders();
    void trashOnOtherFileSystem();
    void renameNeverReplaces();
    void copyAndMoveKeepSources();
    void failedCopyLeavesNothingBehind();
    void replaceKeepsOldUntilNewIsIn();
    void permanentDeleteDoesNotFollowLinks();
    void clipboardRoundTrip();

private:
    // Heap-allocated for each test so cleanup can delete both trees after every slot; destroying a
    // QTemporaryDir removes it with its contents.
    QTemporaryDir* home_ = nullptr;
    QTemporaryDir* work_ = nullptr;
    // HOME as it was before init, put back by cleanup.
    QByteArray oldHome_;
};

// HOME points at the temporary home and XDG_DATA_HOME is removed, so the home trash is derived
// from HOME as ~/.local/share/Trash. An inherited XDG_DATA_HOME would otherwise send the trash
// outside the temporary tree.
void TestFileOps::init() {
    home_ = new QTemporaryDir;
    work_ = new QTemporaryDir;
    oldHome_ = qgetenv("HOME");
    qputenv("HOME", home_->path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
}

// HOME is restored before the directories are deleted.
void TestFileOps::cleanup() {
    qputenv("HOME", oldHome_);
    delete work_;
    delete home_;
}

void TestFileOps::trashOnFreshAccount() {
    // A fresh account: ~/.local/share does not exist yet.
    QVERIFY(!QFile::exists(home_->filePath(QStringLiteral(".local"))));
    const QString file = work_->filePath(QStringLiteral("总图 v1.dwg"));
    write(file, "drawing");
    // One second is subtracted because the deletion date is written without milliseconds. A date
    // cut to the current second could otherwise compare earlier than a start time taken with
    // millisecond precision.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const FreedesktopTrash::Result r = FreedesktopTrash::MoveToTrash(file);
    QVERIFY2(r.ok, qPrintable(r.error));
    const QString trash = home_->filePath(QStringLiteral(".local/share/Trash"));
    QCOMPARE(r.trashedAs, trash + QStringLiteral("/files/总图 v1.dwg"));
    QVERIFY(!QFile::exists(file));
    QCOMPARE(readAll(r.trashedAs), QByteArray("drawing"));

    const QByteArray info = readAll(trash + QStringLiteral("/info/总图 v1.dwg.trashinfo"));
    const QList<QByteArray> lines = info.split('\n');
    QVERIFY2(lines.size() >= 3, info.constData());
    QCOMPARE(lines[0], QByteArray("[Trash Info]"));
    // The Path line holds the absolute path, taken as bytes and percent-encoded with only '/' left
    // literal. Spaces and non-ASCII bytes therefore appear as %XX, and the space in the name must
    // show up as %20.
    QCOMPARE(lines[1], "Path=" + EncodePath(file).toPercentEncoding("/"));
    QVERIFY(lines[1].contains("%E6%80%BB%E5%9B%BE%20v1.dwg"));
    QVERIFY(lines[2].startsWith("DeletionDate="));
    // mid(13) skips the 13 characters of "DeletionDate=" and leaves just the ISO timestamp.
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(lines[2].mid(13)), Qt::ISODate);
    QVERIFY(when.isValid());
    QVERIFY(when >= before && when <= QDateTime::currentDateTime().addSecs(1));
    // Masking the files directory's permissions with ReadOther must leave an empty set, so others
    // cannot list the trash.
    QCOMPARE(QFileInfo(trash + QStringLiteral("/files")).permissions() & QFile::ReadOther,
             QFile::Permissions());
}

// Trashing a second item of the same name inserts ".2" before the extension, so a.dwg becomes
// a.2.dwg for both the stored file and its .trashinfo. The new content "2", not the first, sits
// under that name.
void TestFileOps::trashNameClashesAndFolders() {
    const QString a1 = work_->filePath(QStringLiteral("a.dwg"));
    write(a1, "1");
    QVERIFY(FreedesktopTrash::MoveToTrash(a1).ok);
    write(a1, "2");
    const FreedesktopTrash::Result second = FreedesktopTrash::MoveToTrash(a1);
    QVERIFY(second.ok);
    QVERIFY(second.trashedAs.endsWith(QStringLiteral("/files/a.2.dwg")));
    QVERIFY(second.infoFile.endsWith(QStringLiteral("/info/a.2.dwg.trashinfo")));
    QCOMPARE(readAll(second.trashedAs), QByteArray("2"));

    const QString folder = work_->filePath(QStringLiteral("plans"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/inner")));
    write(folder + QStringLiteral("/inner/x.dxf"), "x");
    // A folder path given with a trailing slash must still be accepted, and the whole tree moved
    // with its inner files intact.
    const FreedesktopTrash::Result r = FreedesktopTrash::MoveToTrash(folder + QStringLiteral("/"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(readAll(r.trashedAs + QStringLiteral("/inner/x.dxf")), QByteArray("x"));

    // A source that does not exist must fail and come with a non-empty message.
    const FreedesktopTrash::Result missing =
        FreedesktopTrash::MoveToTrash(work_->filePath(QStringLiteral("nope")));
    QVERIFY(!missing.ok);
    QVERIFY(!missing.error.isEmpty());
}

// The mount point holding `path`, from the mount table: the longest mount
// point that is a prefix of it.
static QString mountPointOf(const QString& path) {
    // Reads this process's mount table and returns empty if it cannot be opened, which the caller
    // treats as a failed check.
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly)) return {};
    QString best;
    // Each line lists the device, mount point, type and options separated by spaces; only the
    // second field is used.
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2) continue;
        // Spaces and tabs in mount points are written as octal escapes.
        QString point = QString::fromUtf8(fields[1]).replace(QStringLiteral("\\040"), QStringLiteral(" "));
        // A mount point holds the path if it is root, equals the path, or is a prefix ending at a
        // '/' boundary, so /dev never matches /devices. For example, /dev/shm/x with points /,
        // /dev and /dev/shm picks /dev/shm as the longest.
        const bool holds = point == QLatin1String("/") || path == point || path.startsWith(point + '/');
        if (holds && point.size() > best.size()) best = point;
    }
    return best;
}

// Runs only when /dev/shm is writable and on a different device than the temporary home. That puts
// the file on another file system than the home trash.
void TestFileOps::trashOnOtherFileSystem() {
    struct stat shm {
    }, home{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(EncodePath(home_->path()).constData(), &home) != 0 ||
        shm.st_dev == home.st_dev || ::access("/dev/shm", W_OK) != 0)
        QSKIP("needs a writable /dev/shm on another file system");
    QTemporaryDir there(QStringLiteral("/dev/shm/plendor-trash-XXXXXX"));
    const QString file = there.filePath(QStringLiteral("far.dwg"));
    write(file, "far");
    QString top;
    // TrashDirFor reports the volume's top directory through the out parameter. It must equal the
    // mount point found independently from the mount table.
    const QString trashDir = FreedesktopTrash::TrashDirFor(file, &top);
    // /dev/shm is its own mount on most machines, part of a bound-in /dev on others.
    const QString volume = mountPointOf(file);
    QVERIFY(!volume.isEmpty());
    QCOMPARE(top, volume);
    const FreedesktopTrash::Result r = FreedesktopTrash::MoveToTrash(file);
    QVERIFY2(r.ok, qPrintable(r.error));
    // The guard removes the trashed file and its info file on scope exit, even after a failed
    // check, because the volume trash lies outside both temporary directories.
    auto cleanupTrash = qScopeGuard([&] {
        QFile::remove(r.trashedAs);
        QFile::remove(r.infoFile);
    });
    // The expected volume trash is the top directory plus ".Trash-" and the numeric user id, for
    // example /dev/shm/.Trash-1000 when /dev/shm is its own mount.
    QCOMPARE(trashDir, QStringLiteral("%1/.Trash-%2").arg(volume).arg(::getuid()));
    QVERIFY(r.trashedAs.startsWith(trashDir + QStringLiteral("/files/")));
    // The volume's trash records the path relative to the volume.
    const QByteArray info = readAll(r.infoFile);
    // volume.size()+1 drops the mount point and the slash after it, so /dev/shm/abc/far.dwg
    // becomes abc/far.dwg. The newlines on both sides make the match a whole Path line.
    QVERIFY2(info.contains("\nPath=" + EncodePath(file.mid(volume.size() + 1)).toPercentEncoding("/") + "\n"),
             info.constData());
}

// RenameNoReplace returns an errno-style code. It gives EEXIST when the target exists, leaving
// both files unchanged, and 0 on success. Once the source has been renamed away, a further rename
// gives ENOENT.
void TestFileOps::renameNeverReplaces() {
    const QString a = work_->filePath(QStringLiteral("a.dwg"));
    const QString b = work_->filePath(QStringLiteral("b.dwg"));
    write(a, "a");
    write(b, "b");
    QCOMPARE(FileTransfer::RenameNoReplace(a, b), EEXIST);
    QCOMPARE(readAll(a), QByteArray("a"));
    QCOMPARE(readAll(b), QByteArray("b"));
    QCOMPARE(FileTransfer::RenameNoReplace(a, work_->filePath(QStringLiteral("c.dwg"))), 0);
    QCOMPARE(FileTransfer::RenameNoReplace(a, work_->filePath(QStringLiteral("d.dwg"))), ENOENT);
}

// The source tree includes a relative symlink. The copy must reproduce it as a link, not as a copy
// of the file it points to.
void TestFileOps::copyAndMoveKeepSources() {
    const QString src = work_->filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(src + QStringLiteral("/deep")));
    write(src + QStringLiteral("/deep/a.dwg"), "a");
    QVERIFY(::symlink("deep/a.dwg", EncodePath(src + QStringLiteral("/link")).constData()) == 0);
    const QString dst = work_->filePath(QStringLiteral("dst"));
    QString err;
    QVERIFY2(FileTransfer::Copy(src, dst, &err), qPrintable(err));
    QCOMPARE(readAll(dst + QStringLiteral("/deep/a.dwg")), QByteArray("a"));
    // symLinkTarget gives the absolute resolved target. The relative "deep/a.dwg" link, copied as
    // it is, must therefore resolve to dst/deep/a.dwg inside the copy.
    QCOMPARE(QFileInfo(dst + QStringLiteral("/link")).symLinkTarget(), dst + QStringLiteral("/deep/a.dwg"));
    QVERIFY(QFile::exists(src + QStringLiteral("/deep/a.dwg")));
    QVERIFY(!FileTransfer::Copy(src, dst, &err));  // never onto an existing item
    QVERIFY(!FileTransfer::Copy(src, src + QStringLiteral("/deep/inside"), &err));  // not into itself
    // The refused copy into itself must leave no partial target behind.
    QVERIFY(!QFile::exists(src + QStringLiteral("/deep/inside")));

    const QString moved = work_->filePath(QStringLiteral("moved"));
    QVERIFY2(FileTransfer::Move(dst, moved, &err), qPrintable(err));
    QVERIFY(!QFile::exists(dst));
    QCOMPARE(readAll(moved + QStringLiteral("/deep/a.dwg")), QByteArray("a"));

    // The cross-file-system move is checked only when /dev/shm exists and is writable; otherwise
    // only the move on one device above is covered.
    struct stat shm {};
    if (::stat("/dev/shm", &shm) == 0 && ::access("/dev/shm", W_OK) == 0) {
        // Across file systems a move is a copy followed by removing the source.
        QTemporaryDir there(QStringLiteral("/dev/shm/plendor-move-XXXXXX"));
        const QString far = there.filePath(QStringLiteral("far"));
        QVERIFY2(FileTransfer::Move(moved, far, &err), qPrintable(err));
        QCOMPARE(readAll(far + QStringLiteral("/deep/a.dwg")), QByteArray("a"));
        QVERIFY(!QFile::exists(moved));
    }
}

// A named pipe inside the tree makes the copy fail, possibly after a.dwg was already copied. The
// destination must then be entirely absent and the source untouched.
void TestFileOps::failedCopyLeavesNothingBehind() {
    const QString src = work_->filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(src));
    write(src + QStringLiteral("/a.dwg"), "a");
    QVERIFY(::mkfifo(EncodePath(src + QStringLiteral("/pipe")).constData(), 0600) == 0);
    const QString dst = work_->filePath(QStringLiteral("dst"));
    QString err;
    QVERIFY(!FileTransfer::Copy(src, dst, &err));
    QVERIFY(!err.isEmpty());
    QVERIFY(!QFile::exists(dst));
    QCOMPARE(readAll(src + QStringLiteral("/a.dwg")), QByteArray("a"));
    // A failed move leaves the source where it was.
    QVERIFY(!FileTransfer::Move(src, src + QStringLiteral("/sub"), &err));
    QVERIFY(QFile::exists(src + QStringLiteral("/a.dwg")));
}

// After a successful Replace, the target holds the new content and the source still exists with it
// too.
void TestFileOps::replaceKeepsOldUntilNewIsIn() {
    const QString from = work_->filePath(QStringLiteral("new.dwg"));
    const QString to = work_->filePath(QStringLiteral("old.dwg"));
    write(from, "new");
    write(to, "old");
    QString err;
    QVERIFY2(FileTransfer::Replace(from, to, false, &err), qPrintable(err));
    QCOMPARE(readAll(to), QByteArray("new"));
    QCOMPARE(readAll(from), QByteArray("new"));
    // A replace whose new item cannot be made leaves the old one.
    QVERIFY(::mkfifo(EncodePath(work_->filePath(QStringLiteral("pipe"))).constData(), 0600) == 0);
    // Replace from a pipe must fail and leave the target holding "new". The folder must still hold
    // exactly three entries (new.dwg, old.dwg, pipe), so no temporary or partial item is left
    // over.
    QVERIFY(!FileTransfer::Replace(work_->filePath(QStringLiteral("pipe")), to, false, &err));
    QCOMPARE(readAll(to), QByteArray("new"));
    QCOMPARE(QDir(work_->path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                 .size(),
             3);
}

// The tree holds a link to a folder outside it and a ".." link inside a/b that points back up.
// Deleting the tree must remove the links themselves without going through them, so
// outside/keep.dwg survives and the loop never recurses.
void TestFileOps::permanentDeleteDoesNotFollowLinks() {
    const QString outside = work_->filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(outside));
    write(outside + QStringLiteral("/keep.dwg"), "k");
    const QString tree = work_->filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(tree + QStringLiteral("/a/b")));
    QVERIFY(::symlink(EncodePath(outside).constData(),
                      EncodePath(tree + QStringLiteral("/a/link")).constData()) == 0);
    QVERIFY(::symlink("..", EncodePath(tree + QStringLiteral("/a/b/up")).constData()) == 0);
    QString err;
    QVERIFY2(FileTransfer::DeletePermanently(tree, &err), qPrintable(err));
    QVERIFY(!QFile::exists(tree));
    QCOMPARE(readAll(outside + QStringLiteral("/keep.dwg")), QByteArray("k"));
}

// One path carrying bytes that are not UTF-8 and one in non-ASCII UTF-8 must both survive a trip
// through the MIME data, together with the cut flag.
void TestFileOps::clipboardRoundTrip() {
    // DecodePath keeps bytes that are not valid UTF-8 so that EncodePath later gives back the
    // identical bytes.
    const QString raw = DecodePath("/tmp/\xb8\xc4 x/a%b.dwg");
    const QString plain = QStringLiteral("/tmp/图纸/a b.dxf");
    std::unique_ptr<QMimeData> md(FileClipboard::Encode({raw, plain}, true));
    // In the uri-list, raw bytes are percent-encoded as they are and UTF-8 characters byte by
    // byte. '%' becomes %25, a space becomes %20, and every line ends in CRLF.
    QCOMPARE(md->data(QStringLiteral("text/uri-list")),
             QByteArray("file:///tmp/%B8%C4%20x/a%25b.dwg\r\nfile:///tmp/%E5%9B%BE%E7%BA%B8/a%20b.dxf\r\n"));
    QStringList paths;
    bool cut = false;
    QVERIFY(FileClipboard::Decode(md.get(), &paths, &cut));
    QVERIFY(cut);
    QCOMPARE(paths, (QStringList{raw, plain}));
    QCOMPARE(EncodePath(paths[0]), QByteArray("/tmp/\xb8\xc4 x/a%b.dwg"));

    // Another program's uri-list alone is a copy; remote and junk lines are skipped.
    QMimeData other;
    other.setData(
        QStringLiteral("text/uri-list"),
        "# "
        "comment\r\nfile://localhost/tmp/x.dwg\r\nhttp://example.invalid/y\r\nfile://host/z\r\nfile:rel\r\n");
    // Only the localhost file URI is kept. The comment line, the http URL, the file URI with
    // another host and the relative file:rel are dropped, and Decode still succeeds with one path.
    QVERIFY(FileClipboard::Decode(&other, &paths, &cut));
    QVERIFY(!cut);
    QCOMPARE(paths, QStringList{QStringLiteral("/tmp/x.dwg")});
    QMimeData text;
    text.setText(QStringLiteral("/tmp/x.dwg"));
    // Plain text holding a path is not taken as files, so Decode returns false.
    QVERIFY(!FileClipboard::Decode(&text, &paths, &cut));
}

QTEST_GUILESS_MAIN(TestFileOps)
#include "tst_file_ops.moc"
