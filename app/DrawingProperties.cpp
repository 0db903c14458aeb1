/*
 * Adds drawing rows to the Properties dialog, but only for DWG and DXF files. The hook installed
 * by InstallDrawingProperties adds the rows with a placeholder text, then runs readFacts on Qt's
 * thread pool. A future watcher owned by the dialog fills in the version, code page, entity count
 * and picture on the GUI thread when the read ends. A shared atomic flag, set when the dialog is
 * destroyed, lets the background read and render stop early.
 */
#include "DrawingProperties.h"

#include "CADFunctions.h"
#include "PathBytes.h"
#include "PropertiesDialog.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QPixmap>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <memory>

#include "cad/io/DrawingFacts.h"
#include "cad/render/Draw.h"
#include "cad/render/Resolve.h"

namespace {

// Size used both to render a picture for files that embed none and to scale the picture that is
// shown.
constexpr int kPictureWidth = 240;
constexpr int kPictureHeight = 180;

struct Facts {
    cad::DrawingFacts facts;
    QImage picture;
};

// Off the GUI thread: reading the file, and the picture (the file's own, or
// one drawn from the model for files that carry none).
Facts readFacts(const QString& path, std::shared_ptr<std::atomic<bool>> cancel) {
    Facts out;
    // The path is passed through EncodePath, and the cancel flag's raw pointer is passed so the
    // reader can poll it.
    out.facts = cad::readDrawingFacts(EncodePath(path).toStdString(), cancel.get());
    if (!out.facts.picture.empty())
        out.picture = QImage::fromData(out.facts.picture.data(), int(out.facts.picture.size()));
    // Rendering happens only when the read produced a model and the dialog has not yet been
    // destroyed.
    if (out.picture.isNull() && out.facts.drawing && !cancel->load()) {
        const auto resolved = cad::render::resolveDrawing(*out.facts.drawing);
        out.picture = cad::render::renderToImage(*resolved, QSize(kPictureWidth, kPictureHeight),
                                                 cad::render::rgb(0, 0, 0));
    }
    out.facts.drawing.reset();  // the model is not needed past this point
    return out;
}

QString versionText(const cad::DrawingFacts& f) {
    // An empty version shows the unknown text; a release name is appended in full-width brackets
    // only when formatReleaseName returns one.
    if (f.version.empty()) return QStringLiteral("未知");
    const std::string release = cad::formatReleaseName(f.version);
    QString text = QString::fromStdString(f.version);
    if (!release.empty()) text += QStringLiteral("（%1）").arg(QString::fromStdString(release));
    return text;
}

QString codepageText(const cad::DrawingFacts& f) {
    if (f.codepage.empty()) return QStringLiteral("未知");
    const std::string name = cad::codepageDescription(f.codepage);
    QString text = QString::fromStdString(f.codepage);
    if (!name.empty()) text += QStringLiteral("（%1）").arg(QString::fromStdString(name));
    return text;
}

void addDrawingRows(TPropertiesDialog& dialog, const QString& path) {
    // Other file types get no rows, and no background work is started.
    if (!IsDwgFile(path) && !IsDxfFile(path)) return;
    const QString reading = QStringLiteral("正在读取……");
    QLabel* version = dialog.AddRow(QStringLiteral("图纸版本:"), reading);
    QLabel* codepage = dialog.AddRow(QStringLiteral("代码页:"), reading);
    QLabel* entities = dialog.AddRow(QStringLiteral("实体数:"), reading);
    QLabel* picture = dialog.AddPictureRow(QStringLiteral("预览:"));
    picture->setObjectName(QStringLiteral("DrawingPicture"));

    // The dialog may close first: the read is told to stop and its result,
    // arriving at a watcher that is gone, is dropped.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto* watcher = new QFutureWatcher<Facts>(&dialog);
    // This connection has no context object and holds its own copy of the shared flag, so the
    // store stays valid after the dialog is gone.
    QObject::connect(&dialog, &QObject::destroyed, [cancel] { cancel->store(true); });
    // The dialog is the context, and the watcher is its child, so this slot cannot run once the
    // dialog has been destroyed.
    QObject::connect(watcher, &QFutureWatcher<Facts>::finished, &dialog, [=] {
        const Facts r = watcher->result();
        version->setText(versionText(r.facts));
        codepage->setText(codepageText(r.facts));
        entities->setText(
            r.facts.entities >= 0
                ? QString::number(r.facts.entities)
                : QStringLiteral("无法读取（%1）").arg(QString::fromStdString(r.facts.message)));
        if (r.picture.isNull()) {
            picture->setText(QStringLiteral("无"));
        } else {
            // The picture is scaled to fit the 240×180 box with its aspect ratio kept, so an
            // embedded picture of any size fits the row.
            picture->setPixmap(QPixmap::fromImage(r.picture.scaled(
                kPictureWidth, kPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
    });
    // QtConcurrent::run copies the path and the shared_ptr, so the worker keeps the flag alive for
    // as long as it runs.
    watcher->setFuture(QtConcurrent::run(readFacts, path, cancel));
}

}  // namespace

void InstallDrawingProperties() {
    // Only the hook is stored here; the rows appear in dialogs built after this call.
    SetPropertiesExtension(addDrawingRows);
}
