/*
 * Builds the find-text tool window and runs its searches. Typed text (after the pause), Enter, the
 * button or either option toggle calls Search, which collects every text item of the view's
 * resolved drawing that matches, keeps them in hits_ and lists at most kMaxListed of them in hits_
 * order. Choosing a row calls ShowHit, which zooms the view around that hit's box and lets an
 * overlay on the view paint a frame there. searched_ ties the hits to the drawing they came from,
 * so a row is only shown while the view still resolves to that drawing.
 */
#include "FindTextDialog.h"

#include "DWGVIEWXLib_TLB.h"
#include "ViewOverlay.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "cad/render/Primitives.h"

namespace {
// The view around a hit: the text takes about a third of its width.
constexpr double kHitContext = 3.0;
}  // namespace

TFindTextDialog::TFindTextDialog(TDwgViewX* view, QWidget* parent) : QDialog(parent), view_(view) {
    setObjectName(QStringLiteral("FindTextDialog"));
    setWindowTitle(QStringLiteral("查找文字"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(360, 420);

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("查找内容:"), this));
    EditFind = new QLineEdit(this);
    EditFind->setObjectName(QStringLiteral("EditFind"));
    EditFind->setPlaceholderText(QStringLiteral("输入图中的文字"));
    EditFind->setClearButtonEnabled(true);
    row->addWidget(EditFind, 1);
    BtnFind = new QPushButton(QStringLiteral("查找(&F)"), this);
    BtnFind->setDefault(true);
    row->addWidget(BtnFind);
    layout->addLayout(row);

    auto* options = new QHBoxLayout;
    CheckCase = new QCheckBox(QStringLiteral("区分大小写(&C)"), this);
    CheckWholeWord = new QCheckBox(QStringLiteral("全字匹配(&W)"), this);
    options->addWidget(CheckCase);
    options->addWidget(CheckWholeWord);
    options->addStretch(1);
    layout->addLayout(options);

    ListHits = new QTreeWidget(this);
    ListHits->setObjectName(QStringLiteral("ListHits"));
    ListHits->setRootIsDecorated(false);
    ListHits->setUniformRowHeights(true);
    ListHits->setHeaderLabels({QStringLiteral("文字"), QStringLiteral("图层")});
    ListHits->header()->setStretchLastSection(false);
    ListHits->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListHits->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    layout->addWidget(ListHits, 1);
    LabelCount = new QLabel(this);
    LabelCount->setObjectName(QStringLiteral("LabelCount"));
    layout->addWidget(LabelCount);

    // Runs on every repaint of the overlay: the hit's corners (minX, maxY) and (maxX, minY) go to
    // screen, and normalized() gives a valid rectangle whichever way the screen axes point. The
    // rectangle grows by 4 px on each side so the frame sits just outside the text.
    mark_ = new TViewOverlay(view, [this](QPainter& p, const cad::render::ViewTransform& v) {
        if (!marked_) return;
        const cad::render::Vec2 a = v.worldToScreen({marked_->minX, marked_->maxY});
        const cad::render::Vec2 b = v.worldToScreen({marked_->maxX, marked_->minY});
        const QRectF r = QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized().adjusted(-4, -4, 4, 4);
        // A light tint of the overlay's accent (alpha 50 of 255), then a 2 px outline in the full
        // accent.
        QColor fill = mark_->accent();
        fill.setAlpha(50);
        p.fillRect(r, fill);
        p.setPen(QPen(mark_->accent(), 2));
        p.drawRect(r);
    });
    // Stays hidden until ShowHit has a box to frame.
    mark_->hide();

    // Typing searches after a short pause, so a long drawing is not searched per key.
    typing_ = new QTimer(this);
    typing_->setSingleShot(true);
    typing_->setInterval(250);
    connect(typing_, &QTimer::timeout, this, &TFindTextDialog::Search);
    // Each edit restarts the single-shot timer, so Search runs once, 250 ms after the last
    // keystroke; qOverload picks the no-argument start(), which keeps the set interval.
    connect(EditFind, &QLineEdit::textChanged, typing_, qOverload<>(&QTimer::start));
    connect(EditFind, &QLineEdit::returnPressed, this, &TFindTextDialog::Search);
    connect(BtnFind, &QPushButton::clicked, this, &TFindTextDialog::Search);
    connect(CheckCase, &QCheckBox::toggled, this, &TFindTextDialog::Search);
    connect(CheckWholeWord, &QCheckBox::toggled, this, &TFindTextDialog::Search);
    // A null item (the list was cleared) is skipped; the row index is also the index into hits_,
    // because rows are added in hits_ order.
    connect(ListHits, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item) ShowHit(ListHits->indexOfTopLevelItem(item));
    });
}

TFindTextDialog::~TFindTextDialog() {
    // The overlay is a child of the view, not of this dialog, and its painter captures this, so
    // the dialog deletes it itself; once the view has already destroyed it, the QPointer is null
    // and nothing is deleted.
    delete mark_.data();  // it paints through this dialog
}

// Drops the frame along with the hits, so no box from an old search stays on the view.
void TFindTextDialog::clearHits() {
    hits_.clear();
    ListHits->clear();
    marked_.reset();
    if (mark_) mark_->hide();
}

void TFindTextDialog::DrawingChanged() {
    clearHits();
    // With the hits gone there is nothing to tie to a drawing; a rerun only happens when the
    // dialog is open and has text.
    searched_ = nullptr;
    LabelCount->clear();
    if (isVisible() && !EditFind->text().isEmpty()) Search();
}

void TFindTextDialog::Search() {
    // Stops a pending timeout so a direct call is not followed by a second, identical search.
    typing_->stop();
    clearHits();
    const TextQuery query{EditFind->text(), CheckCase->isChecked(), CheckWholeWord->isChecked()};
    const auto drawing = view_->resolvedDrawing();
    // Recorded even for an empty query or no drawing, so searched_ always names the drawing of the
    // latest search.
    searched_ = drawing.get();
    if (query.text.isEmpty()) {
        LabelCount->clear();
        return;
    }
    if (!drawing) {
        LabelCount->setText(QStringLiteral("没有可查找的图纸"));
        return;
    }
    // Each gathered item is moved into hits_ only if TextMatches accepts its text under the case
    // and whole-word flags.
    for (cad::render::TextItem& item : cad::render::gatherTexts(*drawing))
        if (TextMatches(QString::fromStdString(item.text), query)) hits_.push_back(std::move(item));
    // For example 7000 matches give 5000 rows, and the label below reports both numbers.
    const int listed = std::min<int>(int(hits_.size()), kMaxListed);
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < listed; ++i) {
        const cad::render::TextItem& h = hits_[std::size_t(i)];
        // A layer index outside the drawing's layer table leaves the layer column empty.
        const QString layer = h.layer < drawing->layers.size()
                                  ? QString::fromStdString(drawing->layers[h.layer].name)
                                  : QString();
        auto* row = new QTreeWidgetItem({QString::fromStdString(h.text), layer});
        row->setToolTip(0, row->text(0));
        rows.append(row);
    }
    ListHits->addTopLevelItems(rows);
    if (hits_.empty())
        LabelCount->setText(QStringLiteral("没有找到“%1”").arg(query.text));
    else if (int(hits_.size()) > listed)
        LabelCount->setText(QStringLiteral("找到 %1 处，只列出前 %2 处").arg(hits_.size()).arg(listed));
    else
        LabelCount->setText(QStringLiteral("找到 %1 处").arg(hits_.size()));
}

void TFindTextDialog::ShowHit(int row) {
    // Does nothing for a row outside hits_, or when the view now resolves to another drawing,
    // since the boxes would belong to the old one.
    if (row < 0 || row >= int(hits_.size()) || view_->resolvedDrawing().get() != searched_) return;
    const cad::render::Box2 box = hits_[std::size_t(row)].box;
    if (!mark_) return;
    marked_ = box;
    const cad::render::Vec2 c = box.centre();
    // The square view is kHitContext times the box's longer side. For example a box 10 wide and 2
    // high gives half = 10 * 3 / 2 = 15, a 30 by 30 square around the centre.
    const double half = std::max(box.width(), box.height()) * kHitContext / 2;
    view_->showWorldBox(cad::render::Box2::of({c.x - half, c.y - half}, {c.x + half, c.y + half}), 0.03);
    // The overlay is raised above the view's other children, and update() repaints it with the new
    // marked_.
    mark_->show();
    mark_->raise();
    mark_->update();
}

void TFindTextDialog::hideEvent(QHideEvent* e) {
    // Closing the dialog takes the frame off the view; the listed hits stay for when it opens
    // again.
    marked_.reset();
    if (mark_) mark_->hide();
    QDialog::hideEvent(e);
}
