/*
 * Builds a dialog that collects an ExportOptions, a format and a target path, then writes the
 * export off the GUI thread. The width and height spin boxes follow the chosen area's proportions,
 * and syncing_ keeps each one's update from bouncing back. Export checks the path, the size and
 * any overwrite, disables every control and runs ExportFormat::write through QtConcurrent on
 * copies of its inputs. finished re-enables the controls and then shows the error or accepts.
 * reject and the destructor both hold back while a write is running.
 */
#include "ExportDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

TExportDialog::TExportDialog(ExportSource source, const QString& drawingPath, QWidget* parent)
    : QDialog(parent), source_(std::move(source)) {
    setObjectName(QStringLiteral("ExportDialog"));
    setWindowTitle(QStringLiteral("导出"));
    setFont(QFont(QStringLiteral("宋体"), 9));
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    auto* areaRow = new QHBoxLayout;
    RadioView = new QRadioButton(QStringLiteral("当前视图(&V)"), this);
    RadioWhole = new QRadioButton(QStringLiteral("整张图纸(&A)"), this);
    auto* group = new QButtonGroup(this);
    group->addButton(RadioView);
    group->addButton(RadioWhole);
    RadioView->setChecked(true);
    areaRow->addWidget(RadioView);
    areaRow->addWidget(RadioWhole);
    areaRow->addStretch(1);
    form->addRow(QStringLiteral("范围:"), areaRow);

    ComboFormat = new QComboBox(this);
    for (const ExportFormat* f : ExportFormats())
        ComboFormat->addItem(QStringLiteral("%1 (*.%2)").arg(f->name(), f->suffix()));
    form->addRow(QStringLiteral("格式:"), ComboFormat);

    auto* sizeRow = new QHBoxLayout;
    SpinWidth = new QSpinBox(this);
    SpinHeight = new QSpinBox(this);
    for (QSpinBox* s : {SpinWidth, SpinHeight}) {
        // Each side is capped here, but the total pixel limit is checked only when Export runs.
        s->setRange(1, kMaxExportSide);
        s->setSuffix(QStringLiteral(" 像素"));
    }
    sizeRow->addWidget(SpinWidth);
    sizeRow->addWidget(new QLabel(QStringLiteral("×"), this));
    sizeRow->addWidget(SpinHeight);
    sizeRow->addStretch(1);
    form->addRow(QStringLiteral("大小:"), sizeRow);

    CheckWhite = new QCheckBox(QStringLiteral("白色背景（白色线条改为黑色）"), this);
    form->addRow(QString(), CheckWhite);

    auto* pathRow = new QHBoxLayout;
    EditPath = new QLineEdit(this);
    BtnBrowse = new QPushButton(QStringLiteral("浏览(&B)..."), this);
    pathRow->addWidget(EditPath, 1);
    pathRow->addWidget(BtnBrowse);
    form->addRow(QStringLiteral("保存到:"), pathRow);

    LabelStatus = new QLabel(this);
    layout->addWidget(LabelStatus);
    auto* buttons = new QDialogButtonBox(this);
    BtnExport = buttons->addButton(QStringLiteral("导出(&E)"), QDialogButtonBox::AcceptRole);
    BtnCancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    BtnExport->setDefault(true);
    layout->addWidget(buttons);

    const QFileInfo info(drawingPath);
    // The default target is the drawing's folder and base name with the first format's suffix. A
    // fallback name is used when the base name is empty.
    const QString base = info.completeBaseName().isEmpty() ? QStringLiteral("图纸") : info.completeBaseName();
    EditPath->setText(info.absolutePath() + u'/' + base + u'.' + ExportFormats().front()->suffix());

    // The two radio buttons share an exclusive group, so one toggle on RadioView catches every
    // change of area.
    connect(RadioView, &QRadioButton::toggled, this, &TExportDialog::areaChanged);
    connect(SpinWidth, &QSpinBox::valueChanged, this, &TExportDialog::widthChanged);
    connect(SpinHeight, &QSpinBox::valueChanged, this, &TExportDialog::heightChanged);
    connect(BtnBrowse, &QPushButton::clicked, this, &TExportDialog::browse);
    connect(BtnExport, &QPushButton::clicked, this, &TExportDialog::Export);
    connect(BtnCancel, &QPushButton::clicked, this, &TExportDialog::reject);
    // Changing the format swaps only the suffix: "a/plan.v2.png" becomes "a/plan.v2.pdf".
    connect(ComboFormat, &QComboBox::currentIndexChanged, this, [this] {
        // The file keeps its name and takes the format's suffix.
        const QFileInfo f(EditPath->text());
        if (format()) EditPath->setText(f.path() + u'/' + f.completeBaseName() + u'.' + format()->suffix());
    });
    // Fills the spin boxes for the initial area.
    areaChanged();
}

TExportDialog::~TExportDialog() {
    // Blocks until a running write ends before the dialog and its watcher go away.
    if (watcher_) watcher_->waitForFinished();
}

const ExportFormat* TExportDialog::format() const {
    const int i = ComboFormat->currentIndex();
    // Returns null for index −1, which is what an empty combo box gives.
    return i >= 0 && i < int(ExportFormats().size()) ? ExportFormats()[std::size_t(i)] : nullptr;
}

ExportOptions TExportDialog::options() const {
    ExportOptions o;
    o.area = RadioWhole->isChecked() ? ExportArea::WholeDrawing : ExportArea::CurrentView;
    o.size = QSize(SpinWidth->value(), SpinHeight->value());
    o.whiteBackground = CheckWhite->isChecked();
    return o;
}

// Height over width of the area's default size. A default of 3000×750 gives 0.25, so a width of
// 2000 becomes a height of 500.
double TExportDialog::aspect() const {
    const QSize s = DefaultExportSize(source_, options().area);
    return s.width() > 0 ? double(s.height()) / s.width() : 1.0;
}

void TExportDialog::areaChanged() {
    const QSize s = DefaultExportSize(source_, options().area);
    // The flag stops widthChanged and heightChanged from rescaling each other while both values
    // are set here.
    syncing_ = true;
    SpinWidth->setValue(std::clamp(s.width(), 1, kMaxExportSide));
    SpinHeight->setValue(std::clamp(s.height(), 1, kMaxExportSide));
    syncing_ = false;
}

// Width and height keep the area's proportions.
void TExportDialog::widthChanged(int w) {
    // Setting SpinHeight emits valueChanged into heightChanged. The flag ends that round trip
    // after one step.
    if (syncing_) return;
    syncing_ = true;
    SpinHeight->setValue(std::clamp(int(std::lround(w * aspect())), 1, kMaxExportSide));
    syncing_ = false;
}

void TExportDialog::heightChanged(int h) {
    if (syncing_) return;
    syncing_ = true;
    const double a = aspect();
    // A ratio that is not positive falls back to the height itself.
    SpinWidth->setValue(std::clamp(int(std::lround(a > 0 ? h / a : h)), 1, kMaxExportSide));
    syncing_ = false;
}

void TExportDialog::browse() {
    const ExportFormat* f = format();
    if (!f) return;
    const QString chosen = QFileDialog::getSaveFileName(
        this, QStringLiteral("导出到"), EditPath->text(),
        QStringLiteral("%1 (*.%2)").arg(f->name(), f->suffix()), nullptr, QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty()) EditPath->setText(chosen);
}

void TExportDialog::Export() {
    if (busy()) return;
    const ExportFormat* f = format();
    QString path = EditPath->text().trimmed();
    if (!f || path.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("导出"), QStringLiteral("请指定要保存的文件。"));
        return;
    }
    // A path with no suffix gets the format's suffix, so "plan" becomes "plan.png". A suffix the
    // user typed is kept, even if it belongs to a different format.
    if (QFileInfo(path).suffix().isEmpty()) path += u'.' + f->suffix();
    const ExportOptions o = options();
    // This catches sizes whose sides are each in range but whose total pixel count is over the
    // limit.
    if (const QString bad = CheckExportSize(o.size); !bad.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("导出"), bad);
        return;
    }
    const QFileInfo target(path);
    if (!target.absoluteDir().exists()) {
        QMessageBox::warning(this, QStringLiteral("导出"),
                             QStringLiteral("文件夹不存在：\n%1").arg(target.absolutePath()));
        return;
    }
    // The question defaults to No, so pressing Enter does not replace the file.
    if (target.exists() &&
        QMessageBox::question(this, QStringLiteral("导出"),
                              QStringLiteral("“%1”已存在。\n要替换它吗？").arg(target.fileName()),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;

    // Kept for the messages in finished(), because the worker has only its own copy of the path.
    writing_ = path;
    // Cancel is disabled as well, and reject() also refuses to close while a write runs.
    for (QWidget* w :
         std::initializer_list<QWidget*>{RadioView, RadioWhole, ComboFormat, SpinWidth, SpinHeight,
                                         CheckWhite, EditPath, BtnBrowse, BtnExport, BtnCancel})
        w->setEnabled(false);
    LabelStatus->setText(QStringLiteral("正在导出……"));
    setCursor(Qt::BusyCursor);
    watcher_ = new QFutureWatcher<QString>(this);
    connect(watcher_, &QFutureWatcher<QString>::finished, this, &TExportDialog::finished);
    // The lambda captures by value, so the worker never touches dialog members. `f` points to one
    // of the static formats in ExportFormats.
    const ExportSource source = source_;
    watcher_->setFuture(QtConcurrent::run([f, path, source, o] {
        QString error;
        // An empty string means success. A failure with no message gets a generic one, so any
        // non-empty result always means failure.
        return f->write(path, source, o, &error) ? QString()
                                                 : (error.isEmpty() ? QStringLiteral("写入失败") : error);
    }));
}

void TExportDialog::finished() {
    const QString error = watcher_->result();
    // deleteLater is used because this slot runs from the watcher's own signal. A null watcher_
    // also leaves the destructor nothing to wait for.
    watcher_->deleteLater();
    watcher_ = nullptr;
    unsetCursor();
    LabelStatus->clear();
    for (QWidget* w :
         std::initializer_list<QWidget*>{RadioView, RadioWhole, ComboFormat, SpinWidth, SpinHeight,
                                         CheckWhite, EditPath, BtnBrowse, BtnExport, BtnCancel})
        w->setEnabled(true);
    if (!error.isEmpty()) {
        QMessageBox::critical(
            this, QStringLiteral("导出"),
            QStringLiteral("无法导出到“%1”：\n%2").arg(QFileInfo(writing_).fileName(), error));
        return;
    }
    // Success passes the full written path, with any added suffix, to listeners before the dialog
    // closes.
    emit exported(writing_);
    accept();
}

void TExportDialog::reject() {
    // Escape and the window's close button also pass through here, so none of them can close the
    // dialog during a write.
    if (!busy()) QDialog::reject();
}
