/*
 * Builds the print form, keeps a preview image in step with the choices, and reads the widgets
 * back as a PrintChoice. Each combo box keeps its meaning in item data: the destination holds the
 * printer name (empty for the PDF entry), the paper holds a QPageSize id or -1 for the paper
 * passed in, and the scale holds 0 for fit, N for 1:N or -1 for custom. Signal connections run
 * updateEnabled and then updatePreview after a change. updatePreview renders the page through
 * pageRequestFor and drawPage at the preview's resolution. unitMm_ converts between 1:N and
 * drawing units per millimetre in both directions.
 */
#include "PrintDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

using cad::render::PrintArea;

namespace {

// Drawing units per millimetre of paper at each offered 1:N, in real size.
const int kScales[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
constexpr int kFit = 0;  // scale box data: 0 fit, N for 1:N, -1 custom
constexpr int kCustom = -1;

// The preview label has this fixed size; updatePreview fits the page inside it, less 12 pixels
// each way.
constexpr QSize kPreviewBox(360, 360);

}  // namespace

// unitMm_ is set in the initialiser list because the scale matching and updateEnabled below need
// it before any widget exists.
TPrintDialog::TPrintDialog(const cad::render::ResolvedLayouts& layouts, int tab, const cad::Header& header,
                           const PrintChoice& initial, const cad::render::Box2& screenView,
                           const QString& pdfFile, QWidget* parent)
    : QDialog(parent),
      layouts_(layouts),
      tab_(tab),
      header_(header),
      screenView_(screenView),
      unitMm_(millimetresPerTabUnit(layouts, tab, header)),
      ownPaper_(initial.paper) {
    setWindowTitle(QStringLiteral("打印"));
    setObjectName(QStringLiteral("PrintDialog"));

    destination_ = new QComboBox;
    // The PDF entry is always index 0, and its empty data is how printerName and updateEnabled
    // recognise a PDF print.
    destination_->addItem(QStringLiteral("PDF 文件"), QString());
    for (const QString& name : QPrinterInfo::availablePrinterNames()) destination_->addItem(name, name);
    if (destination_->count() > 1) {
        const QString def = QPrinterInfo::defaultPrinterName();
        // When there is no default printer, the name is empty and findData matches the PDF entry
        // at 0. The i > 0 test therefore falls back to the first printer, as it does for -1 (not
        // found).
        const int i = destination_->findData(def);
        destination_->setCurrentIndex(i > 0 ? i : 1);
    }
    file_ = new QLineEdit(pdfFile);
    auto* browse = new QPushButton(QStringLiteral("浏览…"));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getSaveFileName(this, QStringLiteral("保存为 PDF"), file_->text(),
                                                       QStringLiteral("PDF 文件 (*.pdf)"));
        if (!f.isEmpty()) file_->setText(f);
    });
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file_, 1);
    fileRow->addWidget(browse);

    paper_ = new QComboBox;
    const QPageSize::PageSizeId ids[] = {QPageSize::A4, QPageSize::A3, QPageSize::A2, QPageSize::A1,
                                         QPageSize::A0};
    for (QPageSize::PageSizeId id : ids) paper_->addItem(QPageSize(id).name(), int(id));
    // A paper that is not a standard size, such as one taken from a sheet's plot settings, gets
    // its own entry with data -1. pageSize maps that entry back to ownPaper_.
    if (ownPaper_.id() == QPageSize::Custom) {
        const QSizeF mm = ownPaper_.size(QPageSize::Millimeter);
        paper_->addItem(
            QStringLiteral("图纸设置 (%1 × %2 毫米)").arg(mm.width(), 0, 'f', 0).arg(mm.height(), 0, 'f', 0),
            -1);
        paper_->setCurrentIndex(paper_->count() - 1);
    } else {
        const int i = paper_->findData(int(ownPaper_.id()));
        // A standard paper outside A4 to A0, such as Letter, falls back to A4 at index 0.
        paper_->setCurrentIndex(i >= 0 ? i : 0);
    }

    portrait_ = new QRadioButton(QStringLiteral("纵向"));
    landscape_ = new QRadioButton(QStringLiteral("横向"));
    (initial.landscape ? landscape_ : portrait_)->setChecked(true);
    auto* orientation = new QHBoxLayout;
    orientation->addWidget(portrait_);
    orientation->addWidget(landscape_);
    orientation->addStretch();

    area_ = new QComboBox;
    area_->addItem(QStringLiteral("图形范围"), int(PrintArea::Extents));
    area_->addItem(QStringLiteral("当前视图"), int(PrintArea::View));
    area_->addItem(layouts.isSheet(tab) ? QStringLiteral("布局") : QStringLiteral("图形界限"),
                   int(PrintArea::Layout));
    area_->setCurrentIndex(area_->findData(int(initial.area)));

    scale_ = new QComboBox;
    scale_->addItem(QStringLiteral("布满图纸"), kFit);
    for (int n : kScales) scale_->addItem(QStringLiteral("1:%1").arg(n), n);
    scale_->addItem(QStringLiteral("自定义"), kCustom);
    custom_ = new QDoubleSpinBox;
    custom_->setDecimals(4);
    custom_->setRange(1e-6, 1e9);
    custom_->setValue(1);
    // A sheet measures in its paper units, and the model in the unit named by $INSUNITS. The spin
    // box suffix stays generic, so this note names the real unit.
    const QString unit = layouts.isSheet(tab)
                             ? QStringLiteral("图纸单位")
                             : QString::fromStdString(cad::render::unitName(header.insUnits));
    custom_->setPrefix(QStringLiteral("1 毫米 = "));
    custom_->setSuffix(QStringLiteral(" 图形单位"));
    scaleNote_ = new QLabel;
    scaleNote_->setText(QStringLiteral("图形单位：%1").arg(unit));
    if (initial.unitsPerMm > 0) {
        // The offered 1:N whose drawing units per millimetre match, else custom.
        const double n = initial.unitsPerMm * unitMm_;
        int index = scale_->findData(kCustom);
        for (int i = 0; i < scale_->count(); ++i)
            if (scale_->itemData(i).toInt() > 0 && std::abs(scale_->itemData(i).toInt() - n) < 1e-6 * n)
                index = i;
        scale_->setCurrentIndex(index);
        // The initial value also seeds the custom box. When a 1:N matched, updateEnabled rewrites
        // it with the same value.
        custom_->setValue(initial.unitsPerMm);
    }
    auto* scaleRow = new QHBoxLayout;
    scaleRow->addWidget(scale_);
    scaleRow->addWidget(custom_, 1);

    centred_ = new QCheckBox(QStringLiteral("居中打印"));
    centred_->setChecked(initial.centred);
    mono_ = new QCheckBox(QStringLiteral("黑白打印"));
    mono_->setChecked(initial.monochrome);
    lineweights_ = new QCheckBox(QStringLiteral("按线宽打印"));
    lineweights_->setChecked(initial.lineweights);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("打印到："), destination_);
    form->addRow(QStringLiteral("文件："), fileRow);
    form->addRow(QStringLiteral("纸张："), paper_);
    form->addRow(QStringLiteral("方向："), orientation);
    form->addRow(QStringLiteral("打印范围："), area_);
    form->addRow(QStringLiteral("比例："), scaleRow);
    form->addRow(QString(), scaleNote_);
    form->addRow(QString(), centred_);
    form->addRow(QString(), mono_);
    form->addRow(QString(), lineweights_);

    previewLabel_ = new QLabel;
    previewLabel_->setObjectName(QStringLiteral("PrintPreview"));
    previewLabel_->setFixedSize(kPreviewBox);
    previewLabel_->setAlignment(Qt::AlignCenter);
    previewLabel_->setStyleSheet(QStringLiteral("background: #6e7278;"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("打印"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addLayout(form, 1);
    auto* previewColumn = new QVBoxLayout;
    previewColumn->addWidget(new QLabel(QStringLiteral("预览")));
    previewColumn->addWidget(previewLabel_);
    previewColumn->addStretch();
    top->addLayout(previewColumn);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(buttons);

    // A change in any combo can affect what is enabled (file for PDF, custom for custom scale), so
    // both updates run, with enabling first.
    for (QComboBox* box : {destination_, paper_, area_, scale_})
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            updateEnabled();
            updatePreview();
        });
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{landscape_, centred_, mono_, lineweights_})
        connect(b, &QAbstractButton::toggled, this, &TPrintDialog::updatePreview);
    connect(custom_, &QDoubleSpinBox::valueChanged, this, &TPrintDialog::updatePreview);
    // These run once by hand, since setting the initial values above happened before any
    // connection existed.
    updateEnabled();
    updatePreview();
}

QPageSize TPrintDialog::pageSize() const {
    const int id = paper_->currentData().toInt();
    // Negative data is only the paper-settings entry, so the paper passed in is returned
    // unchanged.
    return id < 0 ? ownPaper_ : QPageSize(QPageSize::PageSizeId(id));
}

PrintChoice TPrintDialog::choice() const {
    PrintChoice c;
    c.paper = pageSize();
    c.landscape = landscape_->isChecked();
    c.area = PrintArea(area_->currentData().toInt());
    const int n = scale_->currentData().toInt();
    // Fit gives 0. Custom is already in drawing units per mm. 1:N becomes N / unitMm_; for
    // example, 1:50 in a metre drawing gives 50 / 1000 = 0.05.
    c.unitsPerMm = n == kFit ? 0 : n == kCustom ? custom_->value() : n / unitMm_;
    c.centred = centred_->isChecked();
    c.monochrome = mono_->isChecked();
    c.lineweights = lineweights_->isChecked();
    return c;
}

QString TPrintDialog::printerName() const {
    return destination_->currentData().toString();
}

QString TPrintDialog::pdfFile() const {
    return file_->text().trimmed();
}

void TPrintDialog::updateEnabled() {
    const bool pdf = printerName().isEmpty();
    file_->setEnabled(pdf);
    const int n = scale_->currentData().toInt();
    // Fit and 1:N leave the box disabled; only the custom entry (-1) enables it.
    custom_->setEnabled(n == kCustom);
    // A chosen 1:N shows what it is in drawing units, a start for a custom one.
    if (n > 0) {
        // The blocker stops valueChanged from redrawing the preview here. The combo lambda redraws
        // it straight after this returns.
        const QSignalBlocker quiet(custom_);
        custom_->setValue(n / unitMm_);
    }
}

void TPrintDialog::updatePreview() {
    const PrintChoice c = choice();
    QSizeF mm = c.paper.size(QPageSize::Millimeter);
    // The paper is turned to match the orientation. For example, A4 at 210 × 297 with landscape on
    // becomes 297 × 210.
    if ((mm.width() > mm.height()) != c.landscape) mm.transpose();
    // The negated comparisons also stop on NaN sizes, which would otherwise reach the image size
    // below.
    if (!(mm.width() > 0) || !(mm.height() > 0)) return;
    // A 6-pixel border is kept on every side. For A4 landscape: min(348/297, 348/210) ≈ 1.172,
    // giving an image of 348 × 246.
    const double dotsPerMm =
        std::min((kPreviewBox.width() - 12) / mm.width(), (kPreviewBox.height() - 12) / mm.height());
    // expandedTo keeps the image at least 1 × 1 for a very narrow paper.
    preview_ = QImage(QSize(int(mm.width() * dotsPerMm), int(mm.height() * dotsPerMm)).expandedTo({1, 1}),
                      QImage::Format_RGB32);
    preview_.fill(Qt::white);
    // The preview has no printer, so it draws with no unreachable margins.
    const double noMargins[4] = {0, 0, 0, 0};
    const cad::render::PageRequest r = pageRequestFor(c, tab_, mm, noMargins, screenView_);
    QPainter p(&preview_);
    cad::render::drawPage(p, layouts_, r, header_, dotsPerMm);
    p.end();
    previewLabel_->setPixmap(QPixmap::fromImage(preview_));
}
