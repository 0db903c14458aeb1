// Folder list, view modes, the start folder and the browser's file commands.

#include "UnitCAD.h"

#include "Buttons.h"
#include "CADFunctions.h"
#include "FileTransfer.h"
#include "IniFile.h"
#include "PathBytes.h"
#include "RzShellCombo.h"
#include "RzShellList.h"
#include "SettingsValues.h"
#include "ShellNamespace.h"
#include "ShellServices.h"
#include "ThumbGrid.h"
#include "ThumbInfo.h"
#include "UnitRename.h"

#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMenu>

#include <optional>
#include <sys/stat.h>

namespace {

// Test override of the first argument, kept in a function-local static; an empty optional means
// the real command line is read.
std::optional<QString>& startArgumentOverride() {
    static std::optional<QString> arg;
    return arg;
}

// The first command-line argument with its exact bytes: Qt decodes argv
// lossily, /proc/self/cmdline does not.
QString startArgument() {
    // A set override wins even when it holds an empty string, so tests can simulate a start with
    // no argument.
    if (startArgumentOverride()) return *startArgumentOverride();
    QFile f(QStringLiteral("/proc/self/cmdline"));
    if (f.open(QIODevice::ReadOnly)) {
        // The file holds the arguments separated by NUL bytes, with the program itself at index 0,
        // so index 1 is the first argument. At most 1 MiB is read.
        const QList<QByteArray> parts = f.read(1 << 20).split('\0');
        return parts.size() > 1 ? DecodePath(parts[1]) : QString();
    }
    // Used only when /proc cannot be opened; this path gets Qt's decoded form instead of the exact
    // bytes.
    const QStringList args = QCoreApplication::arguments();
    return args.size() > 1 ? args.at(1) : QString();
}

// Any existing entry that is not a directory counts as a file. An empty path is rejected before
// stat, and the path goes through EncodePath so names that are not valid UTF-8 still resolve.
bool isFile(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::stat(EncodePath(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool isDir(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::stat(EncodePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Keeps the folder combo across the folder bar and the two buttons at its
// right end, whatever moved the bar's edge (the window or the splitter).
class FolderBarLayout : public QObject {
public:
    // Parented to the bar, so it is destroyed with the bar. The first place() sizes the children
    // for the bar's current width, before any resize arrives.
    FolderBarLayout(QWidget* bar, QWidget* combo, QWidget* up, QWidget* refresh)
        : QObject(bar), bar_(bar), combo_(combo), up_(up), refresh_(refresh) {
        bar->installEventFilter(this);
        place();
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        // Returns false, so the bar still handles its own resize event.
        if (o == bar_ && e->type() == QEvent::Resize) place();
        return false;
    }

private:
    // Worked example: a 200 px bar puts Up at x=152 and Refresh at x=176, each 23 px wide with a 1
    // px gap, and the combo gets 151 px. The combo is never narrower than 40 px.
    void place() {
        const int w = bar_->width();
        up_->setGeometry(w - 48, 0, 23, 23);
        refresh_->setGeometry(w - 24, 0, 23, 23);
        combo_->setGeometry(0, 0, qMax(40, w - 49), 23);
    }
    QWidget* bar_;
    QWidget* combo_;
    QWidget* up_;
    QWidget* refresh_;
};

}  // namespace

// Copies the string; nullptr goes back to reading the real command line.
void TFrmCAD::SetStartArgumentOverride(const QString* arg) {
    startArgumentOverride() = arg ? std::optional<QString>(*arg) : std::nullopt;
}

// Needs LeftViews, RzPanel2, BtnUp, BtnRefresh and the PM_ actions to exist already, since they
// are used here without checks.
void TFrmCAD::CreateBrowserControls() {
    ShellListFiles = new TRzShellList(LeftViews);
    ShellListFiles->setObjectName(QStringLiteral("ShellListFiles"));
    // The list and the thumbnail view share one cell; the one in front is seen.
    auto* views = new QGridLayout(LeftViews);
    views->setContentsMargins(0, 0, 0, 0);
    views->addWidget(ShellListFiles, 0, 0);

    ShellComboFolder = new TRzShellCombo(RzPanel2);
    ShellComboFolder->setObjectName(QStringLiteral("ShellComboFolder"));
    // The combo steers the list, so choosing a folder in it changes the list's folder.
    ShellComboFolder->SetShellList(ShellListFiles);
    new FolderBarLayout(RzPanel2, ShellComboFolder, BtnUp, BtnRefresh);
    // The splitter stops before the folder bar loses its buttons.
    LeftPane->setMinimumWidth(120);

    connect(BtnUp, &QAbstractButton::clicked, this, &TFrmCAD::BtnUpClick);
    connect(BtnRefresh, &QAbstractButton::clicked, this, &TFrmCAD::BtnRefreshClick);
    connect(ShellListFiles, &TRzShellList::OnFolderChanged, this, &TFrmCAD::ShellListFilesFolderChanged);
    connect(ShellListFiles, &TRzShellList::OnDblClickOpen, this, &TFrmCAD::ShellListFilesDblClickOpen);
    connect(ShellListFiles, &TRzShellList::OnMouseDown, this, &TFrmCAD::ShellListFilesMouseDown);
    // Each view action passes itself, so PM_ReportClick can read the action's data tag: 0, 1 or 2.
    for (QAction* a : {PM_Report, PM_List, PM_Thumbnail})
        connect(a, &QAction::triggered, this, [this, a] { PM_ReportClick(a); });

    connect(PM_OpenFile, &QAction::triggered, this, &TFrmCAD::PM_OpenFileClick);
    connect(PM_Shellopenfile, &QAction::triggered, this, &TFrmCAD::PM_ShellopenfileClick);
    connect(PM_Delete, &QAction::triggered, this, &TFrmCAD::PM_DeleteClick);
    connect(PM_Rename, &QAction::triggered, this, &TFrmCAD::PM_RenameClick);
    connect(PM_Properties, &QAction::triggered, this, &TFrmCAD::PM_PropertiesClick);
    // The thumbnail view is made after the list; its presses are wired once
    // the window is complete.
    QMetaObject::invokeMethod(this, &TFrmCAD::ConnectThumbMouse, Qt::QueuedConnection);
}

// Does nothing while ShellThumbFiles is null. Qt::UniqueConnection stops a double hookup, because
// RestoreStartFolder calls this too.
void TFrmCAD::ConnectThumbMouse() {
    if (ShellThumbFiles)
        connect(ShellThumbFiles, &TThumbGrid::imageMousePress, this, &TFrmCAD::ShellThumbFilesMouseDown,
                Qt::UniqueConnection);
}

// An empty filter lists every file; DrawingMask is used when LoadAllFile is off.
void TFrmCAD::ApplyListSettings() {
    ShellListFiles->SetFileFilter(LoadAllFile ? QString() : DrawingMask);
    ShellListFiles->SetOptions(ShowHidden ? kListOptionsWithHidden : kListOptionsWithoutHidden);
}

QString TFrmCAD::FolderPathForSettings() const {
    return ShellComboFolder ? ShellComboFolder->SelectedFolderPath() : QString();
}

// Returns 2 for thumbnails, 1 for the list style and 0 otherwise, including when there is no list.
// This is the same numbering as ViewType in RestoreStartFolder.
int TFrmCAD::BrowserView() const {
    if (ThumbMode == 1) return 2;
    return ShellListFiles && ShellListFiles->ViewStyle() == vsList ? 1 : 0;
}

// Tag 2 switches to thumbnails only from list mode; a tag above 2, or tag 2 while thumbnails
// already show, does nothing. Example: tag 1 from thumbnails sets ThumbMode to 0, raises the list,
// clears the thumbnails and sets vsList.
void TFrmCAD::PM_ReportClick(QAction* sender) {
    if (!sender) return;
    const unsigned tag = sender->data().toUInt();
    if (tag >= 2) {
        if (tag == 2 && ThumbMode == 0) {
            ThumbMode = 1;
            RebuildThumbs();
            ShellThumbFiles->raise();
        }
        return;
    }
    if (ThumbMode == 1) {
        ThumbMode = 0;
        ShellListFiles->raise();
        QCoreApplication::processEvents();  // the list shows before the thumbnails go
        ClearThumbs();
    }
    ShellListFiles->SetViewStyle(tag == 0 ? vsReport : vsList);
}

void TFrmCAD::BtnUpClick() {
    ShellListFiles->FolderUp(1);
}

// The thumbnails mirror the list's rows, so they are rebuilt after the reload.
void TFrmCAD::BtnRefreshClick() {
    ShellListFiles->ReloadFolder();
    if (ThumbMode == 1) RebuildThumbs();
}

void TFrmCAD::ShellListFilesFolderChanged() {
    if (ThumbMode == 1) RebuildThumbs();
}

// Claims the double click whenever a flag is passed in, then opens ItemPath of the first selected
// item.
void TFrmCAD::ShellListFilesDblClickOpen(bool* handled) {
    if (handled) *handled = true;
    OpenDrawing(ItemPath(ShellListFiles->FirstSelectedData()));
}

// Counts rows before and after the filter change, so thumbnails are rebuilt only when the visible
// rows changed. Example: 30 rows filtered to 12 drawings triggers a rebuild; an unchanged count
// does not. LoadAllFile is updated so the settings keep the choice.
void TFrmCAD::ApplyFileFilter(bool onlyDrawings) {
    const int n = ShellListFiles->RowCount();
    ShellListFiles->SetFileFilter(onlyDrawings ? DrawingMask : QString());
    LoadAllFile = !onlyDrawings;
    if (ShellListFiles->RowCount() != n && ThumbMode == 1) RebuildThumbs();
}

void TFrmCAD::ApplyShowHidden(bool show) {
    const int n = ShellListFiles->RowCount();
    ShellListFiles->SetOptions(show ? kListOptionsWithHidden : kListOptionsWithoutHidden);
    ShowHidden = show;
    if (ShellListFiles->RowCount() != n && ThumbMode == 1) RebuildThumbs();
}

// A file argument shows its folder, and the file opens last, after the view is restored and the
// start hold ends. A folder argument is shown as is. Anything else falls back to the saved path.
// Example: "/data/a.dwg" shows "/data/" and then opens the file.
void TFrmCAD::RestoreStartFolder() {
    // Wires the thumbnail presses now in case the queued call from CreateBrowserControls has not
    // run yet.
    ConnectThumbMouse();
    QString arg = startArgument();
    QString file;
    if (!arg.isEmpty()) {
        if (isFile(arg)) {
            file = arg;
            const qsizetype slash = arg.lastIndexOf(u'/');
            // A file argument with no slash leaves arg empty, so the saved folder is used while
            // the file still opens.
            arg = slash < 0 ? QString() : arg.left(slash + 1);
        } else if (!isDir(arg)) {
            arg.clear();
        }
    }
    const settings::IniFile ini(EncodePath(SettingsFilePath()).toStdString());
    const settings::StartValues start = settings::ReadStartValues(ini);
    if (!arg.isEmpty()) {
        ShellListFiles->SetFolderPath(arg);
    } else {
        const QString saved = DecodePath(QByteArray::fromStdString(start.Path));
        if (!saved.isEmpty()) ShellListFiles->SetFolderPath(saved);
    }
    // ViewType 1 means list, 2 means thumbnails, and any other value means report.
    QAction* view = start.ViewType == 1 ? PM_List : start.ViewType == 2 ? PM_Thumbnail : PM_Report;
    view->setChecked(true);
    // Called directly, because setChecked alone does not emit triggered, so the mode would not be
    // applied.
    PM_ReportClick(view);
    EndStartHold();  // the browser shows the chosen folder from its first frame on
    if (!file.isEmpty()) OpenDrawing(file);
}

// ---- context menu and file commands ------------------------------------------

QString TFrmCAD::LastPathSegment(const QString& path) {
    // "/d/a.dwg" gives "a.dwg", and a path with no slash is returned whole. A trailing slash gives
    // an empty result, which is why callers chop it first.
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// Example: two selected files give "/d/a.dwg\0/d/b.dwg\0\0". In thumbnail mode folder entries lose
// their trailing slash, but "/" is kept.
QString TFrmCAD::SelectedPaths() const {
    QString out;
    if (ThumbMode == 1) {
        for (int i : ShellThumbFiles->SelectedIndexes()) {
            QString p = ThumbInfoPath(ShellThumbFiles->ImageInfoText(i));
            if (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
            out += p + QChar(0);
        }
    } else {
        for (int r = ShellListFiles->FirstSelectedRow(); r >= 0; r = ShellListFiles->NextSelectedRow(r))
            out += ItemPath(ShellListFiles->ItemDataOf(r)) + QChar(0);
    }
    if (!out.isEmpty()) out += QChar(0);
    return out;
}

// The menu appears only over a row holding a file-system item. Open appears only for non-folders.
// Delete and Rename appear only when the current folder is a real directory. Open, Rename and
// Properties need exactly one selected item; Delete takes several.
void TFrmCAD::ShellListFilesMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, QPoint pos) {
    if (button != Qt::RightButton) return;
    const int row = ShellListFiles->RowAt(pos);
    if (row < 0) return;
    const TRzShellListData* data = ShellListFiles->ItemDataOf(row);
    if (!ItemIsFileSystem(data)) return;
    const bool one = ShellListFiles->SelCount() == 1;
    const bool realFolder = isDir(ShellListFiles->CurrentFolderPath());
    PM_OpenFile->setVisible(!ItemIsFolder(data));
    PM_OpenFile->setEnabled(one);
    PM_Shellopenfile->setVisible(PM_OpenFile->isVisible());
    PM_Shellopenfile->setEnabled(one);
    PM_Delete->setVisible(realFolder);
    PM_Delete->setEnabled(true);
    PM_Rename->setVisible(realFolder);
    PM_Rename->setEnabled(one);
    PM_Properties->setVisible(true);
    PM_Properties->setEnabled(one);
    PopupSource = ShellListFiles;
    PopupMenuList->popup(ShellListFiles->mapToGlobal(pos));
}

void TFrmCAD::ShellThumbFilesMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    // HitIndex is stored for every press, -1 on a miss, and ThumbTargetPath reads it later.
    HitIndex = ShellThumbFiles->ImageAtPos(QPoint(x, y));
    if (HitIndex < 0 || button != Qt::RightButton) return;
    // A right press on an unselected entry selects only that entry, so the menu acts on what was
    // clicked.
    if (!ShellThumbFiles->IsSelected(HitIndex)) ShellThumbFiles->SelectOnly(HitIndex);
    const QString kind = ShellThumbFiles->ImageTopText(HitIndex);
    // The top text is compared as a string: below "1" gets no menu, and "2" or above counts as a
    // file, showing Open and renaming as a file.
    if (kind < QStringLiteral("1")) return;
    const bool one = ShellThumbFiles->SelectedIndexes().size() == 1;
    const bool realFolder = isDir(ShellListFiles->CurrentFolderPath());
    PM_OpenFile->setVisible(kind >= QStringLiteral("2"));
    PM_OpenFile->setEnabled(one);
    PM_Shellopenfile->setVisible(PM_OpenFile->isVisible());
    PM_Shellopenfile->setEnabled(one);
    PM_Delete->setVisible(realFolder);
    PM_Delete->setEnabled(true);
    PM_Rename->setVisible(realFolder);
    PM_Rename->setEnabled(one);
    PM_Properties->setVisible(true);
    PM_Properties->setEnabled(one);
    PopupSource = ShellThumbFiles;
    // x and y are viewport coordinates, so they are mapped through the viewport.
    PopupMenuList->popup(ShellThumbFiles->viewport()->mapToGlobal(QPoint(x, y)));
}

QString TFrmCAD::ThumbTargetPath() const {
    // Checked against the current count, because the entries may have been rebuilt since HitIndex
    // was set.
    if (HitIndex < 0 || HitIndex >= ShellThumbFiles->ImageCount()) return {};
    return ThumbInfoPath(ShellThumbFiles->ImageInfoText(HitIndex));
}

void TFrmCAD::PM_OpenFileClick() {
    // Pending events run first, so the menu's own events are finished before the drawing loads.
    QCoreApplication::processEvents();
    // Dispatches on the view that opened the menu, which PopupSource records, not on the view in
    // front.
    if (PopupSource == ShellListFiles) {
        const TRzShellListData* d = ShellListFiles->FirstSelectedData();
        if (d && ItemIsFileSystem(d) && !ItemIsFolder(d)) OpenDrawing(ItemPath(d));
    } else if (PopupSource == ShellThumbFiles && HitIndex >= 0) {
        OpenDrawing(ThumbTargetPath());
    }
}

void TFrmCAD::PM_ShellopenfileClick() {
    QCoreApplication::processEvents();
    QString path;
    if (PopupSource == ShellListFiles) {
        const TRzShellListData* d = ShellListFiles->FirstSelectedData();
        if (d && ItemIsFileSystem(d) && !ItemIsFolder(d)) path = ItemPath(d);
    } else if (PopupSource == ShellThumbFiles && HitIndex >= 0) {
        path = ThumbTargetPath();
    }
    if (!path.isEmpty()) ShellOpenFile(this, path);
}

void TFrmCAD::PM_PropertiesClick() {
    QCoreApplication::processEvents();
    if (PopupSource == ShellListFiles) {
        if (const TRzShellListData* d = ShellListFiles->FirstSelectedData(); d && !ItemPath(d).isEmpty())
            ShowFileProperties(ItemPath(d));
    } else if (PopupSource == ShellThumbFiles && HitIndex >= 0) {
        ShowFileProperties(ThumbTargetPath());
    }
}

// Both branches report the full old and new paths to FileRenamed, so the open drawing and the
// recent list follow, and then reload the list.
void TFrmCAD::PM_RenameClick() {
    if (PopupSource == ShellListFiles) {
        const TRzShellListData* d = ShellListFiles->FirstSelectedData();
        if (!d || !ItemIsFileSystem(d)) return;
        const QString folder = AddTrailingSeparator(ShellListFiles->CurrentFolderPath());
        const QString oldName = ItemFileName(d);
        QString newName;
        if (ShowRenameDialog(this, !ItemIsFolder(d), ShellListFiles->CurrentFolderPath(), oldName,
                             &newName)) {
            FileRenamed(folder + oldName, folder + newName);
            ShellListFiles->ReloadFolder();
        }
    } else if (PopupSource == ShellThumbFiles && HitIndex >= 0) {
        QString path = ThumbTargetPath();
        // The trailing slash of a folder entry is removed, so "/d/sub/" yields the name "sub".
        if (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
        const QString oldName = LastPathSegment(path);
        const bool isFileEntry = ShellThumbFiles->ImageTopText(HitIndex) >= QStringLiteral("2");
        const QString folder = AddTrailingSeparator(ShellListFiles->CurrentFolderPath());
        QString newName;
        if (ShowRenameDialog(this, isFileEntry, ShellListFiles->CurrentFolderPath(), oldName, &newName)) {
            FileRenamed(folder + oldName, folder + newName);
            ShellListFiles->ReloadFolder();
            // The thumbnails are rebuilt from the reloaded list so their names match.
            RebuildThumbs();
        }
    }
}

void TFrmCAD::PM_DeleteClick() {
    if (PopupSource != ShellListFiles && PopupSource != ShellThumbFiles) return;
    // The NUL-separated list from SelectedPaths is split with empty parts dropped, which removes
    // the final terminator.
    const QStringList paths = SelectedPaths().split(QChar(0), Qt::SkipEmptyParts);
    // Holding Shift at the time of the click asks ShellFileOperation for a delete without undo.
    const bool allowUndo = !(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    ShellFileOperation(paths, allowUndo, FO_DELETE, this);
    ShellListFiles->ReloadFolder();
    // The list is always reloaded, but the thumbnails are rebuilt only when the menu came from
    // them.
    if (PopupSource == ShellThumbFiles) RebuildThumbs();
}
