// The browser inside the main window: start folder and view, view switching
// with its thumbnail rules, Up/Refresh, the open request, the context menu
// and its commands.
#include "../app/TestSupport.h"
#include "BrowserTestUtil.h"
#include "PathBytes.h"
#include "RzShellCombo.h"
#include "RzShellList.h"
#include "ShellNamespace.h"
#include "ThumbGrid.h"
#include "UnitRename.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QPushButton>
#include "Buttons.h"
#include "DWGVIEWXLib_TLB.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

namespace {

// A minimal DXF from the samples directory. initTestCase fails early if it is absent.
const QString kSample = QStringLiteral(PLENDOR_SAMPLES_DIR "/dxf/ezdxf/examples_dxf/Minimal_DXF_AC1021.dxf");

// Unlike the app tests' helper, this goes through EncodePath and makeRawFile, so the file is
// created by its encoded byte name.
void touch(const QString& path) {
    QVERIFY(makeRawFile(EncodePath(path)));
}

// Builds an ini holding only a NORMAL section, with Path as the folder's encoded bytes and
// ViewType as a decimal number.
QByteArray iniWith(const QString& path, int viewType) {
    return "[NORMAL]\nPath=" + EncodePath(path) + "\nViewType=" + QByteArray::number(viewType) + "\n";
}

// A linear scan by display name that returns -1 when no row matches. Tests use that -1 to show a
// row has gone.
int rowNamed(TRzShellList* l, const QString& name) {
    for (int r = 0; r < l->RowCount(); ++r)
        if (l->ItemDataOf(r)->displayName == name) return r;
    return -1;
}

// Marks the thumbnail entries so a rebuild (which starts every entry afresh)
// can be told from no rebuild.
void markThumbs(TFrmCAD& w) {
    // Each entry gets tag 77. thumbsMarked checks only the first entry, and an empty grid never
    // counts as marked.
    for (int i = 0; i < w.ShellThumbFiles->ImageCount(); ++i) w.ShellThumbFiles->SetImageTag(i, 77);
}
bool thumbsMarked(TFrmCAD& w) {
    return w.ShellThumbFiles->ImageCount() > 0 && w.ShellThumbFiles->ImageTag(0) == 77;
}

// Mouse events must go to the view's viewport, so the row centre is mapped from the shell list's
// coordinates into the viewport's.
void rightPress(TRzShellList* l, int row) {
    QWidget* vp = l->ActiveView()->viewport();
    QTest::mousePress(vp, Qt::RightButton, {}, vp->mapFrom(l, l->RowRect(row).center()));
}

// Sets the static start-argument override for its scope and clears it on destruction. A failing
// check that returns early therefore still clears it.
struct ArgGuard {
    explicit ArgGuard(const QString& arg) { TFrmCAD::SetStartArgumentOverride(&arg); }
    ~ArgGuard() { TFrmCAD::SetStartArgumentOverride(nullptr); }
};

}  // namespace

// The slots share only home_. It serves as HOME and XDG_DATA_HOME, so trash operations land inside
// it.
class TestBrowserWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startArguments_data();
    void startArguments();
    void startViewTypes_data();
    void startViewTypes();
    void viewSwitchesAndThumbnailRules();
    void filterAndHiddenRebuildOnlyOnCountChange();
    void upAtRootAndRefresh();
    void openRequestGoesToOpenDrawing();
    void contextMenuStates();
    void deleteRenameAndSelectedPaths();
    void thumbnailContextMenu();

private:
    // Outlives every slot, so the trash contents checked in deleteRenameAndSelectedPaths stay in
    // place.
    QTemporaryDir home_;
};

// The environment is set before any window is created, so every window sees the temporary home.
void TestBrowserWindow::initTestCase() {
    InstallSongSubstitutes();
    qputenv("HOME", home_.path().toUtf8());
    // The trash lives under this directory's Trash folder in the freedesktop layout, which is
    // where the delete test looks.
    qputenv("XDG_DATA_HOME", home_.filePath(QStringLiteral("data")).toUtf8());
    QVERIFY2(QFile::exists(kSample), qPrintable(kSample));
}

// "<bare>" asks the test to place a copy of the sample as bare.dxf in a temporary current
// directory. "<saved>" means the folder stored in the ini.
void TestBrowserWindow::startArguments_data() {
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("folder");  // expected current folder; "<saved>" for NORMAL/Path
    QTest::addColumn<QString>("opened");  // drawing handed to the viewer, "" for none
    const QString sampleDir = QFileInfo(kSample).path();
    QTest::newRow("drawing by full path") << kSample << sampleDir << kSample;
    QTest::newRow("bare file name") << "<bare>"
                                    << "<saved>"
                                    << "bare.dxf";
    QTest::newRow("folder") << sampleDir << sampleDir << "";
    QTest::newRow("folder with trailing /") << sampleDir + "/" << sampleDir << "";
    // A path naming nothing falls back to the saved folder and opens no drawing.
    QTest::newRow("names nothing") << "/nonexistent/plendor/x.dwg"
                                   << "<saved>"
                                   << "";
    QTest::newRow("no argument") << ""
                                 << "<saved>"
                                 << "";
}

void TestBrowserWindow::startArguments() {
    QFETCH(QString, arg);
    QFETCH(QString, folder);
    QFETCH(QString, opened);
    QTemporaryDir saved;
    // A bare name is opened from the current directory.
    QTemporaryDir cwd;
    const QString oldCwd = QDir::currentPath();
    // The scope guard restores the current directory on every exit, early failure returns
    // included.
    auto restoreCwd = qScopeGuard([&] { QDir::setCurrent(oldCwd); });
    if (arg == u"<bare>") {
        QVERIFY(QFile::copy(kSample, cwd.filePath(QStringLiteral("bare.dxf"))));
        QVERIFY(QDir::setCurrent(cwd.path()));
        arg = QStringLiteral("bare.dxf");
    }
    // The ini saves view type 1, which is the list, and every row expects the list view.
    WindowFixture f(iniWith(saved.path(), 1));
    TFrmCAD& w = *f.window;
    ArgGuard guard(arg);
    MessageBoxCatcher box;
    // The armed catcher answers any failure box during start-up, and its text is printed if a
    // drawing that should open did not.
    box.arm();
    w.RestoreStartFolder();
    QCOMPARE(w.ShellListFiles->CurrentFolderPath(),
             QDir::cleanPath(folder == u"<saved>" ? saved.path() : folder));
    QCOMPARE(w.ShellComboFolder->SelectedFolderPath(), w.ShellListFiles->CurrentFolderPath());
    QVERIFY(w.PM_List->isChecked());  // the saved view, in every case
    QCOMPARE(w.ShellListFiles->ViewStyle(), int(vsList));
    // Rows with no drawing expect an empty drawingFile.
    QCOMPARE(QDir::cleanPath(w.DwgViewX1->drawingFile()), QDir::cleanPath(opened));
    if (!opened.isEmpty()) QVERIFY2(w.DrawingOpen, qPrintable(box.text));
}

// Types 0, 1 and 2 map straight to report, list and thumbnails, while 7 and -1 fall back to
// report. The QAction* column is never fetched.
void TestBrowserWindow::startViewTypes_data() {
    QTest::addColumn<int>("viewType");
    QTest::addColumn<QAction*>("dummy");
    QTest::addColumn<int>("browserView");
    QTest::newRow("0 report") << 0 << static_cast<QAction*>(nullptr) << 0;
    QTest::newRow("1 list") << 1 << static_cast<QAction*>(nullptr) << 1;
    QTest::newRow("2 thumbnails") << 2 << static_cast<QAction*>(nullptr) << 2;
    QTest::newRow("7 report") << 7 << static_cast<QAction*>(nullptr) << 0;
    QTest::newRow("-1 report") << -1 << static_cast<QAction*>(nullptr) << 0;
}

void TestBrowserWindow::startViewTypes() {
    QFETCH(int, viewType);
    QFETCH(int, browserView);
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("a.dwg")));
    touch(dir.filePath(QStringLiteral("b.dxf")));
    WindowFixture f(iniWith(dir.path(), viewType));
    TFrmCAD& w = *f.window;
    // An empty override means the start folder and view come from the ini alone.
    ArgGuard guard{QString()};
    w.RestoreStartFolder();
    QCOMPARE(w.BrowserView(), browserView);
    QAction* checked = browserView == 2 ? w.PM_Thumbnail : browserView == 1 ? w.PM_List : w.PM_Report;
    QVERIFY(checked->isChecked());
    // The grid is built only when the start view is thumbnails, with one entry for each of the two
    // files.
    if (browserView == 2)  // built for the start folder
        QCOMPARE(w.ShellThumbFiles->ImageCount(), 2);
    else
        QCOMPARE(w.ShellThumbFiles->ImageCount(), 0);
}

void TestBrowserWindow::viewSwitchesAndThumbnailRules() {
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("a.dwg")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    WindowFixture f;
    TFrmCAD& w = *f.window;
    w.ShellListFiles->SetFolderPath(dir.path());

    w.PM_List->trigger();
    QCOMPARE(w.ShellListFiles->ViewStyle(), int(vsList));
    QCOMPARE(w.BrowserView(), 1);
    w.PM_Report->trigger();
    QCOMPARE(w.BrowserView(), 0);
    QCOMPARE(w.ShellThumbFiles->ImageCount(), 0);  // never touched

    w.PM_Thumbnail->trigger();
    // ThumbMode is 1 while thumbnails show. The two entries are a.dwg and the sub folder.
    QCOMPARE(w.ThumbMode, 1);
    QCOMPARE(w.ShellThumbFiles->ImageCount(), 2);
    markThumbs(w);
    w.PM_Thumbnail->trigger();  // a second time: no rebuild
    QVERIFY(thumbsMarked(w));

    // The folder changes while thumbnails are shown: rebuilt for the new folder.
    w.ShellListFiles->SetFolderPath(dir.filePath(QStringLiteral("sub")));
    // sub is empty, so its grid has no entries, and going back up rebuilds the two entries.
    QCOMPARE(w.ShellThumbFiles->ImageCount(), 0);
    w.ShellListFiles->FolderUp(1);
    QCOMPARE(w.ShellThumbFiles->ImageCount(), 2);

    // Leaving thumbnails sets ThumbMode to 0 and empties the grid.
    w.PM_List->trigger();
    QCOMPARE(w.ThumbMode, 0);
    QCOMPARE(w.ShellThumbFiles->ImageCount(), 0);
    QCOMPARE(w.BrowserView(), 1);
    w.PM_Thumbnail->trigger();
    w.PM_Report->trigger();  // report although the list already had that style before
    QCOMPARE(w.ShellListFiles->ViewStyle(), int(vsReport));
    QCOMPARE(w.ShellThumbFiles->ImageCount(), 0);
}

void TestBrowserWindow::filterAndHiddenRebuildOnlyOnCountChange() {
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("a.dwg")));
    touch(dir.filePath(QStringLiteral("B.DWG")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    WindowFixture f;
    TFrmCAD& w = *f.window;
    // The filter starts off so every file is listed. Turning it on sets LoadAllFile to false, and
    // the count stays 3 because B.DWG still counts with its upper-case extension.
    w.ApplyFileFilter(false);
    w.ShellListFiles->SetFolderPath(dir.path());
    w.PM_Thumbnail->trigger();
    markThumbs(w);
    // Only drawings and folders here: the filter leaves the count, no rebuild.
    w.ApplyFileFilter(true);
    QCOMPARE(w.LoadAllFile, false);
    QCOMPARE(w.ShellListFiles->RowCount(), 3);
    QVERIFY(thumbsMarked(w));
    // A hidden file: switching hidden items changes the count, so a rebuild.
    touch(dir.filePath(QStringLiteral(".h.dwg")));
    w.ApplyShowHidden(false);
    QVERIFY(thumbsMarked(w));  // not listed yet, count unchanged
    w.ApplyShowHidden(true);
    QCOMPARE(w.ShowHidden, true);
    QCOMPARE(w.ShellListFiles->RowCount(), 4);
    QVERIFY(!thumbsMarked(w));
    QCOMPARE(w.ShellThumbFiles->ImageCount(), 4);

    // No path (the namespace root): the filter changes nothing.
    w.ShellListFiles->SetFolderId(shellns::RootId());
    markThumbs(w);
    w.ApplyFileFilter(false);
    QVERIFY(thumbsMarked(w));
}

// The fixture starts at the namespace root. Up there emits no folder change, and the thumbnails
// stay as they were.
void TestBrowserWindow::upAtRootAndRefresh() {
    WindowFixture f;
    TFrmCAD& w = *f.window;
    QCOMPARE(w.ShellListFiles->CurrentFolderId(), shellns::RootId());  // the initial folder
    w.PM_Thumbnail->trigger();
    markThumbs(w);
    QSignalSpy changed(w.ShellListFiles, &TRzShellList::OnFolderChanged);
    w.BtnUp->click();
    QCOMPARE(changed.count(), 0);
    QVERIFY(thumbsMarked(w));
    // Refresh in thumbnail mode always rebuilds.
    w.BtnRefresh->click();
    QVERIFY(!thumbsMarked(w));

    QTemporaryDir dir;
    w.ShellListFiles->SetFolderPath(dir.path());
    // The file is created after the grid was built for the empty folder, so it appears only after
    // Refresh.
    touch(dir.filePath(QStringLiteral("late.dwg")));
    QCOMPARE(w.ShellThumbFiles->ImageCount(), 0);
    w.BtnRefresh->click();
    QCOMPARE(w.ShellThumbFiles->ImageCount(), 1);
    w.BtnUp->click();
    // Up from a real folder goes to its parent directory.
    QCOMPARE(w.ShellListFiles->CurrentFolderPath(), QFileInfo(dir.path()).path());
}

// Return on a selected drawing row opens it in the viewer.
void TestBrowserWindow::openRequestGoesToOpenDrawing() {
    QTemporaryDir dir;
    QVERIFY(QFile::copy(kSample, dir.filePath(QStringLiteral("a.dxf"))));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    WindowFixture f;
    TFrmCAD& w = *f.window;
    w.ShellListFiles->SetFolderPath(dir.path());
    TRzShellList* l = w.ShellListFiles;
    l->ActiveView()->setFocus();
    l->SelectRow(rowNamed(l, QStringLiteral("a.dxf")));
    QTest::keyClick(l->ActiveView(), Qt::Key_Return);
    QCOMPARE(w.DwgViewX1->drawingFile(), dir.filePath(QStringLiteral("a.dxf")));
    QVERIFY(w.DrawingOpen);

    // A folder and a file, folder first: the folder's path goes to the viewer,
    // which reports that it cannot open it.
    l->SelectRow(rowNamed(l, QStringLiteral("folder")));
    l->SelectRow(rowNamed(l, QStringLiteral("a.dxf")), true);
    MessageBoxCatcher box;
    box.arm();
    QTest::keyClick(l->ActiveView(), Qt::Key_Return);
    QTRY_VERIFY(box.seen);
    QVERIFY(!w.DrawingOpen);
    // The folder is handed to the viewer but is not entered, so the list stays in dir.
    QCOMPARE(l->CurrentFolderPath(), dir.path());
}

void TestBrowserWindow::contextMenuStates() {
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("a.dwg")));
    touch(dir.filePath(QStringLiteral("b.dwg")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    WindowFixture f;
    TFrmCAD& w = *f.window;
    w.FirstActivate = false;  // no start-up run in the middle of the test
    w.show();
    TRzShellList* l = w.ShellListFiles;
    l->SetFolderPath(dir.path());

    // The fields are, in order: open visible, open enabled, delete visible, rename visible, rename
    // enabled and properties enabled.
    struct Expect {
        bool open, openEnabled, del, rename, renameEnabled, propsEnabled;
    };
    // Hidden actions always read as disabled in Qt; enabled states are
    // checked where the item shows.
    auto check = [&](const Expect& e) {
        QTRY_VERIFY(w.PopupMenuList->isVisible());
        auto hide = qScopeGuard([&] { w.PopupMenuList->hide(); });
        QCOMPARE(w.PM_OpenFile->isVisible(), e.open);
        QCOMPARE(w.PM_Shellopenfile->isVisible(), e.open);
        if (e.open) {
            QCOMPARE(w.PM_OpenFile->isEnabled(), e.openEnabled);
            QCOMPARE(w.PM_Shellopenfile->isEnabled(), e.openEnabled);
        }
        QCOMPARE(w.PM_Delete->isVisible(), e.del);
        if (e.del) QVERIFY(w.PM_Delete->isEnabled());
        QCOMPARE(w.PM_Rename->isVisible(), e.rename);
        if (e.rename) QCOMPARE(w.PM_Rename->isEnabled(), e.renameEnabled);
        QVERIFY(w.PM_Properties->isVisible());
        QCOMPARE(w.PM_Properties->isEnabled(), e.propsEnabled);
        // Every menu opened from the list must leave the list as PopupSource.
        QCOMPARE(w.PopupSource, static_cast<QObject*>(l));
    };
    rightPress(l, rowNamed(l, QStringLiteral("folder")));
    // A folder hides the open entries but keeps delete, rename and properties enabled.
    check({false, true, true, true, true, true});
    rightPress(l, rowNamed(l, QStringLiteral("a.dwg")));
    check({true, true, true, true, true, true});
    l->SelectRow(rowNamed(l, QStringLiteral("b.dwg")), true);  // two selected
    rightPress(l, rowNamed(l, QStringLiteral("a.dwg")));
    // With two files selected the open entries, rename and properties are disabled, while delete
    // stays enabled.
    check({true, false, true, true, false, false});

    // Empty space: no menu.
    QWidget* vp = l->ActiveView()->viewport();
    // The press lands 5 px in from the left and 3 px above the viewport's bottom, below the listed
    // rows.
    QTest::mousePress(vp, Qt::RightButton, {}, QPoint(5, vp->height() - 3));
    QVERIFY(!w.PopupMenuList->isVisible());

    // The namespace root: Delete and Rename hidden; the Trash: no menu at all.
    l->SetFolderId(shellns::RootId());
    // Root rows are found by their display names.
    rightPress(l, rowNamed(l, QStringLiteral("文件系统")));
    check({false, true, false, false, true, true});
    rightPress(l, rowNamed(l, QStringLiteral("回收站")));
    QVERIFY(!w.PopupMenuList->isVisible());
}

void TestBrowserWindow::deleteRenameAndSelectedPaths() {
    QTemporaryDir dir;
    for (const char* n : {"a.dwg", "b.dwg", "c.dwg"}) touch(dir.filePath(QLatin1String(n)));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("plans")));
    WindowFixture f;
    TFrmCAD& w = *f.window;
    w.FirstActivate = false;  // no start-up run in the middle of the test
    w.show();
    TRzShellList* l = w.ShellListFiles;
    l->SetFolderPath(dir.path());
    l->SelectRow(rowNamed(l, QStringLiteral("a.dwg")));
    l->SelectRow(rowNamed(l, QStringLiteral("b.dwg")), true);
    l->SelectRow(rowNamed(l, QStringLiteral("c.dwg")), true);
    const QString p = dir.path() + u'/';
    const QChar nul(0);
    // Each full path is followed by a NUL and the list ends with one more NUL. An empty selection
    // gives an empty string, not a lone NUL.
    QCOMPARE(w.SelectedPaths(), p + "a.dwg" + nul + p + "b.dwg" + nul + p + "c.dwg" + nul + nul);
    l->ClearSelection();
    QCOMPARE(w.SelectedPaths(), QString());

    // Delete from the list: both selected files go to the trash.
    l->SelectRow(rowNamed(l, QStringLiteral("a.dwg")));
    l->SelectRow(rowNamed(l, QStringLiteral("b.dwg")), true);
    rightPress(l, rowNamed(l, QStringLiteral("a.dwg")));
    QTRY_VERIFY(w.PopupMenuList->isVisible());
    w.PopupMenuList->hide();
    {
        // Yes is clicked on the confirmation, whose text must mention the count of 2 items.
        MessageBoxAnswerer yes(QMessageBox::Yes);
        w.PM_Delete->trigger();
        QCOMPARE(yes.shown(), 1);
        QVERIFY(yes.texts[0].contains(QStringLiteral("2 项")));
    }
    QCOMPARE(rowNamed(l, QStringLiteral("a.dwg")), -1);
    QCOMPARE(rowNamed(l, QStringLiteral("b.dwg")), -1);
    QVERIFY(QFile::exists(home_.filePath(QStringLiteral("data/Trash/files/a.dwg"))));

    // Rename a folder from the list: the list shows the new name.
    rightPress(l, rowNamed(l, QStringLiteral("plans")));
    QTRY_VERIFY(w.PopupMenuList->isVisible());
    w.PopupMenuList->hide();
    // The returned timer is not needed by this test.
    QTimer* t = WhenModalShows([](QWidget* m) {
        auto* dlg = qobject_cast<TFrmRename*>(m);
        QVERIFY(dlg);
        // The dialog must be pre-filled with the folder's current name.
        QCOMPARE(dlg->EditNewName->text(), QStringLiteral("plans"));
        dlg->EditNewName->setText(QStringLiteral("plans.old"));
        QMetaObject::invokeMethod(dlg->BtnOk, "click", Qt::QueuedConnection);
    });
    w.PM_RenameClick();
    Q_UNUSED(t);
    QVERIFY(rowNamed(l, QStringLiteral("plans.old")) >= 0);
    QCOMPARE(rowNamed(l, QStringLiteral("plans")), -1);

    // LastPathSegment returns the text after the last slash. It gives an empty string when the
    // path ends in a slash and the whole string when there is none.
    QCOMPARE(TFrmCAD::LastPathSegment(QStringLiteral("/work/plans")), QStringLiteral("plans"));
    QCOMPARE(TFrmCAD::LastPathSegment(QStringLiteral("/work/plans/")), QString());
    QCOMPARE(TFrmCAD::LastPathSegment(QStringLiteral("plans")), QStringLiteral("plans"));
}

void TestBrowserWindow::thumbnailContextMenu() {
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("a.dwg")));
    touch(dir.filePath(QStringLiteral("b.dxf")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("plans")));
    WindowFixture f;
    TFrmCAD& w = *f.window;
    w.resize(900, 600);
    w.FirstActivate = false;  // no start-up run in the middle of the test
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.ShellListFiles->SetFolderPath(dir.path());
    w.PM_Thumbnail->trigger();
    QCoreApplication::processEvents();  // the thumbnail presses are wired
    TThumbGrid* g = w.ShellThumbFiles;
    QCOMPARE(g->ImageCount(), 3);
    int folder = -1, file = -1;
    for (int i = 0; i < 3; ++i) {
        // Entries are told apart by their texts: the folder by a top text of "1", the file by its
        // bottom caption.
        if (g->ImageTopText(i) == u"1")
            folder = i;
        else if (g->ImageBottomText(i) == u"a.dwg")
            file = i;
    }
    QVERIFY(folder >= 0 && file >= 0);

    // Right press on an unselected entry while others are selected: only it.
    g->SelectAll();
    g->SetSelected(folder, false);
    QTest::mousePress(g->viewport(), Qt::RightButton, {}, g->CellRect(folder).center());
    // The press records the folder as HitIndex and narrows the selection to it alone.
    QCOMPARE(w.HitIndex, folder);
    QCOMPARE(g->SelectedIndexes(), std::vector<int>{folder});
    QTRY_VERIFY(w.PopupMenuList->isVisible());
    // A folder entry hides the open entry, while delete and rename stay available.
    QVERIFY(!w.PM_OpenFile->isVisible());
    QVERIFY(w.PM_Delete->isVisible() && w.PM_Rename->isVisible() && w.PM_Rename->isEnabled());
    QCOMPARE(w.PopupSource, static_cast<QObject*>(g));
    w.PopupMenuList->hide();
    // A folder entry contributes its path without the trailing separator.
    QCOMPARE(w.SelectedPaths(), dir.filePath(QStringLiteral("plans")) + QChar(0) + QChar(0));

    // Renaming the folder entry offers its name and rebuilds the thumbnails.
    WhenModalShows([](QWidget* m) {
        auto* dlg = qobject_cast<TFrmRename*>(m);
        QVERIFY(dlg);
        QCOMPARE(dlg->OldName, QStringLiteral("plans"));
        QVERIFY(!dlg->IsFile);
        dlg->EditNewName->setText(QStringLiteral("plans2"));
        QMetaObject::invokeMethod(dlg->BtnOk, "click", Qt::QueuedConnection);
    });
    markThumbs(w);
    w.PM_RenameClick();
    // Renaming from the grid rebuilds it, so the marks are gone, and the folder exists under its
    // new name.
    QVERIFY(!thumbsMarked(w));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("plans2"))).isDir());

    // A press beside the entries: HitIndex -1, no menu.
    QTest::mousePress(g->viewport(), Qt::LeftButton, {},
                      QPoint(g->viewport()->width() - 2, g->viewport()->height() - 2));
    // A press near the viewport's bottom-right corner, away from the three entries, resets
    // HitIndex to -1 and opens no menu.
    QCOMPARE(w.HitIndex, -1);
    QVERIFY(!w.PopupMenuList->isVisible());
}

// Creates the application and runs the declared slots in order. The moc include is needed because
// Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestBrowserWindow)
#include "tst_browser_window.moc"
