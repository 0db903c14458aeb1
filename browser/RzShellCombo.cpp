/*
 * Keeps a folder combo in step with a linked TRzShellList and lets the user steer that list from
 * it. rebuild runs from SetShellList and on each FolderSet of the list, and refills the entries:
 * the namespace root at level 0, the root's entries at level 1, and the current folder's ancestor
 * chain, each entry storing its id and level in item-data roles that IndentDelegate reads to
 * indent it. Choosing an entry reaches entryChosen, which hands the id to the list. Enter in the
 * text box is caught by eventFilter and goes to GoToTypedPath. The filling_ flag marks a rebuild
 * in progress so entryChosen ignores it.
 */
#include "RzShellCombo.h"

#include "BrowserIcons.h"
#include "FileClipboard.h"
#include "FolderModel.h"
#include "RzShellList.h"
#include "ShellNamespace.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyledItemDelegate>

namespace {

// Item-data roles holding each entry's ShellId and its depth. rebuild's add writes both, and
// EntryId, EntryLevel and the delegate read them back.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kLevelRole = Qt::UserRole + 2;
constexpr int kIndentPx = 12;

// Shifts each entry of the drop-down by its level.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o = option;
        // The text rect moves right by level times kIndentPx, so an entry at level 3 starts 36 px
        // further in. sizeHint widens by the same amount so the text is not cut.
        o.rect.adjust(index.data(kLevelRole).toInt() * kIndentPx, 0, 0, 0);
        QStyledItemDelegate::paint(p, o, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.rwidth() += index.data(kLevelRole).toInt() * kIndentPx;
        return s;
    }
};

}  // namespace

TRzShellCombo::TRzShellCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // Typed text never becomes a new entry and is not completed against entry names; the box only
    // navigates.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(20);
    setItemDelegate(new IndentDelegate(this));
    connect(this, &QComboBox::activated, this, &TRzShellCombo::entryChosen);
    // The filter sees the text box's key presses first, so Enter can be taken before QComboBox
    // acts on it.
    lineEdit()->installEventFilter(this);
    // Leaving the box without Enter puts the current folder back.
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // Only on focus loss is the typed text replaced by the current folder's path, dropping an
        // unconfirmed edit.
        if (!lineEdit()->hasFocus()) showCurrentPath();
    });
}

void TRzShellCombo::showCurrentPath() {
    // With no entries there is nothing to show.
    if (currentIndex() < 0) return;
    const QString path = SelectedFolderPath();
    // A folder without a file-system path, such as the namespace root, shows its entry caption
    // instead. The cursor goes to the start so a long path shows its beginning.
    lineEdit()->setText(path.isEmpty() ? itemText(currentIndex()) : path);
    lineEdit()->setCursorPosition(0);
}

bool TRzShellCombo::eventFilter(QObject* watched, QEvent* e) {
    // Enter in the text box is taken here, before the combo looks for an
    // entry of that name.
    if (watched == lineEdit() && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            GoToTypedPath(lineEdit()->text());
            // The key is consumed, so neither the combo nor the text box handles it further.
            return true;
        }
    }
    return QComboBox::eventFilter(watched, e);
}

bool TRzShellCombo::GoToTypedPath(const QString& typed) {
    // Without a linked list there is nowhere to go.
    if (!list_) return false;
    QString path = typed.trimmed();
    if (path.isEmpty()) {
        showCurrentPath();
        return false;
    }
    if (path.startsWith(QLatin1String("file://")))
        path = FileClipboard::UriToPath(path.toUtf8());
    else if (path == u"~" || path.startsWith(QLatin1String("~/")))
        path = shellns::HomeDir() + path.mid(1);
    // A path with a typo stays in the box to be corrected.
    TRzShellListData item;
    if (path.isEmpty() || !path.startsWith(u'/') || !shellns::ItemForPath(path, item)) {
        QMessageBox::warning(this, QStringLiteral("警告"),
                             u'"' + typed.trimmed() + QStringLiteral("\"\r\n路径不存在！"));
        // Focus goes back to the box with the typed text still in it.
        lineEdit()->setFocus();
        return false;
    }
    // The folder shown already is not read again, so a chosen row stays chosen.
    const QString norm = shellns::NormalizePath(path);
    const bool folder = item.has(TRzShellListData::Folder);
    // For a file the target is its parent path. Example: "/home/u/a.dwg" has its last slash at 7,
    // giving "/home/u". For "/a.dwg" the slash is at 0, and max with 1 keeps "/".
    const QString target = folder ? norm : norm.left(std::max<qsizetype>(1, norm.lastIndexOf(u'/')));
    if (target != list_->CurrentFolderPath()) list_->SetFolderPath(target);
    showCurrentPath();
    // For a folder the job ends here; for a file its row is looked for in the refreshed list.
    if (folder) return true;
    // The first row whose path equals the normalized path is selected and scrolled into view. If
    // none matches, no row is chosen but FileEntered is still emitted.
    for (int row = 0; row < list_->RowCount(); ++row) {
        if (const TRzShellListData* d = list_->ItemDataOf(row); d && d->path == norm) {
            list_->SelectRow(row);
            list_->ActiveView()->scrollTo(list_->Model()->index(row, 0));
            break;
        }
    }
    emit FileEntered(norm);
    return true;
}

void TRzShellCombo::SetShellList(TRzShellList* list) {
    // Every connection from the old list to this combo is dropped, so its FolderSet no longer
    // rebuilds this box.
    if (list_) disconnect(list_, nullptr, this, nullptr);
    list_ = list;
    if (list_) connect(list_, &TRzShellList::FolderSet, this, &TRzShellCombo::rebuild);
    rebuild();
}

ShellId TRzShellCombo::EntryId(int index) const {
    return itemData(index, kIdRole).toByteArray();
}
int TRzShellCombo::EntryLevel(int index) const {
    return itemData(index, kLevelRole).toInt();
}

QString TRzShellCombo::SelectedFolderPath() const {
    return currentIndex() < 0 ? QString() : shellns::PathOfId(EntryId(currentIndex()));
}

void TRzShellCombo::rebuild() {
    filling_ = true;
    clear();
    // Without a list the box shows the root as current.
    const ShellId current = list_ ? list_->CurrentFolderId() : shellns::RootId();
    const std::vector<ShellId> chain = shellns::AncestorChain(current);
    int currentIndex = 0;
    auto add = [&](const ShellId& id, const QString& caption, const QIcon& icon, int level) {
        addItem(icon, caption);
        setItemData(count() - 1, id, kIdRole);
        setItemData(count() - 1, level, kLevelRole);
        // currentIndex follows the last entry added with the current id.
        if (id == current) currentIndex = count() - 1;
    };
    TRzShellListData rootData;
    rootData.id = shellns::RootId();
    rootData.flags = TRzShellListData::Folder;
    add(shellns::RootId(), shellns::FolderDisplayName(shellns::RootId()), FallbackFolderIcon(), 0);
    const auto rootItems = shellns::ListFolder(shellns::RootId(), {});
    // chain[i] is added at level i, so chain[1] is matched against the root's level-1 entries. A
    // chain of one or no ids needs no extra entries.
    bool chainShown = chain.size() <= 1;
    for (const TRzShellListData& d : rootItems) {
        add(d.id, d.displayName, IconForItem(d), 1);
        if (!chainShown && chain.size() > 1 && chain[1] == d.id) {
            // The rest of the chain goes right under its matching root entry. Example: a chain of
            // four whose chain[1] is a root entry adds chain[2] and chain[3] below it at levels 2
            // and 3.
            for (size_t i = 2; i < chain.size(); ++i) {
                TRzShellListData f;
                f.id = chain[i];
                f.flags = TRzShellListData::Folder | TRzShellListData::FileSystem;
                add(chain[i], shellns::FolderDisplayName(chain[i]), IconForItem(f), int(i));
            }
            chainShown = true;
        }
    }
    if (!chainShown) {
        // An ancestor that is no entry of the root (a folder reached by path).
        for (size_t i = 1; i < chain.size(); ++i) {
            TRzShellListData f;
            f.id = chain[i];
            f.flags = TRzShellListData::Folder | TRzShellListData::FileSystem;
            add(chain[i], shellns::FolderDisplayName(chain[i]), IconForItem(f), int(i));
        }
    }
    // The deepest entry with the current id is the one in the chain.
    for (int i = count() - 1; i >= 0; --i)
        if (EntryId(i) == current) {
            currentIndex = i;
            break;
        }
    setCurrentIndex(currentIndex);
    showCurrentPath();
    filling_ = false;
}

void TRzShellCombo::entryChosen(int index) {
    // A choice is ignored while rebuild fills the box, when no list is linked, or when there is no
    // entry.
    if (filling_ || !list_ || index < 0) return;
    const ShellId id = EntryId(index);
    // Choosing the folder already shown only restores the text. Otherwise the list changes folder,
    // and its FolderSet triggers rebuild.
    if (id == list_->CurrentFolderId()) {
        showCurrentPath();
        return;
    }
    list_->SetFolderId(id);
}
