// The folder list and the folder combo driven as a user would: views,
// filter, hidden items, Up, Enter, refreshes, keyboard file commands.
#include "BrowserTestUtil.h"
#include "FolderModel.h"
#include "PathBytes.h"
#include "RzShellCombo.h"
#include "RzShellList.h"
#include "ShellNamespace.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QListView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace {

// Builds the file through makeRawFile on the byte form of the path that EncodePath gives. A failed
// QVERIFY here records the failure but returns only from this helper, so the calling test goes on.
void touch(const QString& path, const QByteArray& content = "x") {
    QVERIFY(makeRawFile(EncodePath(path), content));
}

// Scans the rows in their current display order and returns the first row whose display name
// matches, or -1. Tests look rows up by name because the order depends on sorting, and they check
// for >= 0 where the row must exist.
int rowNamed(const TRzShellList& l, const QString& name) {
    for (int r = 0; r < l.RowCount(); ++r)
        if (l.ItemDataOf(r)->displayName == name) return r;
    return -1;
}

}  // namespace

// Each slot gets a new list and combo from init(), so no test sees the folder, filter, options,
// selection or view style left by an earlier one.
class TestShellList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void reportAndListViews();
    void drawingFilterOnFolderOfDrawingsKeepsCount();
    void noFilteringWithoutPath();
    void upAtRootChangesNothing();
    void upAndComboFollowTheFolder();
    void enterOpensBySelection();
    void refreshShowsExternalChangesAtOnce();
    void externalChangesFollowedKeepingSelectionAndScroll();
    void typeToFindSelectsByFirstLetters();
    void comboTakesTypedOrPastedPath();
    void hiddenFilesFollowOptions();
    void deleteAsksWithCountAndUsesTrash();
    void copyCutPasteThroughClipboard();
    void rawByteNameListsAndDeletes();
    void headerClickSorts();
    void rightPressSelectsRowAndReports();

private:
    // Made once in initTestCase and shared by every test; the trash and the XDG data and config
    // folders resolve under it.
    QTemporaryDir* home_ = nullptr;
    // Replaced in each init() and deleted in cleanup(), so every test starts with an empty folder.
    QTemporaryDir* dir_ = nullptr;
    TRzShellList* list_ = nullptr;
    // Bound to list_ in init(), so its entries and text follow whatever folder the list shows.
    TRzShellCombo* combo_ = nullptr;
};

void TestShellList::initTestCase() {
    // The trash of these tests lives in a temporary home.
    home_ = new QTemporaryDir;
    qputenv("HOME", home_->path().toUtf8());
    // The trash checks below look in data/Trash/files under this temporary home. This matches the
    // freedesktop trash layout under XDG_DATA_HOME.
    qputenv("XDG_DATA_HOME", home_->filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home_->filePath(QStringLiteral("config")).toUtf8());
}

// The combo is bound before any folder is set, so it sees every later change. The window is
// exposed before a test runs, so key clicks and computed mouse positions reach a laid-out view.
void TestShellList::init() {
    dir_ = new QTemporaryDir;
    list_ = new TRzShellList;
    combo_ = new TRzShellCombo;
    combo_->SetShellList(list_);
    list_->resize(400, 300);
    list_->show();
    QVERIFY(QTest::qWaitForWindowExposed(list_));
}

void TestShellList::cleanup() {
    // The combo is destroyed before the list it is bound to.
    delete combo_;
    delete list_;
    delete dir_;
}

void TestShellList::reportAndListViews() {
    touch(dir_->filePath(QStringLiteral("a.dwg")));
    list_->SetFolderPath(dir_->path());
    QCOMPARE(list_->ViewStyle(), int(vsReport));
    QVERIFY(qobject_cast<QTreeView*>(list_->ActiveView()));
    QVERIFY(list_->ActiveView()->isVisible());
    // A row is selected before the style switch, so the check after the switch shows that the new
    // view kept the selection.
    list_->SelectRow(0);
    list_->SetViewStyle(vsList);
    QVERIFY(qobject_cast<QListView*>(list_->ActiveView()));
    QVERIFY(list_->ActiveView()->isVisible());
    QCOMPARE(list_->SelCount(), 1);  // both views share the selection
    list_->SetViewStyle(7);          // not a style of the list: ignored
    QCOMPARE(list_->ViewStyle(), int(vsList));
    list_->SetViewStyle(vsReport);
    QVERIFY(qobject_cast<QTreeView*>(list_->ActiveView()));
    // Report view offers no in-place editing of names: the model flags of the first cell lack
    // Qt::ItemIsEditable.
    QVERIFY(!list_->ActiveView()->model()->flags(list_->Model()->index(0, 0)).testFlag(Qt::ItemIsEditable));
}

void TestShellList::drawingFilterOnFolderOfDrawingsKeepsCount() {
    // The three drawing extensions are written in different cases. With the subfolder this gives 4
    // rows, and DrawingMask must keep all 4: every extension whatever its case, and the folder as
    // well.
    for (const char* n : {"a.dwg", "b.DXF", "c.dwf"}) touch(dir_->filePath(QLatin1String(n)));
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("sub")));
    list_->SetFolderPath(dir_->path());
    QCOMPARE(list_->RowCount(), 4);
    // Counts model resets. A filter change that really refills the list shows up as exactly one
    // reset.
    QSignalSpy reset(list_->Model(), &QAbstractItemModel::modelReset);
    list_->SetFileFilter(DrawingMask);
    QCOMPARE(reset.count(), 1);  // refilled
    QCOMPARE(list_->RowCount(), 4);
    list_->SetFileFilter(DrawingMask);  // same text: nothing happens
    QCOMPARE(reset.count(), 1);
    // d.txt is created only after the filter was set. Clearing the filter refills from disk and
    // finds it, giving 4 + 1 = 5 rows.
    touch(dir_->filePath(QStringLiteral("d.txt")));
    list_->SetFileFilter(QString());
    QCOMPARE(list_->RowCount(), 5);
}

void TestShellList::noFilteringWithoutPath() {
    list_->SetFolderId(shellns::RootId());
    QVERIFY(list_->CurrentFolderPath().isEmpty());
    const int n = list_->RowCount();
    // The root entry must list at least three items for the row-count comparison below to mean
    // anything.
    QVERIFY(n >= 3);
    list_->SetFileFilter(DrawingMask);
    QCOMPARE(list_->RowCount(), n);

    // The root lists the home folder: Del and Ctrl+X never reach it.
    const int home = rowNamed(*list_, QStringLiteral("主文件夹"));
    // The home folder entry must be present at the root for the Del, Shift+Del and Ctrl+X checks
    // to test anything.
    QVERIFY(home >= 0);
    list_->SelectRow(home);
    list_->ActiveView()->setFocus();
    // The answerer would accept any box. A shown() of 0 therefore proves no confirmation was even
    // asked, not just that the deletion was declined.
    MessageBoxAnswerer yes(QMessageBox::Yes);
    QTest::keyClick(list_->ActiveView(), Qt::Key_Delete);
    QTest::keyClick(list_->ActiveView(), Qt::Key_Delete, Qt::ShiftModifier);
    // Clears the clipboard first, so a uri-list left by another test cannot make the clipboard
    // check below pass or fail.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(list_->ActiveView(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(yes.shown(), 0);
    // The real home folder behind the entry is still there after both delete keys.
    QVERIFY(QFileInfo(home_->path()).isDir());
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    QVERIFY(!md || !md->hasFormat(QStringLiteral("text/uri-list")));
}

void TestShellList::upAtRootChangesNothing() {
    list_->SetFolderPath(QString());  // not parseable: the root
    QCOMPARE(list_->CurrentFolderId(), shellns::RootId());
    // The spy starts after the root is reached, so only the Up attempts through FolderUp and
    // Backspace could be counted.
    QSignalSpy changed(list_, &TRzShellList::OnFolderChanged);
    list_->FolderUp(1);
    list_->ActiveView()->setFocus();
    QTest::keyClick(list_->ActiveView(), Qt::Key_Backspace);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(list_->CurrentFolderId(), shellns::RootId());
}

void TestShellList::upAndComboFollowTheFolder() {
    const QString sub = dir_->filePath(QStringLiteral("sub"));
    QVERIFY(QDir().mkdir(sub));
    QSignalSpy changed(list_, &TRzShellList::OnFolderChanged);
    // The trailing separator is dropped: both the list and the combo report the plain path of sub.
    list_->SetFolderPath(sub + QStringLiteral("/"));  // trailing separator
    QCOMPARE(list_->CurrentFolderPath(), sub);
    QCOMPARE(combo_->SelectedFolderPath(), sub);
    // The drop-down item is named by the last path component only, while the edit text holds the
    // full path.
    QCOMPARE(combo_->itemText(combo_->currentIndex()), QStringLiteral("sub"));
    QCOMPARE(combo_->currentText(), sub);  // the text box shows the whole path
    // The current folder sits one level below its parent in the combo.
    QCOMPARE(combo_->EntryLevel(combo_->currentIndex()), combo_->EntryLevel(combo_->currentIndex() - 1) + 1);
    // The entry just above the current one is the parent folder, identified through
    // shellns::IdFromPath.
    QCOMPARE(combo_->EntryId(combo_->currentIndex() - 1), shellns::IdFromPath(dir_->path()));
    list_->FolderUp(1);
    QCOMPARE(list_->CurrentFolderPath(), dir_->path());
    QCOMPARE(combo_->SelectedFolderPath(), dir_->path());
    // Two changes are counted: one for the SetFolderPath into sub and one for FolderUp back to
    // dir_.
    QCOMPARE(changed.count(), 2);
    // Choosing the root entry of the combo goes there.
    combo_->activated(0);
    QCOMPARE(list_->CurrentFolderId(), shellns::RootId());
    // The root has no file-system path, so the combo reports an empty string for it.
    QCOMPARE(combo_->SelectedFolderPath(), QString());
    // A folder that vanished: the root.
    list_->SetFolderPath(sub);
    // sub is entered first and then removed. Setting it again finds nothing on disk, and the list
    // falls back to the root.
    QVERIFY(QDir(sub).removeRecursively());
    list_->SetFolderPath(sub);
    QCOMPARE(list_->CurrentFolderId(), shellns::RootId());
}

void TestShellList::enterOpensBySelection() {
    touch(dir_->filePath(QStringLiteral("a.dwg")));
    touch(dir_->filePath(QStringLiteral("b.dwg")));
    QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("folder")));
    list_->SetFolderPath(dir_->path());
    QSignalSpy open(list_, &TRzShellList::OnDblClickOpen);
    QString opened;
    // The handler marks the request handled and records the selected item at the moment the signal
    // fires. `opened` therefore shows which item the request was made for.
    connect(list_, &TRzShellList::OnDblClickOpen, this, [&](bool* handled) {
        *handled = true;
        opened = ItemPath(list_->FirstSelectedData());
    });
    list_->ActiveView()->setFocus();

    // two files: one open request, the first selected row in row order
    list_->SelectRow(rowNamed(*list_, QStringLiteral("b.dwg")));
    // The true argument adds to the selection. b.dwg was selected first, but a.dwg is expected
    // because the first selected row is taken in row order, and name sorting puts a before b.
    list_->SelectRow(rowNamed(*list_, QStringLiteral("a.dwg")), true);
    QTest::keyClick(list_->ActiveView(), Qt::Key_Return);
    QCOMPARE(open.count(), 1);
    QCOMPARE(opened, dir_->filePath(QStringLiteral("a.dwg")));

    // a folder and a file, folder first: the folder goes to the open request
    list_->SelectRow(rowNamed(*list_, QStringLiteral("folder")));
    // With a folder and a file selected, Enter does not enter the folder. It raises the open
    // request, and the request carries the folder because the folder row comes first.
    list_->SelectRow(rowNamed(*list_, QStringLiteral("b.dwg")), true);
    QTest::keyClick(list_->ActiveView(), Qt::Key_Enter);
    QCOMPARE(open.count(), 2);
    QCOMPARE(opened, dir_->filePath(QStringLiteral("folder")));

    // one folder: entered, no open request
    QSignalSpy changed(list_, &TRzShellList::OnFolderChanged);
    list_->SelectRow(rowNamed(*list_, QStringLiteral("folder")));
    QTest::keyClick(list_->ActiveView(), Qt::Key_Return);
    // A single selected folder is entered (one folder change), and the open-request count stays at
    // 2.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(open.count(), 2);
    QCOMPARE(list_->CurrentFolderPath(), dir_->filePath(QStringLiteral("folder")));

    // nothing selected: nothing happens
    list_->FolderUp(1);
    list_->ClearSelection();
    QTest::keyClick(list_->ActiveView(), Qt::Key_Return);
    QCOMPARE(open.count(), 2);

    // a double click on a file row opens too
    const int row = rowNamed(*list_, QStringLiteral("a.dwg"));
    list_->SelectRow(row);
    // RowRect is in list coordinates. The click point is mapped into the viewport of the active
    // view, because that is where mouse events go.
    const QPoint p = list_->RowRect(row).center();
    QWidget* vp = list_->ActiveView()->viewport();
    QTest::mouseDClick(vp, Qt::LeftButton, {}, vp->mapFrom(list_, p));
    QCOMPARE(open.count(), 3);
}

void TestShellList::refreshShowsExternalChangesAtOnce() {
    touch(dir_->filePath(QStringLiteral("a.dwg")));
    list_->SetFolderPath(dir_->path());
    QCOMPARE(list_->RowCount(), 1);
    touch(dir_->filePath(QStringLiteral("b.dwg")));  // "another program"
    // No event loop has run since the file was created, so the list still shows its old content
    // until it is reloaded.
    QCOMPARE(list_->RowCount(), 1);
    list_->ReloadFolder();
    QCOMPARE(list_->RowCount(), 2);
    touch(dir_->filePath(QStringLiteral("c.dwg")));
    // One file added and one removed. After F5 the count is still 2, and the test then checks that
    // both changes were picked up in a single refresh.
    QVERIFY(QFile::remove(dir_->filePath(QStringLiteral("a.dwg"))));
    QCOMPARE(list_->RowCount(), 2);
    list_->ActiveView()->setFocus();
    QTest::keyClick(list_->ActiveView(), Qt::Key_F5);
    QCOMPARE(list_->RowCount(), 2);
    QVERIFY(rowNamed(*list_, QStringLiteral("c.dwg")) >= 0);
    QCOMPARE(rowNamed(*list_, QStringLiteral("a.dwg")), -1);
}

void TestShellList::externalChangesFollowedKeepingSelectionAndScroll() {
    // Makes p000 to p079: arg(i, 3, 10, '0') pads to three digits, so i = 60 gives "p060". That is
    // enough rows to need scrolling in a 300-pixel list.
    for (int i = 0; i < 80; ++i)
        touch(dir_->filePath(QStringLiteral("p%1.dwg").arg(i, 3, 10, QLatin1Char('0'))));
    list_->SetFolderPath(dir_->path());
    const int chosen = rowNamed(*list_, QStringLiteral("p060.dwg"));
    list_->SelectRow(chosen);
    list_->ActiveView()->scrollTo(list_->Model()->index(chosen, 0));
    QScrollBar* bar = list_->ActiveView()->verticalScrollBar();
    const int scroll = bar->value();
    // A non-zero scroll value proves the chosen row lies below the first page, so keeping the
    // scroll position is a real check.
    QVERIFY(scroll > 0);
    QSignalSpy followed(list_, &TRzShellList::FolderChangedOnDisk);
    // Another program adds a file near the top and removes one further down.
    touch(dir_->filePath(QStringLiteral("a-new.dwg")));
    QVERIFY(QFile::remove(dir_->filePath(QStringLiteral("p070.dwg"))));
    // Waits up to 5 seconds for the list to notice the disk change by itself, with no reload call.
    QVERIFY(followed.wait(5000));
    QCOMPARE(list_->RowCount(), 80);
    QVERIFY(rowNamed(*list_, QStringLiteral("a-new.dwg")) >= 0);
    QCOMPARE(rowNamed(*list_, QStringLiteral("p070.dwg")), -1);
    QCOMPARE(list_->SelCount(), 1);
    QCOMPARE(list_->FirstSelectedData()->displayName, QStringLiteral("p060.dwg"));
    QCOMPARE(bar->value(), scroll);
    // The folder itself removed: the list goes to the nearest folder left.
    QDir(dir_->path()).removeRecursively();
    // After its own folder disappears, the list moves to the parent (QFileInfo::path of dir_).
    // QTRY_COMPARE polls because the change arrives asynchronously.
    QTRY_COMPARE(list_->CurrentFolderPath(), QFileInfo(dir_->path()).path());
}

void TestShellList::typeToFindSelectsByFirstLetters() {
    for (const char* n : {"alpha.dwg", "beta.dwg", "bravo.dwg"}) touch(dir_->filePath(QLatin1String(n)));
    touch(dir_->filePath(QStringLiteral("总平面图.dwg")));
    list_->SetFolderPath(dir_->path());
    list_->ActiveView()->setFocus();
    // "b" alone would match beta first. The second letter narrows the match to bravo.
    QTest::keyClicks(list_->ActiveView(), QStringLiteral("br"));
    QCOMPARE(list_->FirstSelectedData()->displayName, QStringLiteral("bravo.dwg"));
    // After a pause in typing (what an empty search stands for), a Chinese
    // name comes through the input method.
    list_->ActiveView()->keyboardSearch(QString());
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("总"));
    // The text arrives as a committed input-method string instead of key events. The search must
    // still use it to select the matching name.
    QApplication::sendEvent(list_->ActiveView(), &typed);
    QCOMPARE(list_->FirstSelectedData()->displayName, QStringLiteral("总平面图.dwg"));
}

void TestShellList::comboTakesTypedOrPastedPath() {
    const QString sub = dir_->filePath(QStringLiteral("图纸"));
    QVERIFY(QDir().mkdir(sub));
    touch(sub + QStringLiteral("/plan.dwg"));
    combo_->show();
    // The combo must be editable for typed or pasted paths to be entered.
    QVERIFY(combo_->isEditable());
    combo_->lineEdit()->setText(sub);
    QTest::keyClick(combo_->lineEdit(), Qt::Key_Return);
    QCOMPARE(list_->CurrentFolderPath(), sub);
    QCOMPARE(combo_->currentText(), sub);
    // A pasted file address: its folder, with the file chosen.
    QSignalSpy entered(combo_, &TRzShellCombo::FileEntered);
    list_->SetFolderPath(dir_->path());
    combo_->lineEdit()->setText(QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(
                                                                sub + QStringLiteral("/plan.dwg"), "/")));
    QTest::keyClick(combo_->lineEdit(), Qt::Key_Return);
    QCOMPARE(list_->CurrentFolderPath(), sub);
    QCOMPARE(list_->FirstSelectedData()->displayName, QStringLiteral("plan.dwg"));
    QCOMPARE(entered.count(), 1);
    // FileEntered is emitted once and carries the local file path, not the URL.
    QCOMPARE(entered.at(0).at(0).toString(), sub + QStringLiteral("/plan.dwg"));
    // A path that leads nowhere is said, and the list stays.
    MessageBoxAnswerer box(QMessageBox::Ok);
    combo_->lineEdit()->setText(sub + QStringLiteral("/nothing"));
    QTest::keyClick(combo_->lineEdit(), Qt::Key_Return);
    // QTRY_COMPARE polls for the box, so it may be shown from a later event than the key press.
    QTRY_COMPARE(box.shown(), 1);
    QVERIFY(box.texts.front().endsWith(QStringLiteral("路径不存在！")));
    // After the error the list stays in sub, where the file address above left it.
    QCOMPARE(list_->CurrentFolderPath(), sub);
}

void TestShellList::hiddenFilesFollowOptions() {
    touch(dir_->filePath(QStringLiteral(".h.dwg")));
    touch(dir_->filePath(QStringLiteral("v.dwg")));
    // Hidden files are listed by default, so the dot-file counts among the 2 rows.
    QCOMPARE(list_->Options(), kListOptionsWithHidden);
    list_->SetFolderPath(dir_->path());
    QCOMPARE(list_->RowCount(), 2);
    // Changing the options refills the list at once; no reload is called.
    list_->SetOptions(kListOptionsWithoutHidden);
    QCOMPARE(list_->RowCount(), 1);
    list_->SetOptions(kListOptionsWithHidden);
    QCOMPARE(list_->RowCount(), 2);
}

void TestShellList::deleteAsksWithCountAndUsesTrash() {
    touch(dir_->filePath(QStringLiteral("a.dwg")));
    touch(dir_->filePath(QStringLiteral("b.dwg")));
    touch(dir_->filePath(QStringLiteral("c.dwg")));
    list_->SetFolderPath(dir_->path());
    list_->ActiveView()->setFocus();
    // This is the trash under the temporary home set in initTestCase.
    const QString trashFiles = home_->filePath(QStringLiteral("data/Trash/files"));

    list_->SelectRow(0);
    // In name order, rows 0 and 1 are a.dwg and b.dwg, so both delete prompts below concern those
    // two files.
    list_->SelectRow(1, true);
    {
        // Each answerer lives in its own block, so it handles only the box raised by the one key
        // press inside it.
        MessageBoxAnswerer no(QMessageBox::No);
        QTest::keyClick(list_->ActiveView(), Qt::Key_Delete);
        QCOMPARE(no.shown(), 1);
        // The prompt must contain the number of selected items. Here 2 are selected.
        QVERIFY2(no.texts[0].contains(QStringLiteral("2 项")), qPrintable(no.texts[0]));
    }
    QCOMPARE(list_->RowCount(), 3);  // cancelled: nothing changed
    QVERIFY(QFile::exists(dir_->filePath(QStringLiteral("a.dwg"))));

    {
        MessageBoxAnswerer yes(QMessageBox::Yes);
        QTest::keyClick(list_->ActiveView(), Qt::Key_Delete);
        QCOMPARE(yes.shown(), 1);
        QVERIFY(yes.texts[0].contains(QStringLiteral("回收站")));
    }
    // Both files went to the trash, leaving c.dwg as the only row.
    QCOMPARE(list_->RowCount(), 1);
    QVERIFY(QFile::exists(trashFiles + QStringLiteral("/a.dwg")));
    QVERIFY(QFile::exists(trashFiles + QStringLiteral("/b.dwg")));

    list_->SelectRow(0);
    {
        MessageBoxAnswerer yes(QMessageBox::Yes);
        QTest::keyClick(list_->ActiveView(), Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(yes.shown(), 1);
        // Shift+Delete asks with a different text that carries the count of 1.
        QVERIFY(yes.texts[0].contains(QStringLiteral("永久删除这 1 项")));
    }
    QCOMPARE(list_->RowCount(), 0);
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("c.dwg"))));
    // A permanent delete bypasses the trash: the file is gone from both the folder and the trash.
    QVERIFY(!QFile::exists(trashFiles + QStringLiteral("/c.dwg")));
}

void TestShellList::copyCutPasteThroughClipboard() {
    const QString a = dir_->filePath(QStringLiteral("A"));
    const QString b = dir_->filePath(QStringLiteral("B"));
    QVERIFY(QDir().mkdir(a) && QDir().mkdir(b));
    touch(a + QStringLiteral("/plan.dwg"), "new");
    touch(b + QStringLiteral("/plan.dwg"), "old");
    touch(a + QStringLiteral("/moved.dwg"));
    list_->SetFolderPath(a);
    list_->ActiveView()->setFocus();

    list_->SelectRow(rowNamed(*list_, QStringLiteral("plan.dwg")));
    QTest::keyClick(list_->ActiveView(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    QVERIFY(md && md->hasFormat(QStringLiteral("text/uri-list")));
    // Besides the uri-list, the clipboard holds the GNOME copied-files format. It is the word
    // copy, a newline and the file URL, with the path's bytes percent-encoded and '/' kept.
    QCOMPARE(md->data(QStringLiteral("x-special/gnome-copied-files")),
             "copy\nfile://" + EncodePath(a).toPercentEncoding("/") + "/plan.dwg");

    list_->SetFolderPath(b);
    list_->ActiveView()->setFocus();
    {
        // B already holds a plan.dwg, so the paste asks before replacing it. No leaves the old
        // content "old".
        MessageBoxAnswerer no(QMessageBox::No);  // name clash: keep the old one
        QTest::keyClick(list_->ActiveView(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(no.shown(), 1);
    }
    QFile old(b + QStringLiteral("/plan.dwg"));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    old.close();
    {
        MessageBoxAnswerer yes(QMessageBox::Yes);
        // The clipboard still holds the copy after the declined paste, so pasting again asks
        // again. Yes replaces the content with "new".
        QTest::keyClick(list_->ActiveView(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(yes.shown(), 1);
    }
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("new"));
    QVERIFY(QFile::exists(a + QStringLiteral("/plan.dwg")));  // a copy leaves the source

    // Pasting a copy into its own folder makes a second name.
    list_->SetFolderPath(a);
    list_->ActiveView()->setFocus();
    // Pasting into the source folder never overwrites. The copy gets a new name and appears in the
    // list without a reload.
    QTest::keyClick(list_->ActiveView(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(QFile::exists(a + QStringLiteral("/plan - 副本.dwg")));
    QVERIFY(rowNamed(*list_, QStringLiteral("plan - 副本.dwg")) >= 0);

    // Cut and paste moves.
    list_->SelectRow(rowNamed(*list_, QStringLiteral("moved.dwg")));
    // Cut and paste moves the file: it appears in B, is gone from A, and shows in B's list.
    QTest::keyClick(list_->ActiveView(), Qt::Key_X, Qt::ControlModifier);
    list_->SetFolderPath(b);
    list_->ActiveView()->setFocus();
    QTest::keyClick(list_->ActiveView(), Qt::Key_V, Qt::ControlModifier);
    QVERIFY(QFile::exists(b + QStringLiteral("/moved.dwg")));
    QVERIFY(!QFile::exists(a + QStringLiteral("/moved.dwg")));
    QVERIFY(rowNamed(*list_, QStringLiteral("moved.dwg")) >= 0);

    // Ctrl+A selects every row.
    QTest::keyClick(list_->ActiveView(), Qt::Key_A, Qt::ControlModifier);
    // After Ctrl+A the count of selected rows equals the count of all rows.
    QCOMPARE(list_->SelCount(), list_->RowCount());
}

void TestShellList::rawByteNameListsAndDeletes() {
    const QByteArray gbk = "\xb8\xc4\xb6\xaf.dwg";  // 改动.dwg in GBK
    // The full path is kept as bytes, so the checks below compare exact on-disk names rather than
    // decoded text.
    const QByteArray full = EncodePath(dir_->path()) + "/" + gbk;
    QVERIFY(makeRawFile(full));
    list_->SetFolderPath(dir_->path());
    // The row is found by its decoded display name.
    const int row = rowNamed(*list_, QStringLiteral("改动.dwg"));
    QVERIFY(row >= 0);
    // ItemPath converted back with EncodePath must give the exact original bytes. This proves the
    // list works on the real file and not on a re-encoded name.
    QCOMPARE(EncodePath(ItemPath(list_->ItemDataOf(row))), full);
    list_->SelectRow(row);
    list_->ActiveView()->setFocus();
    {
        MessageBoxAnswerer yes(QMessageBox::Yes);
        QTest::keyClick(list_->ActiveView(), Qt::Key_Delete);
    }
    QCOMPARE(list_->RowCount(), 0);
    // access() on the raw bytes confirms the original name no longer exists in the folder.
    QVERIFY(::access(full.constData(), F_OK) != 0);
    const QByteArray trashed = EncodePath(home_->filePath(QStringLiteral("data/Trash/files/"))) + gbk;
    // The trashed file keeps its byte-exact name. It is removed afterwards because the trash under
    // home_ is shared by the later tests.
    QCOMPARE(::access(trashed.constData(), F_OK), 0);
    ::unlink(trashed.constData());
}

void TestShellList::headerClickSorts() {
    // a.dwg is 5000 bytes and b.dwg 10 bytes. Sorted by name, a comes first; sorted by ascending
    // size, b comes first.
    touch(dir_->filePath(QStringLiteral("a.dwg")), QByteArray(5000, 'x'));
    touch(dir_->filePath(QStringLiteral("b.dwg")), QByteArray(10, 'x'));
    list_->SetFolderPath(dir_->path());
    auto* tree = qobject_cast<QTreeView*>(list_->ActiveView());
    QVERIFY(tree);
    QCOMPARE(list_->ItemDataOf(0)->displayName, QStringLiteral("a.dwg"));
    QHeaderView* h = tree->header();
    // The click point is the middle of header section 1, the size column, computed from that
    // section's viewport position and width.
    const QPoint sizeHeader(h->sectionViewportPosition(1) + h->sectionSize(1) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, sizeHeader);
    QCOMPARE(list_->Model()->sortColumn(), 1);
    QCOMPARE(list_->ItemDataOf(0)->displayName, QStringLiteral("b.dwg"));
    // A second click on the same section reverses the order: descending size puts a.dwg (5000
    // bytes) first again.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, sizeHeader);
    QCOMPARE(list_->ItemDataOf(0)->displayName, QStringLiteral("a.dwg"));
}

void TestShellList::rightPressSelectsRowAndReports() {
    touch(dir_->filePath(QStringLiteral("a.dwg")));
    touch(dir_->filePath(QStringLiteral("b.dwg")));
    list_->SetFolderPath(dir_->path());
    QSignalSpy down(list_, &TRzShellList::OnMouseDown);
    const QPoint p = list_->RowRect(1).center();
    QWidget* vp = list_->ActiveView()->viewport();
    QTest::mousePress(vp, Qt::RightButton, {}, vp->mapFrom(list_, p));
    QCOMPARE(down.count(), 1);
    // In the signal's arguments, index 0 is the button and index 2 is the press point, which RowAt
    // maps back to row 1.
    QCOMPARE(down[0][0].value<Qt::MouseButton>(), Qt::RightButton);
    QCOMPARE(list_->RowAt(down[0][2].toPoint()), 1);
    QCOMPARE(list_->SelCount(), 1);
    // The right press leaves exactly that row selected.
    QVERIFY(list_->IsRowSelected(1));
    // Beside the rows: no row.
    QCOMPARE(list_->RowAt(QPoint(5, list_->height() - 5)), -1);
}

QTEST_MAIN(TestShellList)
#include "tst_shell_list.moc"
