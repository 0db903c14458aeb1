// The namespace and the folder model without widgets: listing, filter,
// hidden items, raw-byte names, links, refresh.
#include "BrowserTestUtil.h"
#include "FileMasks.h"
#include "FolderModel.h"
#include "PathBytes.h"
#include "ShellNamespace.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>

#include <sys/stat.h>

namespace {

// Creates an empty file through the byte-level path; a failing QVERIFY returns only from this
// helper.
void touch(const QString& path) {
    QVERIFY(makeRawFile(EncodePath(path)));
}

// Display names in row order, so comparisons cover both which items are listed and their sort
// order.
QStringList names(const FolderModel& m) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r) out.append(m.item(r)->displayName);
    return out;
}

}  // namespace

// Each slot builds its own temporary directory and FolderModel. Folders are handed to the model as
// shell ids from shellns::IdFromPath, not as paths.
class TestFolderModel : public QObject {
    Q_OBJECT
private slots:
    void rawByteNamesKeepTheirBytes();
    void masks_data();
    void masks();
    void filterListsFoldersAndMatchingFilesOnly();
    void hiddenFilesFollowTheOption();
    void foldersComeFirstAndSortByColumn();
    void reloadKeepsRowsAndPicksUpChanges();
    void linksAndLoopsNeverHang();
    void unreadableOrVanishedFolderListsNothing();
    void namespaceRootAndTrash();
    void pathsResolveOrFallBackToRoot();
    void detailTexts();
};

// A name in a legacy encoding must survive from disk through the model and back to the same bytes,
// while still being displayed readably.
void TestFolderModel::rawByteNamesKeepTheirBytes() {
    QTemporaryDir dir;
    const QByteArray base = EncodePath(dir.path());
    const QByteArray gbk = "\xd6\xd0\xce\xc4\xcd\xbc.dwg";  // 中文图.dwg in GBK
    QVERIFY(makeRawFile(base + "/" + gbk, "abc"));

    // DecodePath maps bytes that are not UTF-8 to a string that EncodePath turns back into the
    // identical bytes, and PathHasRawBytes flags such a path.
    const QString path = DecodePath(base + "/" + gbk);
    QCOMPARE(EncodePath(path), base + "/" + gbk);
    QVERIFY(PathHasRawBytes(path));
    QCOMPARE(DisplayNameOfBytes(gbk), QStringLiteral("中文图.dwg"));
    // Valid UTF-8, including characters outside the BMP, passes unchanged.
    const QString utf = QStringLiteral("图纸😀.dxf");
    QCOMPARE(DecodePath(utf.toUtf8()), utf);
    QCOMPARE(EncodePath(utf), utf.toUtf8());
    // An encoded surrogate (invalid UTF-8) is kept as bytes, not decoded.
    const QByteArray sur = "\xed\xb3\x80";
    QCOMPARE(EncodePath(DecodePath(sur)), sur);

    FolderModel m;
    m.setFilterText(QStringLiteral("*.dwg"));
    // The filter is set before setFolder so that the first listing is already filtered.
    m.setFolder(shellns::IdFromPath(dir.path()));
    QCOMPARE(m.rowCount(), 1);
    const TRzShellListData* d = m.item(0);
    QCOMPARE(d->displayName, QStringLiteral("中文图.dwg"));
    QCOMPARE(EncodePath(ItemPath(d)), base + "/" + gbk);
    QCOMPARE(EncodePath(ItemFileName(d)), gbk);
    // ensureStat is called on a const item to fill in its size on demand; 3 matches the three
    // bytes written above.
    d->ensureStat();
    QCOMPARE(d->size, 3);
    // Qt's own directory removal cannot reach this name.
    QCOMPARE(::unlink(EncodePath(ItemPath(d)).constData()), 0);
}

// Matching ignores case and needs the whole name, so "a.dwg.bak" fails. Empty ';' parts are
// ignored, while an empty filter or "*" lists everything. "*.*" also matches a name with no dot,
// '?' needs exactly one character, and stars match their parts in order.
void TestFolderModel::masks_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");
    const QString dm = QStringLiteral("*.dwg;*.dxf;*.dwf");
    QTest::newRow("upper-case DWG") << dm << "PLAN.DWG" << true;
    QTest::newRow("mixed-case dxf") << dm << "a.DxF" << true;
    QTest::newRow("other type") << dm << "a.pdf" << false;
    QTest::newRow("suffix only inside") << dm << "a.dwg.bak" << false;
    QTest::newRow("no name before dot") << dm << ".dwg" << true;
    QTest::newRow("empty filter") << ""
                                  << "a.pdf" << true;
    QTest::newRow("star") << "*"
                          << "a.pdf" << true;
    QTest::newRow("star dot star") << "*.*"
                                   << "noext" << true;
    QTest::newRow("empty parts dropped") << ";;*.dwg;"
                                         << "x.dwg" << true;
    QTest::newRow("question mark") << "plan?.dwg"
                                   << "plan7.dwg" << true;
    QTest::newRow("question mark needs one") << "plan?.dwg"
                                             << "plan.dwg" << false;
    QTest::newRow("inner star") << "a*b*c"
                                << "aXXbYYc" << true;
    QTest::newRow("inner star miss") << "a*b*c"
                                     << "aXXcYYb" << false;
    QTest::newRow("chinese name") << dm << "总平面图.dwg" << true;
}

void TestFolderModel::masks() {
    QFETCH(QString, filter);
    QFETCH(QString, name);
    QFETCH(bool, listed);
    QCOMPARE(FileMaskList(filter).matches(name), listed);
}

// The folder "sub.txt" fails the mask yet is listed first, because folders are never filtered.
// "e.dwf.txt" is dropped because only the whole name counts. Clearing the filter and calling
// refill lists all six entries.
void TestFolderModel::filterListsFoldersAndMatchingFilesOnly() {
    QTemporaryDir dir;
    for (const char* n : {"a.dwg", "B.DWG", "c.dxf", "d.txt", "e.dwf.txt"})
        touch(dir.filePath(QLatin1String(n)));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub.txt")));
    FolderModel m;
    m.setFilterText(QStringLiteral("*.dwg;*.dxf;*.dwf"));
    m.setFolder(shellns::IdFromPath(dir.path()));
    QCOMPARE(names(m), (QStringList{"sub.txt", "a.dwg", "B.DWG", "c.dxf"}));
    m.setFilterText(QString());
    m.refill();
    QCOMPARE(m.rowCount(), 6);
}

// Hidden items are listed by default, giving two rows before any option is set. A change to the
// option takes effect at the next reload.
void TestFolderModel::hiddenFilesFollowTheOption() {
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral(".hidden.dwg")));
    touch(dir.filePath(QStringLiteral("shown.dwg")));
    FolderModel m;
    m.setFolder(shellns::IdFromPath(dir.path()));
    QCOMPARE(m.rowCount(), 2);
    m.setShowHidden(false);
    m.reload();
    QCOMPARE(names(m), QStringList{"shown.dwg"});
    m.setShowHidden(true);
    m.reload();
    QCOMPARE(m.rowCount(), 2);
}

// By default folders come first, then files by name, with digit runs compared as numbers so b9
// precedes b10. Column 1 descending sorts by size (7, 2 then 1 bytes), and column 0 descending
// reverses the name order. The folder stays on top in every order.
void TestFolderModel::foldersComeFirstAndSortByColumn() {
    QTemporaryDir dir;
    QVERIFY(makeRawFile(EncodePath(dir.filePath(QStringLiteral("b10.dwg"))), "1234567"));
    QVERIFY(makeRawFile(EncodePath(dir.filePath(QStringLiteral("b9.dwg"))), "1"));
    QVERIFY(makeRawFile(EncodePath(dir.filePath(QStringLiteral("A.dwg"))), "12"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("zeta")));
    FolderModel m;
    m.setFolder(shellns::IdFromPath(dir.path()));
    QCOMPARE(names(m), (QStringList{"zeta", "A.dwg", "b9.dwg", "b10.dwg"}));
    m.sort(1, Qt::DescendingOrder);
    QCOMPARE(names(m), (QStringList{"zeta", "b10.dwg", "A.dwg", "b9.dwg"}));
    m.sort(0, Qt::DescendingOrder);
    QCOMPARE(names(m), (QStringList{"zeta", "b10.dwg", "b9.dwg", "A.dwg"}));
}

void TestFolderModel::reloadKeepsRowsAndPicksUpChanges() {
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("keep.dwg")));
    touch(dir.filePath(QStringLiteral("gone.dwg")));
    FolderModel m;
    m.setFilterText(QStringLiteral("*.dwg"));
    m.setFolder(shellns::IdFromPath(dir.path()));
    // gone.dwg sorts before keep.dwg, so keep.dwg is at row 1. The persistent index must follow it
    // through the reload.
    const QPersistentModelIndex keep = m.index(1, 0);
    QCOMPARE(keep.data().toString(), QStringLiteral("keep.dwg"));

    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("gone.dwg"))));
    touch(dir.filePath(QStringLiteral("a-new.dwg")));
    touch(dir.filePath(QStringLiteral("new.txt")));  // new, but filtered out
    QCOMPARE(m.rowCount(), 2);                       // nothing shows before a refresh
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    m.reload();
    QCOMPARE(reset.count(), 0);  // incremental, not a refill
    // The reload inserts a-new.dwg ahead, removes gone.dwg and leaves out new.txt through the
    // filter. The persistent index is updated instead of invalidated, and still reads keep.dwg.
    QCOMPARE(names(m), (QStringList{"a-new.dwg", "keep.dwg"}));
    QVERIFY(keep.isValid());
    QCOMPARE(keep.data().toString(), QStringLiteral("keep.dwg"));

    // A refresh of an empty list is a full fill.
    FolderModel empty;
    // A folder that does not exist lists zero rows instead of failing.
    empty.setFolder(shellns::IdFromPath(dir.path() + QStringLiteral("/nothing")));
    QCOMPARE(empty.rowCount(), 0);
}

// The folder holds a link to itself, a dangling link and a link to ".". Listing must finish with
// all three rows. The two that do not resolve are flagged Broken, are not folders, and still give
// a non-empty type text in column 2.
void TestFolderModel::linksAndLoopsNeverHang() {
    QTemporaryDir dir;
    const QByteArray base = EncodePath(dir.path());
    QVERIFY(::symlink("self", (base + "/self").constData()) == 0);  // loop
    QVERIFY(::symlink("nowhere", (base + "/dangling").constData()) == 0);
    QVERIFY(::symlink(".", (base + "/here").constData()) == 0);  // folder link to itself
    FolderModel m;
    m.setFolder(shellns::IdFromPath(dir.path()));
    QCOMPARE(m.rowCount(), 3);
    for (int r = 0; r < m.rowCount(); ++r) {
        const TRzShellListData* d = m.item(r);
        if (d->displayName == u"here") {
            QVERIFY(ItemIsFolder(d));
        } else {
            QVERIFY2(!ItemIsFolder(d) && d->has(TRzShellListData::Broken), qPrintable(d->displayName));
            QVERIFY(!ItemDetailText(d, 2).isEmpty());
        }
    }
    // Entering the folder link repeatedly only deepens the path; going up
    // walks back lexically.
    ShellId id = shellns::IdFromPath(dir.path() + QStringLiteral("/here/here/here"));
    // The path through here/here/here stays browsable because each link resolves to the directory.
    // Its parent is found by dropping the last component, not by resolving the links.
    QVERIFY(shellns::IsBrowsableFolder(id));
    QCOMPARE(shellns::PathOfId(shellns::ParentId(id)), dir.path() + QStringLiteral("/here/here"));
    // A path that does not lead to a folder, such as a link to itself, falls back to the root id.
    QCOMPARE(shellns::FolderIdForPath(dir.path() + QStringLiteral("/self")), shellns::RootId());
}

// A folder removed after listing gives zero rows on reload. The unreadable case runs only when not
// root, since root can still read a mode-0 folder. The mode is reset to 0700 afterwards so the
// temporary directory can be removed.
void TestFolderModel::unreadableOrVanishedFolderListsNothing() {
    QTemporaryDir dir;
    const QString sub = dir.filePath(QStringLiteral("sub"));
    QVERIFY(QDir().mkdir(sub));
    touch(sub + QStringLiteral("/a.dwg"));
    FolderModel m;
    m.setFolder(shellns::IdFromPath(sub));
    QCOMPARE(m.rowCount(), 1);
    QVERIFY(QDir(sub).removeRecursively());
    m.reload();
    QCOMPARE(m.rowCount(), 0);
    if (::geteuid() != 0) {
        QVERIFY(QDir().mkdir(sub));
        touch(sub + QStringLiteral("/a.dwg"));
        QVERIFY(::chmod(EncodePath(sub).constData(), 0) == 0);
        m.refill();
        QCOMPARE(m.rowCount(), 0);
        ::chmod(EncodePath(sub).constData(), 0700);
    }
}

// HOME points at a temporary home and the XDG variables are set empty, so their defaults under
// HOME apply. One trashed file and its info file are written by hand in the trash layout.
void TestFolderModel::namespaceRootAndTrash() {
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", QByteArray());
    qputenv("XDG_CONFIG_HOME", QByteArray());
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Desktop"))));
    const QString trash = home.filePath(QStringLiteral(".local/share/Trash"));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/files")));
    QVERIFY(QDir().mkpath(trash + QStringLiteral("/info")));
    touch(trash + QStringLiteral("/files/plan.2.dwg"));
    QFile info(trash + QStringLiteral("/info/plan.2.dwg.trashinfo"));
    QVERIFY(info.open(QIODevice::WriteOnly));
    // The stored name plan.2.dwg differs from the name in the Path line, so the listing shows
    // which of the two names the model displays.
    info.write("[Trash Info]\nPath=/x/%E5%9B%BE/plan.dwg\nDeletionDate=2024-01-02T03:04:05\n");
    info.close();

    FolderModel m;
    m.setFilterText(QStringLiteral("*.dwg"));
    m.setFolder(shellns::RootId());
    // The *.dwg filter does not hide the root's named folder entries.
    QStringList shown = names(m);
    QVERIFY2(shown.contains(QStringLiteral("主文件夹")) && shown.contains(QStringLiteral("桌面")) &&
                 shown.contains(QStringLiteral("文件系统")) && shown.contains(QStringLiteral("回收站")),
             qPrintable(shown.join(u',')));
    for (int r = 0; r < m.rowCount(); ++r) {
        const TRzShellListData* d = m.item(r);
        QVERIFY(ItemIsFolder(d));
        // The trash entry is a folder that can be browsed by shell id but has no file system path.
        // Every other root entry is a file system folder with a non-empty path.
        if (d->displayName == u"回收站") {
            QVERIFY(!ItemIsFileSystem(d));
            QVERIFY(ItemPath(d).isEmpty());
            QVERIFY(shellns::IsBrowsableFolder(ItemShellId(d)));
        } else {
            QVERIFY(ItemIsFileSystem(d));
            QVERIFY(!ItemPath(d).isEmpty());
        }
    }
    QVERIFY(shellns::PathOfId(shellns::RootId()).isEmpty());
    QVERIFY(shellns::ParentId(shellns::RootId()).isEmpty());

    // Inside the trash, the item is named from its info file's Path, has no path of its own and
    // cannot be browsed. The trash's parent is the root.
    m.setFolder(shellns::TrashId());
    QCOMPARE(m.rowCount(), 1);
    const TRzShellListData* item = m.item(0);
    QCOMPARE(item->displayName, QStringLiteral("plan.dwg"));  // original name from the info file
    QVERIFY(!ItemIsFileSystem(item));
    QVERIFY(ItemPath(item).isEmpty());
    QVERIFY(!shellns::IsBrowsableFolder(ItemShellId(item)));
    QCOMPARE(shellns::ParentId(shellns::TrashId()), shellns::RootId());
}

// A trailing slash and "." or ".." segments lead to the same id as the plain path. A missing path,
// an empty one or a file all give the root.
void TestFolderModel::pathsResolveOrFallBackToRoot() {
    QTemporaryDir dir;
    QCOMPARE(shellns::FolderIdForPath(dir.path() + QStringLiteral("/")), shellns::IdFromPath(dir.path()));
    QCOMPARE(shellns::FolderIdForPath(dir.path() + QStringLiteral("/./x/..")),
             shellns::IdFromPath(dir.path()));
    QCOMPARE(shellns::FolderIdForPath(dir.path() + QStringLiteral("/missing")), shellns::RootId());
    QCOMPARE(shellns::FolderIdForPath(QString()), shellns::RootId());
    touch(dir.filePath(QStringLiteral("f.dwg")));
    QCOMPARE(shellns::FolderIdForPath(dir.filePath(QStringLiteral("f.dwg"))), shellns::RootId());
    // The chain for /usr/share runs from the root id through "/" and "/usr" to "/usr/share", four
    // entries in all.
    const auto chain = shellns::AncestorChain(shellns::IdFromPath(QStringLiteral("/usr/share")));
    QCOMPARE(int(chain.size()), 4);
    QCOMPARE(chain[0], shellns::RootId());
    QCOMPARE(shellns::PathOfId(chain[1]), QStringLiteral("/"));
    QCOMPARE(shellns::PathOfId(chain[3]), QStringLiteral("/usr/share"));
}

void TestFolderModel::detailTexts() {
    QTemporaryDir dir;
    QVERIFY(makeRawFile(EncodePath(dir.filePath(QStringLiteral("a.dwg"))), QByteArray(1025, 'x')));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("f")));
    touch(dir.filePath(QStringLiteral("b.DWF")));
    touch(dir.filePath(QStringLiteral("c.dwfx")));
    FolderModel m;
    m.setFolder(shellns::IdFromPath(dir.path()));
    // Folders sort first and files by name, so row 0 is f, row 1 a.dwg, and rows 2 and 3 are b.DWF
    // and c.dwfx.
    const TRzShellListData* folder = m.item(0);
    const TRzShellListData* file = m.item(1);
    // The MIME database has no name for DWF; the list gives one.
    QCOMPARE(ItemDetailText(m.item(2), 2), QStringLiteral("DWF 图形文件"));
    QCOMPARE(ItemDetailText(m.item(3), 2), QStringLiteral("DWF 图形文件"));
    QCOMPARE(ItemDetailText(folder, 1), QString());
    QCOMPARE(ItemDetailText(folder, 2), QStringLiteral("文件夹"));
    // 1025 bytes shows as 2 KB, so sizes are rounded up to whole kilobytes; a folder shows no size
    // text.
    QCOMPARE(ItemDetailText(file, 1), QStringLiteral("2 KB"));
    QVERIFY(!ItemDetailText(file, 2).isEmpty());
    QVERIFY(ItemDetailText(file, 3).contains(u'/'));
    QCOMPARE(FormatSizeKb(0), QStringLiteral("0 KB"));
    // 1234567890 / 1024 is about 1205632.7, which rounds up to 1205633 and is grouped with commas.
    QCOMPARE(FormatSizeKb(1234567890), QStringLiteral("1,205,633 KB"));
    // A null item gives empty text instead of failing.
    QCOMPARE(ItemDetailText(nullptr, 1), QString());
    QCOMPARE(ColumnCaption(3), QStringLiteral("修改日期"));
}

QTEST_GUILESS_MAIN(TestFolderModel)
#include "tst_folder_model.moc"
