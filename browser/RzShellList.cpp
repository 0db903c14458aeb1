/*
 * Shows one folder of a FolderModel in either a report QTreeView or a wrapping QListView, stacked
 * so that one is visible at a time. Both views share the model and a single selection model, so
 * the selection and every row query survive a switch of view style. Folder changes go through
 * changeFolder, which refills the model under a wait cursor, moves the QFileSystemWatcher to the
 * new folder and then emits FolderSet and OnFolderChanged in that order. Changes on disk restart a
 * single-shot timer and are followed by followDiskChange once they stop. Key and mouse events of
 * both views and their viewports pass through eventFilter, and key presses go to handleKey.
 */
#include "RzShellList.h"

#include "BrowserIcons.h"
#include "FileCommands.h"
#include "FolderModel.h"
#include "ShellNamespace.h"

#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Each directoryChanged restarts the single-shot timer, so a burst of writes triggers one reload
// 300 ms after the last of them.
constexpr int kDiskChangeDelayMs = 300;

// The wait cursor for the length of a folder read.
struct WaitCursor {
    // Override cursors stack, so each constructor pairs with exactly one restore in the
    // destructor; copying is deleted to keep that pairing.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

TRzShellList::TRzShellList(QWidget* parent) : QWidget(parent) {
    EnsureIconTheme();
    model_ = new FolderModel(this);
    // Hidden items are shown from the start, matching the default value of options_.
    model_->setShowHidden(true);

    stack_ = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);

    report_ = new QTreeView(stack_);
    report_->setRootIsDecorated(false);
    report_->setItemsExpandable(false);
    report_->setUniformRowHeights(true);
    report_->setAllColumnsShowFocus(true);
    report_->setModel(model_);
    report_->setSortingEnabled(true);
    // Rows start sorted by name, ascending. The header sorts the shared model, so the list view
    // shows the same order.
    report_->header()->setSortIndicator(0, Qt::AscendingOrder);
    report_->header()->setSectionsMovable(false);
    report_->header()->setStretchLastSection(false);
    report_->setColumnWidth(0, 170);
    report_->setColumnWidth(1, 70);
    report_->setColumnWidth(2, 110);
    report_->setColumnWidth(3, 120);

    list_ = new QListView(stack_);
    list_->setViewMode(QListView::ListMode);
    list_->setFlow(QListView::TopToBottom);
    list_->setWrapping(true);
    list_->setResizeMode(QListView::Adjust);
    list_->setUniformItemSizes(true);
    // Both views use 16 px icons, and updateListGrid counts on that width.
    list_->setIconSize(QSize(16, 16));
    report_->setIconSize(QSize(16, 16));
    // The list view's columns are as wide as the longest name, as in the
    // desktop's list views; recomputed when the rows change.
    auto regrid = [this] {
        // The grid is recomputed only while the list view is showing; SetViewStyle recomputes it
        // on switching to that view.
        if (viewStyle_ == vsList) updateListGrid();
    };
    connect(model_, &QAbstractItemModel::modelReset, this, regrid);
    connect(model_, &QAbstractItemModel::rowsInserted, this, regrid);
    list_->setModel(model_);
    list_->setModelColumn(0);
    selection_ = report_->selectionModel();
    QItemSelectionModel* own = list_->selectionModel();
    // The list view takes the report view's selection model, so both views show one selection.
    // setSelectionModel leaves the replaced model alive, hence the delete.
    list_->setSelectionModel(selection_);
    delete own;

    setupView(report_);
    setupView(list_);
    stack_->addWidget(report_);
    stack_->addWidget(list_);
    stack_->setCurrentWidget(report_);
    // Focus given to this widget goes to the visible view; SetViewStyle moves the proxy.
    setFocusProxy(report_);

    watcher_ = new QFileSystemWatcher(this);
    diskChange_ = new QTimer(this);
    diskChange_->setSingleShot(true);
    diskChange_->setInterval(kDiskChangeDelayMs);
    // This is connected to the no-argument start, which restarts the timer on each change.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, diskChange_, qOverload<>(&QTimer::start));
    connect(diskChange_, &QTimer::timeout, this, &TRzShellList::followDiskChange);
    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(report_), static_cast<QAbstractItemView*>(list_)})
        v->setAttribute(Qt::WA_InputMethodEnabled);  // type-to-find with Chinese names

    model_->setFolder(shellns::RootId());
}

void TRzShellList::watchCurrentFolder() {
    // A reload still pending for the previous folder is cancelled so it cannot hit the new one.
    diskChange_->stop();
    // Only one folder is watched at a time, so every watched path is dropped first. Folders
    // without a path are not watched.
    if (const QStringList watched = watcher_->directories(); !watched.isEmpty())
        watcher_->removePaths(watched);
    const QString path = CurrentFolderPath();
    if (!path.isEmpty()) watcher_->addPath(path);
}

void TRzShellList::followDiskChange() {
    const QString path = CurrentFolderPath();
    if (path.isEmpty()) return;
    // FolderUp keeps climbing past parents that no longer exist.
    if (!shellns::IsBrowsableFolder(CurrentFolderId())) {
        FolderUp(1);  // the folder itself went: show the nearest one left
        return;
    }
    QAbstractItemView* v = ActiveView();
    // The scroll position is saved around reload and put back, so the rows stay where the user
    // left them.
    const int x = v->horizontalScrollBar()->value(), y = v->verticalScrollBar()->value();
    model_->reload();
    v->horizontalScrollBar()->setValue(x);
    v->verticalScrollBar()->setValue(y);
    // Some watchers drop a folder that was replaced; watch it again.
    if (!watcher_->directories().contains(path)) watcher_->addPath(path);
    emit FolderChangedOnDisk();
}

TRzShellList::~TRzShellList() = default;

void TRzShellList::setupView(QAbstractItemView* v) {
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setContextMenuPolicy(Qt::NoContextMenu);
    v->setDragEnabled(false);
    v->setAcceptDrops(false);
    // Both the view and its viewport are filtered: keys and shortcuts reach the view, mouse
    // presses reach the viewport.
    v->installEventFilter(this);
    v->viewport()->installEventFilter(this);
}

void TRzShellList::updateListGrid() {
    const QFontMetrics fm(list_->font());
    int widest = 0;
    for (int r = 0; r < model_->rowCount(); ++r) {
        widest = std::max(widest, fm.horizontalAdvance(model_->item(r)->displayName));
        // The width is capped at 320 below, so measuring more rows cannot change the result.
        if (widest >= 320) break;
    }
    const int text = std::clamp(widest, 60, 320);
    // The grid width is 16 for the icon, plus 6, plus the text width, plus 12. The height is the
    // taller of font and icon, plus 4. Example: a 100 px widest name and a font height of 13 give
    // a 134 by 20 cell. A 40 px widest name is raised to 60, giving 94.
    list_->setGridSize(QSize(16 + 6 + text + 12, std::max(fm.height(), 16) + 4));
}

QAbstractItemView* TRzShellList::ActiveView() const {
    return viewStyle_ == vsList ? static_cast<QAbstractItemView*>(list_) : report_;
}

// ---- configuration ---------------------------------------------------------

QString TRzShellList::FileFilter() const {
    return model_->filterText();
}

void TRzShellList::SetFileFilter(const QString& filter) {
    // An unchanged filter does nothing. Otherwise the model takes the new text, and the rows are
    // refilled only under sloAutoFill.
    if (filter == model_->filterText()) return;
    model_->setFilterText(filter);
    if (options_ & SloBit(sloAutoFill)) RefillFolder();
}

void TRzShellList::SetOptions(TRzShellListOptions options) {
    // XOR keeps the bits that differ, so the reload happens only when sloShowHidden itself flips.
    const bool hiddenChanged = ((options ^ options_) & SloBit(sloShowHidden)) != 0;
    options_ = options;
    model_->setShowHidden(options & SloBit(sloShowHidden));
    if (hiddenChanged) ReloadFolder();
}

void TRzShellList::SetViewStyle(int style) {
    // Icon styles are not supported and leave the view unchanged.
    if (style != vsReport && style != vsList) return;
    // Focus is read before the switch so it can move to the new view if the old one had it.
    const bool hadFocus = ActiveView()->hasFocus();
    viewStyle_ = style;
    if (style == vsList) updateListGrid();
    stack_->setCurrentWidget(ActiveView());
    setFocusProxy(ActiveView());
    if (hadFocus) ActiveView()->setFocus();
}

// ---- current folder --------------------------------------------------------

QString TRzShellList::CurrentFolderPath() const {
    return shellns::PathOfId(model_->folderId());
}
ShellId TRzShellList::CurrentFolderId() const {
    return model_->folderId();
}

void TRzShellList::changeFolder(const ShellId& id) {
    // With sloDontChangeFolder, every folder change through here is ignored, including those from
    // SetFolderPath and SetFolderId.
    if (options_ & SloBit(sloDontChangeFolder)) return;
    {
        // The inner scope ends the wait cursor before the watcher moves and the signals go out, so
        // listeners run with the normal cursor.
        WaitCursor wait;
        // The selection is cleared before the model switches folders, so no row index of the old
        // folder stays selected in the new one.
        selection_->clear();
        model_->setFolder(id);
        report_->scrollToTop();
        list_->scrollToTop();
    }
    watchCurrentFolder();
    emit FolderSet();
    emit OnFolderChanged();
}

void TRzShellList::SetFolderPath(const QString& path) {
    changeFolder(shellns::FolderIdForPath(path));
}

void TRzShellList::SetFolderId(const ShellId& id) {
    if (shellns::IsBrowsableFolder(id)) {
        changeFolder(id);
    } else if (shellns::IsFileId(id)) {
        TRzShellListData d;
        if (!shellns::ItemForPath(shellns::PathOfId(id), d))
            changeFolder(shellns::RootId());  // vanished meanwhile
    }
}

void TRzShellList::FolderUp(int levels) {
    if (options_ & SloBit(sloDontChangeFolder)) return;
    ShellId target = model_->folderId();
    // The loop climbs at most levels steps, stopping at the top where ParentId is empty. Example:
    // from /a/b/c, levels 2 targets /a.
    for (int i = 0; i < levels; ++i) {
        const ShellId up = shellns::ParentId(target);
        if (up.isEmpty()) break;
        target = up;
    }
    // A parent removed meanwhile: go on up to the first one that exists.
    while (!target.isEmpty() && !shellns::IsBrowsableFolder(target)) target = shellns::ParentId(target);
    // Nothing happens when no existing ancestor is left or the target is the folder already shown.
    if (target.isEmpty() || target == model_->folderId()) return;
    changeFolder(target);
}

void TRzShellList::ReloadFolder() {
    // Unlike RefillFolder, this leaves the selection alone.
    WaitCursor wait;
    model_->reload();
}

void TRzShellList::RefillFolder() {
    WaitCursor wait;
    selection_->clear();
    model_->refill();
}

void TRzShellList::OpenSelection() {
    const int count = SelCount();
    if (count == 0) return;
    // A single folder that is not broken is browsed into.
    if (count == 1) {
        const TRzShellListData* d = FirstSelectedData();
        if (d && d->has(TRzShellListData::Folder) && !d->has(TRzShellListData::Broken)) {
            SetFolderId(d->id);
            return;
        }
    }
    bool handled = false;
    // Anything else is offered to listeners first. If none sets handled, only the first selected
    // row's path is opened with the desktop's program.
    emit OnDblClickOpen(&handled);
    if (!handled) {
        if (const TRzShellListData* d = FirstSelectedData(); d && !d->path.isEmpty())
            OpenItemsWithDesktop(this, {d->path});
    }
}

// ---- rows and selection ----------------------------------------------------

int TRzShellList::RowCount() const {
    return model_->rowCount();
}

bool TRzShellList::IsRowSelected(int row) const {
    return row >= 0 && row < RowCount() && selection_->isSelected(model_->index(row, 0));
}

int TRzShellList::SelCount() const {
    // With whole rows selected, each range spans columns 0 to 3, so counting only ranges that
    // start at column 0 counts each row once. Example: rows 2–4 and 7 selected give 3 + 1 = 4.
    int n = 0;
    for (const QItemSelectionRange& r : selection_->selection())
        if (r.left() == 0) n += r.height();
    return n;
}

const TRzShellListData* TRzShellList::ItemDataOf(int row) const {
    return model_->item(row);
}

int TRzShellList::FirstSelectedRow() const {
    int best = -1;
    for (const QItemSelectionRange& r : selection_->selection())
        if (r.left() == 0 && (best < 0 || r.top() < best)) best = r.top();
    return best;
}

int TRzShellList::NextSelectedRow(int row) const {
    int best = -1;
    for (const QItemSelectionRange& r : selection_->selection()) {
        // Ranges ending at or before row are skipped. In each remaining range, the first row after
        // row is the larger of its top and row + 1. Example: with ranges 2–4 and 7, row 3 gives 4,
        // row 4 gives 7, and row 7 gives -1.
        if (r.left() != 0 || r.bottom() <= row) continue;
        const int candidate = std::max(r.top(), row + 1);
        if (best < 0 || candidate < best) best = candidate;
    }
    return best;
}

const TRzShellListData* TRzShellList::FirstSelectedData() const {
    return model_->item(FirstSelectedRow());
}

int TRzShellList::RowAt(const QPoint& clientPos) const {
    QAbstractItemView* v = ActiveView();
    // The point comes in this widget's coordinates and is mapped into the visible view's viewport
    // before the hit test.
    const QModelIndex idx = v->indexAt(v->viewport()->mapFrom(this, clientPos));
    return idx.isValid() ? idx.row() : -1;
}

QRect TRzShellList::RowRect(int row) const {
    QAbstractItemView* v = ActiveView();
    const QRect r = v->visualRect(model_->index(row, 0));
    // The rect is mapped from viewport to widget coordinates and keeps its size.
    return QRect(v->viewport()->mapTo(this, r.topLeft()), r.size());
}

int TRzShellList::RowOfCaption(const QString& caption) const {
    for (int r = 0; r < RowCount(); ++r)
        if (model_->item(r)->displayName.compare(caption, Qt::CaseInsensitive) == 0) return r;
    return -1;
}

void TRzShellList::SelectRow(int row, bool add) {
    if (row < 0 || row >= RowCount()) return;
    const QModelIndex idx = model_->index(row, 0);
    // This moves the current index too, so keyboard navigation continues from this row. Rows
    // extends the choice to all columns, and without add the previous selection is cleared.
    selection_->setCurrentIndex(idx,
                                (add ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                                    QItemSelectionModel::Rows);
}

void TRzShellList::SelectAll() {
    if (RowCount() == 0) return;
    // Columns 0 to 3 give the same whole-row ranges as row selection, so SelCount counts each row
    // once.
    selection_->select(QItemSelection(model_->index(0, 0), model_->index(RowCount() - 1, 3)),
                       QItemSelectionModel::ClearAndSelect);
}

void TRzShellList::ClearSelection() {
    selection_->clear();
}

QString TRzShellList::ColumnCaption(int column) const {
    // The global qualifier calls the free function rather than this member, which would call
    // itself.
    return ::ColumnCaption(column);
}

QIcon TRzShellList::ItemIcon(int row) const {
    const TRzShellListData* d = model_->item(row);
    return d ? IconForItem(*d) : QIcon();
}

QStringList TRzShellList::SelectedItemPaths() const {
    QStringList out;
    // Selected rows are walked in ascending order through FirstSelectedRow and NextSelectedRow,
    // skipping rows without a path.
    for (int r = FirstSelectedRow(); r >= 0; r = NextSelectedRow(r))
        if (const TRzShellListData* d = model_->item(r); d && !d->path.isEmpty()) out.append(d->path);
    return out;
}

// ---- keyboard and mouse ----------------------------------------------------

bool TRzShellList::handleKey(QKeyEvent* e) {
    // Returning false hands the key on to the view's own handling.
    if (!(options_ & SloBit(sloDefaultKeyHandling))) return false;
    // Only Shift, Ctrl and Alt count, so keypad or other modifier bits do not stop a match.
    const Qt::KeyboardModifiers mods =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = e->key();
    // Items of folders without a path (the namespace root lists the home
    // folder and "/") are never deleted, cut or pasted into.
    const bool realFolder = shellns::IsBrowsableFolder(CurrentFolderId()) && !CurrentFolderPath().isEmpty();
    if (mods == Qt::ControlModifier) {
        switch (key) {
            case Qt::Key_A: SelectAll(); return true;
            // Copying works in any folder. Cut and paste need a real folder, but the key is
            // consumed either way so the view does nothing with it.
            case Qt::Key_C: CopyItemsToClipboard(SelectedItemPaths(), false); return true;
            case Qt::Key_X:
                if (realFolder) CopyItemsToClipboard(SelectedItemPaths(), true);
                return true;
            case Qt::Key_V:
                if (realFolder) {
                    PasteFromClipboard(this, CurrentFolderPath());
                    // The folder is reloaded so pasted items appear without waiting for the
                    // watcher.
                    ReloadFolder();
                }
                return true;
            default: return false;
        }
    }
    if (key == Qt::Key_Delete && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
        const QStringList paths = SelectedItemPaths();
        if (realFolder && !paths.isEmpty()) {
            // Shift+Delete passes true to DeleteItems and plain Delete passes false. The key is
            // consumed even when nothing is deleted.
            DeleteItems(this, paths, mods == Qt::ShiftModifier);
            ReloadFolder();
        }
        return true;
    }
    // Other modified keys, such as Alt+Backspace, go to the view.
    if (mods != Qt::NoModifier) return false;
    switch (key) {
        case Qt::Key_F5: RefillFolder(); return true;
        case Qt::Key_Backspace: FolderUp(1); return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: OpenSelection(); return true;
        default: return false;
    }
}

bool TRzShellList::eventFilter(QObject* watched, QEvent* event) {
    const bool isView = watched == report_ || watched == list_;
    const bool isViewport = watched == report_->viewport() || watched == list_->viewport();
    // Accepting ShortcutOverride makes Qt deliver these keys to the view as key presses instead of
    // firing a window shortcut. Returning false lets that delivery go on to handleKey.
    if (isView && event->type() == QEvent::ShortcutOverride) {
        // Our keys belong to the list even when a window shortcut uses them.
        auto* k = static_cast<QKeyEvent*>(event);
        const int key = k->key();
        if (key == Qt::Key_Delete || key == Qt::Key_F5 || key == Qt::Key_Backspace || key == Qt::Key_Return ||
            key == Qt::Key_Enter ||
            (k->modifiers() & Qt::ControlModifier &&
             (key == Qt::Key_A || key == Qt::Key_C || key == Qt::Key_X || key == Qt::Key_V))) {
            event->accept();
            return false;
        }
    }
    // handleKey's result decides whether the view still gets the key.
    if (isView && event->type() == QEvent::KeyPress) return handleKey(static_cast<QKeyEvent*>(event));
    if (isViewport && event->type() == QEvent::MouseButtonPress) {
        auto* m = static_cast<QMouseEvent*>(event);
        // The position is converted from viewport to widget coordinates, as OnMouseDown and RowAt
        // expect.
        const QPoint pos = static_cast<QWidget*>(watched)->mapTo(this, m->position().toPoint());
        if (m->button() == Qt::RightButton) {
            // Like the desktop's file managers: a right press on an unselected
            // row selects it alone; on a selected row the selection stays.
            ActiveView()->setFocus(Qt::MouseFocusReason);
            const int row = RowAt(pos);
            if (row >= 0 && !IsRowSelected(row)) SelectRow(row);
            emit OnMouseDown(m->button(), m->modifiers(), pos);
            // The right press is consumed so the view cannot change the selection itself.
            return true;
        }
        emit OnMouseDown(m->button(), m->modifiers(), pos);
        // Other buttons are reported and then passed on, so listeners hear the press before the
        // view's own selection handling.
        return false;
    }
    if (isViewport && event->type() == QEvent::MouseButtonDblClick) {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::LeftButton) {
            const QPoint pos = static_cast<QWidget*>(watched)->mapTo(this, m->position().toPoint());
            // A double-click on a row opens the selection that the press already set; on empty
            // space nothing opens. Either way the view never sees the double-click.
            if (RowAt(pos) >= 0) OpenSelection();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
