/*
 * Builds a read-only dialog that lists what one drawing load reported. It shows a heading with the
 * file's name and the summary, then a two-column tree with one top-level group for each non-empty
 * list in cad::Diagnostics. An empty Diagnostics leaves the tree with no rows. list() gives
 * callers the tree, and the Close button ends the dialog through reject.
 */
#include "DiagnosticsDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Converts a std::string to a QString, reading its bytes as UTF-8.
QString fromStd(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

DiagnosticsDialog::DiagnosticsDialog(const cad::Diagnostics& d, const QString& path, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("DiagnosticsDialog"));
    setWindowTitle(QStringLiteral("打开图形时的提示"));
    auto* layout = new QVBoxLayout(this);
    // When the summary is empty, the heading shows only the file name and drops the separator as
    // well. Only the name part of `path` is shown, never its folders.
    const QString summary = fromStd(d.summary());
    auto* head = new QLabel(QFileInfo(path).fileName() +
                            (summary.isEmpty() ? QString() : QStringLiteral("：") + summary));
    head->setWordWrap(true);
    layout->addWidget(head);

    list_ = new QTreeWidget;
    list_->setObjectName(QStringLiteral("DiagnosticsList"));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("内容"), QStringLiteral("数量")});
    list_->setRootIsDecorated(true);
    // Each group row spans both columns, so its title gets the full width and its count cell stays
    // empty.
    auto group = [&](const QString& title) {
        auto* item = new QTreeWidgetItem(list_, {title});
        item->setFirstColumnSpanned(true);
        item->setExpanded(true);
        return item;
    };
    if (!d.warnings().empty()) {
        QTreeWidgetItem* g = group(QStringLiteral("警告"));
        for (const cad::Warning& w : d.warnings())
            new QTreeWidgetItem(g, {fromStd(w.message), QString::number(w.count)});
        g->setExpanded(true);
    }
    if (!d.notDrawnCounts().empty()) {
        QTreeWidgetItem* g = group(QStringLiteral("未显示的对象类型"));
        // Each entry pairs an entity type with the number of objects of that type left undrawn.
        for (const auto& [type, n] : d.notDrawnCounts())
            new QTreeWidgetItem(g, {fromStd(type), QString::number(n)});
        g->setExpanded(true);
    }
    if (!d.fonts().empty()) {
        QTreeWidgetItem* g = group(QStringLiteral("字体"));
        // Font rows put the style, the wanted font and the font used together in the first column
        // and leave the count column empty.
        for (const cad::FontUse& f : d.fonts())
            new QTreeWidgetItem(g, {fromStd(f.style) + QStringLiteral("：") + fromStd(f.wanted) +
                                    QStringLiteral(" → ") + fromStd(f.used)});
        g->setExpanded(true);
    }
    if (!d.objectProblems().empty()) {
        // Handles in hexadecimal, as CAD programs list them.
        QTreeWidgetItem* g = group(QStringLiteral("损坏的对象（句柄）"));
        // An empty type shows as "?". The handle is written in upper-case hexadecimal, so a handle
        // of 255 shows as "FF".
        for (const cad::ObjectProblem& p : d.objectProblems())
            new QTreeWidgetItem(
                g, {(p.type.empty() ? QStringLiteral("?") : fromStd(p.type)) + QStringLiteral("  ") +
                    QString::number(qulonglong(p.handle), 16).toUpper() + QStringLiteral("  ") +
                    fromStd(p.why)});
        // Unlike the other groups, this one starts folded.
        g->setExpanded(false);
    }
    // Column 0 takes the spare width and column 1 fits its counts. Without
    // setStretchLastSection(false), the count column would also stretch.
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    list_->header()->setStretchLastSection(false);
    layout->addWidget(list_, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(460, 320);
}
