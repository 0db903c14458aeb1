/*
 * Presents the listing of one shell folder as a flat four-column table model for Qt views.
 * setFolder and refill rebuild all rows from shellns::ListFolder in one model reset. reload lists
 * the folder again, removes only the rows whose ids were not seen and inserts the rows it gets
 * back in sorted position, so views are not reset. Every ordering goes through lessThan, which
 * puts folders first, then applies the current sort column and order, with name and id as
 * tie-breaks. The mask filter is passed to the listing only when shellns::IsFileId accepts the
 * folder.
 */
#include "FolderModel.h"

#include "BrowserIcons.h"
#include "ShellNamespace.h"

#include <QSet>
#include <algorithm>

namespace {

// Natural, case-insensitive order: "plan2" before "plan10".
int compareNames(const QString& a, const QString& b) {
    // Walks both strings in step. Runs of digits compare as numbers: leading zeros are skipped,
    // the run with more significant digits is larger, and equal lengths compare digit by digit.
    // Other characters compare case-folded. Example: for "plan2" against "plan10", "plan" matches,
    // then the runs "2" and "10" have lengths 1 and 2, so the result is -1.
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    const QChar* ea = pa + a.size();
    const QChar* eb = pb + b.size();
    while (pa < ea && pb < eb) {
        const char16_t ua = pa->unicode();
        const char16_t ub = pb->unicode();
        // ASCII fast path: when both characters are ASCII and not both digits, A–Z are lowered by
        // adding 32 and compared directly, which skips Unicode case folding.
        if (ua < 128 && ub < 128) {
            const bool da = ua >= '0' && ua <= '9';
            const bool db = ub >= '0' && ub <= '9';
            if (!(da && db)) {
                const char16_t la = (ua >= 'A' && ua <= 'Z') ? ua + 32 : ua;
                const char16_t lb = (ub >= 'A' && ub <= 'Z') ? ub + 32 : ub;
                if (la != lb) return la < lb ? -1 : 1;
                ++pa;
                ++pb;
                continue;
            }
        }
        // QChar::isDigit also accepts non-ASCII digits. "007" and "7" both have one significant
        // digit and compare equal here, so "a007" and "a7" are ordered only by the
        // QString::compare tie-break at the end.
        if (pa->isDigit() && pb->isDigit()) {
            const QChar* sa = pa;
            const QChar* sb = pb;
            while (sa < ea && *sa == u'0') ++sa;
            while (sb < eb && *sb == u'0') ++sb;
            const QChar* da = sa;
            const QChar* db = sb;
            while (da < ea && da->isDigit()) ++da;
            while (db < eb && db->isDigit()) ++db;
            // For example, "12" has two significant digits and "9" has one, so "12" sorts after
            // "9".
            if ((da - sa) != (db - sb)) return (da - sa) < (db - sb) ? -1 : 1;
            for (; sa < da; ++sa, ++sb)
                if (*sa != *sb) return sa->unicode() < sb->unicode() ? -1 : 1;
            pa = da;
            pb = db;
            continue;
        }
        const char16_t ca = pa->toCaseFolded().unicode();
        const char16_t cb = pb->toCaseFolded().unicode();
        if (ca != cb) return ca < cb ? -1 : 1;
        ++pa;
        ++pb;
    }
    // One name is a prefix of the other in this ordering, and the longer one sorts after, so
    // "plan" comes before "plan2".
    if (pa < ea) return 1;
    if (pb < eb) return -1;
    return QString::compare(a, b);  // a stable tie-break for names differing in case only
}

}  // namespace

// There are no rows until setFolder or refill lists the root or another folder.
FolderModel::FolderModel(QObject* parent) : QAbstractTableModel(parent), folder_(shellns::RootId()) {}

void FolderModel::setFilterText(const QString& text) {
    filterText_ = text;
    masks_ = FileMaskList(text);
}

// The file masks are used only when they are active and the current folder passes
// shellns::IsFileId.
bool FolderModel::filterApplies() const {
    return masks_.isActive() && shellns::IsFileId(folder_);
}

void FolderModel::setFolder(const ShellId& id) {
    folder_ = id;
    refill();
}

// Replaces every row in a single reset, sorted by the current column and order. Use it when no row
// can be kept, such as a change of folder.
void FolderModel::refill() {
    beginResetModel();
    shellns::ListOptions o;
    o.showHidden = showHidden_;
    o.filter = filterApplies() ? &masks_ : nullptr;
    rows_ = shellns::ListFolder(folder_, o);
    sortItems(rows_);
    endResetModel();
}

// Updates in place. ListFolder is given the ids already shown in known and records every id it
// meets in seen; rows whose ids are missing from seen are removed, and the returned rows are
// inserted as new ones.
void FolderModel::reload() {
    // With no rows there is nothing to keep, so the plain reset is used.
    if (rows_.empty()) {
        refill();
        return;
    }
    QSet<ShellId> known;
    known.reserve(qsizetype(rows_.size()));
    for (const auto& d : rows_) known.insert(d.id);
    std::vector<ShellId> seen;
    seen.reserve(rows_.size() + 16);
    shellns::ListOptions o;
    o.showHidden = showHidden_;
    o.filter = filterApplies() ? &masks_ : nullptr;
    o.known = &known;
    o.seenIds = &seen;
    std::vector<TRzShellListData> fresh = shellns::ListFolder(folder_, o);

    QSet<ShellId> present(seen.begin(), seen.end());
    // Remove vanished rows in contiguous runs, from the end so rows stay valid.
    int row = int(rows_.size()) - 1;
    // Example with six rows where rows 2, 3 and 5 vanished: row 5 is removed alone, row 4 is kept,
    // then first walks down from 3 to 2, and rows 2–3 go in one removal.
    while (row >= 0) {
        if (present.contains(rows_[size_t(row)].id)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !present.contains(rows_[size_t(first - 1)].id)) --first;
        beginRemoveRows({}, first, row);
        rows_.erase(rows_.begin() + first, rows_.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    if (fresh.empty()) return;
    sortItems(fresh);
    // More than 64 new rows are appended in one insert, and then the whole model is re-sorted
    // through sort, which emits a layout change. Smaller batches are inserted one by one.
    if (fresh.size() > 64) {
        const int at = int(rows_.size());
        beginInsertRows({}, at, at + int(fresh.size()) - 1);
        std::move(fresh.begin(), fresh.end(), std::back_inserter(rows_));
        endInsertRows();
        sort(sortColumn_, sortOrder_);
        return;
    }
    for (auto& d : fresh) {
        // upper_bound needs rows_ sorted by the same lessThan. refill and sort establish that
        // order, and the removals above keep it.
        const auto pos = std::upper_bound(
            rows_.begin(), rows_.end(), d,
            [this](const TRzShellListData& a, const TRzShellListData& b) { return lessThan(a, b); });
        const int at = int(pos - rows_.begin());
        beginInsertRows({}, at, at);
        rows_.insert(pos, std::move(d));
        endInsertRows();
    }
}

// Folders come before files in both directions, because that test returns before sortOrder_ is
// applied. The stat data is loaded only for the size column (1) and the date column (3). Column 2
// compares the type comments, and column 0 falls straight through to the name. Name, then id,
// break ties. Equal keys give false in either order, so the ordering stays strict.
bool FolderModel::lessThan(const TRzShellListData& a, const TRzShellListData& b) const {
    const bool fa = a.has(TRzShellListData::Folder);
    const bool fb = b.has(TRzShellListData::Folder);
    if (fa != fb) return fa;  // folders first in either order
    int c = 0;
    if (sortColumn_ == 1 || sortColumn_ == 3) {
        a.ensureStat();
        b.ensureStat();
    }
    switch (sortColumn_) {
        case 1: c = a.size < b.size ? -1 : (a.size > b.size ? 1 : 0); break;
        case 2: c = compareNames(ItemFileType(a).comment, ItemFileType(b).comment); break;
        case 3: c = a.mtimeMs < b.mtimeMs ? -1 : (a.mtimeMs > b.mtimeMs ? 1 : 0); break;
        default: break;
    }
    if (c == 0) c = compareNames(a.displayName, b.displayName);
    if (c == 0) c = a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
    return sortOrder_ == Qt::DescendingOrder ? c > 0 : c < 0;
}

void FolderModel::sortItems(std::vector<TRzShellListData>& items) const {
    std::sort(items.begin(), items.end(),
              [this](const TRzShellListData& a, const TRzShellListData& b) { return lessThan(a, b); });
}

// Columns outside 0–3 are ignored. Persistent indexes are kept by id: their ids are recorded
// before the sort, and each one is looked up again afterwards. An id that can no longer be found
// gets an invalid index.
void FolderModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column > 3) return;
    sortColumn_ = column;
    sortOrder_ = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<ShellId> ids;
    ids.reserve(size_t(before.size()));
    for (const QModelIndex& i : before)
        ids.push_back(i.isValid() && i.row() < int(rows_.size()) ? rows_[size_t(i.row())].id : ShellId());
    sortItems(rows_);
    QHash<ShellId, int> rowOf;
    // The id-to-row table is built only when some persistent index needs remapping.
    if (!before.isEmpty()) {
        rowOf.reserve(qsizetype(rows_.size()));
        for (int r = 0; r < int(rows_.size()); ++r) rowOf.insert(rows_[size_t(r)].id, r);
    }
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const auto it = rowOf.constFind(ids[size_t(i)]);
        after.append(it == rowOf.constEnd() ? QModelIndex() : index(*it, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Returns nullptr for any row outside the table, including -1 from an invalid index. data relies
// on this.
const TRzShellListData* FolderModel::item(int row) const {
    return row >= 0 && row < int(rows_.size()) ? &rows_[size_t(row)] : nullptr;
}

// A linear search that returns -1 when the id is not listed.
int FolderModel::rowOfId(const ShellId& id) const {
    for (int r = 0; r < int(rows_.size()); ++r)
        if (rows_[size_t(r)].id == id) return r;
    return -1;
}

// The table is flat, so a valid parent has no rows or columns.
int FolderModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int FolderModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant FolderModel::data(const QModelIndex& index, int role) const {
    const TRzShellListData* d = item(index.row());
    if (!d) return {};
    switch (role) {
        // Column 0 shows the name and the icon, columns 1–3 take their text from ItemDetailText,
        // and only column 1 (size) is right-aligned.
        case Qt::DisplayRole: return index.column() == 0 ? d->displayName : ItemDetailText(d, index.column());
        case Qt::DecorationRole: return index.column() == 0 ? QVariant(IconForItem(*d)) : QVariant();
        case Qt::TextAlignmentRole:
            return index.column() == 1 ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
        default: return {};
    }
}

QVariant FolderModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::DisplayRole) return ColumnCaption(section);
    return {};
}

Qt::ItemFlags FolderModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}
