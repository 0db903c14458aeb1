// Opening drawings in the viewer and the seven view buttons.

#include "UnitCAD.h"

#include "Anchors.h"
#include "CADFunctions.h"
#include "DWGVIEWXLib_TLB.h"
#include "DiagnosticsDialog.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QResizeEvent>

namespace {
// Design-time size of RzPanelBk; it is handed to AnchoredRect as the reference size that
// kWaitDesign was laid out against, next to the panel's current size.
const QSize kBkDesign(382, 368);
const QRect kWaitDesign(114, 44, 185, 41);
// The progress panel appears only once a load has run this many milliseconds. The check runs only
// when the viewer reports progress, so a load that reports nothing never shows the panel.
constexpr qint64 kProgressAfterMs = 300;
}  // namespace

// The lambda below reads loadClock_. OpenDrawing starts that clock before a load and invalidates
// it afterwards, so a progress signal outside a load can never show the panel.
void TFrmCAD::createViewerControls() {
    DwgViewX1 = new TDwgViewX(RzPanelBk);
    DwgViewX1->setObjectName(QStringLiteral("DwgViewX1"));
    // The progress panel shows only for loads long enough to notice.
    connect(DwgViewX1, &TDwgViewX::loadProgress, this, [this](int permille) {
        LoadProgressBar->setValue(permille);
        if (PanelProgress->isHidden() && loadClock_.isValid() && loadClock_.elapsed() >= kProgressAfterMs) {
            // The layout runs before the panel is shown, so the progress panel lands just under
            // the wait notice at the panel's current size.
            layoutViewerPanels();
            PanelProgress->show();
            PanelProgress->raise();
        }
    });
}

void TFrmCAD::configureViewer() {
    DwgViewX1->setShowToobar(false);
    DwgViewX1->setEnableContextMenu(false);
    DwgViewX1->setFontPath(ProgramDir);
}

// Called from eventFilter on each resize of RzPanelBk and just before the progress panel shows.
// The viewer and the cover panel RzPanelDis both fill the background panel exactly.
void TFrmCAD::layoutViewerPanels() {
    const QSize s = RzPanelBk->size();
    DwgViewX1->setGeometry(0, 0, s.width(), s.height());
    RzPanelDis->setGeometry(0, 0, s.width(), s.height());
    // Anchored to the top only: the notice keeps its horizontal centre at the
    // same fraction of the panel's width.
    PanelWaite->setGeometry(AnchoredRect(kWaitDesign, kBkDesign, s, AnchorTop));
    const QRect w = PanelWaite->geometry();
    // QRect::bottom() is the last row inside the notice, so the progress panel starts on the row
    // below it. It keeps the notice's x and width and is a fixed 28 pixels high.
    PanelProgress->setGeometry(w.x(), w.bottom() + 1, w.width(), 28);
}

bool TFrmCAD::eventFilter(QObject* watched, QEvent* e) {
    // The resize is not consumed, so RzPanelBk still gets its own handling of the event after the
    // children are placed.
    if (watched == RzPanelBk && e->type() == QEvent::Resize) layoutViewerPanels();
    if (watched == LabelLoadNote && e->type() == QEvent::MouseButtonRelease) {
        ShowLoadWarnings();
        // Returning true consumes the click on the load note; it goes no further.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void TFrmCAD::ApplyBackground(int index) {
    // The index is narrowed to short for the viewer. The panel's Window colour is taken from the
    // same index, so the area around the viewer matches it.
    DwgViewX1->setBackground(static_cast<short>(index));
    QPalette pal = RzPanelBk->palette();
    pal.setColor(QPalette::Window, BackgroundColorOf(index));
    RzPanelBk->setPalette(pal);
}

void TFrmCAD::OpenDrawing(const QString& path) {
    // Cleared first, so the view buttons ignore clicks during the load and stay off if it fails.
    DrawingOpen = false;
    if (!IsDwgFile(path) && !IsDxfFile(path) && !IsDwfFile(path)) {
        ReportOpenFailure(path, QString());
    } else {
        PanelWaite->show();
        PanelWaite->raise();
        LoadProgressBar->setValue(0);
        loadClock_.start();
        // Lets the wait notice paint before setDrawingFile blocks this thread.
        QCoreApplication::processEvents();
        try {
            DwgViewX1->setDrawingFile(path);
            PanelProgress->hide();
            loadClock_.invalidate();
            const QString text = DwgViewX1->OpenErrorText();
            // An empty error text from the viewer is what counts as success.
            DrawingOpen = text.isEmpty();
            // Closing the window cancelled the load: no box to hold the close up.
            if (!text.isEmpty() && closeAfterLoad_) RzPanelDis->show();
            if (!text.isEmpty() && !closeAfterLoad_) ReportOpenFailure(path, text);
        } catch (...) {
            PanelProgress->hide();
            loadClock_.invalidate();
            ReportOpenFailure(path, QString());
        }
        PanelWaite->hide();
        QCoreApplication::processEvents();
    }
    if (DrawingOpen) {
        RzPanelDis->hide();
        // The path is shown with one leading space in the message panel.
        RzPanelMsg->setText(QLatin1Char(' ') + path);
    } else {
        RzPanelMsg->setText(QString());
    }
    UpdateLoadNote();
    // Runs after both success and failure; DrawingOpen tells the two apart.
    DrawingOpened();
    // A close asked for during the load waits for OpenDrawing to return.
    if (closeAfterLoad_) QTimer::singleShot(0, this, &QWidget::close);
}

void TFrmCAD::UpdateLoadNote() {
    // Without an open drawing the note is empty, and an empty summary hides the label.
    const QString note = DrawingOpen ? QString::fromStdString(DwgViewX1->diagnostics().summary()) : QString();
    LabelLoadNote->setText(note);
    LabelLoadNote->setVisible(!note.isEmpty());
}

void TFrmCAD::ShowLoadWarnings() {
    // A click on the note while no drawing is open does nothing.
    if (!DrawingOpen) return;
    DiagnosticsDialog dialog(DwgViewX1->diagnostics(), DwgViewX1->drawingFile(), this);
    dialog.exec();
}

void TFrmCAD::ReportOpenFailure(const QString& path, const QString& text) {
    DrawingOpen = false;
    RzPanelDis->show();
    RzPanelDis->raise();
    // The wait notice is raised above the cover panel, so during a failed load it stays visible
    // while the box is open; OpenDrawing hides it afterwards.
    PanelWaite->raise();
    // An empty text means the viewer gave no message, so the path and a fixed notice on the next
    // line are shown instead.
    const QString message = text.isEmpty() ? path + QStringLiteral("\r\n文件无法打开。") : text;
    QMessageBox::information(this, QStringLiteral("提示"), message, QMessageBox::Ok);
}

// Each view button is a no-op until a drawing has opened.
void TFrmCAD::BtnPanClick() {
    if (DrawingOpen) DwgViewX1->Pan();
}

void TFrmCAD::BtnZoomWinClick() {
    if (DrawingOpen) DwgViewX1->ZoomWindow();
}

void TFrmCAD::BtnZoomAllClick() {
    if (DrawingOpen) DwgViewX1->ZoomAll();
}

void TFrmCAD::BtnZoomInClick() {
    if (DrawingOpen) DwgViewX1->ZoomIn();
}

void TFrmCAD::BtnZoomOutClick() {
    if (DrawingOpen) DwgViewX1->ZoomOut();
}

void TFrmCAD::BtnLayerClick() {
    if (!DrawingOpen) return;
    DwgViewX1->ShowLayers();
    // After the layer list the whole drawing is shown again.
    DwgViewX1->ZoomAll();
}

void TFrmCAD::BtnPrintClick() {
    if (DrawingOpen) DwgViewX1->PrintDrawing();
}
