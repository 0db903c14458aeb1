// Viewer tools of the main window: cursor coordinates, measuring, finding
// text, recent drawings, export, keyboard shortcuts, dropped files, and the
// window state kept between runs.

#include "UnitCAD.h"

#include "CADFunctions.h"
#include "DWGVIEWXLib_TLB.h"
#include "DrawingProperties.h"
#include "DrawingUnits.h"
#include "ExportDialog.h"
#include "FileClipboard.h"
#include "FileTransfer.h"
#include "FindTextDialog.h"
#include "IniFile.h"
#include "MeasureTool.h"
#include "PathBytes.h"
#include "RzShellCombo.h"
#include "RzShellList.h"
#include "ThumbGrid.h"
#include "ThumbInfo.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>

#include <functional>

#include "cad/render/Palette.h"

namespace {

// Runs a function on the events of one object, leaving the object's own
// handling alone unless the function says it took the event.
class EventHook : public QObject {
public:
    using Handler = std::function<bool(QEvent*)>;
    EventHook(QObject* target, Handler handler) : QObject(target), handler_(std::move(handler)) {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override { return handler_(e); }

private:
    Handler handler_;
};

bool isDrawingPath(const QString& path) {
    return IsDwgFile(path) || IsDxfFile(path) || IsDwfFile(path);
}

// The first dropped item the window can take: a drawing file or a folder.
QString droppedTarget(const QMimeData* data) {
    QStringList paths;
    bool cut = false;
    if (!data || !FileClipboard::Decode(data, &paths, &cut)) return {};
    for (const QString& p : paths) {
        const QFileInfo info(p);
        if (info.isDir() || (info.isFile() && isDrawingPath(p))) return p;
    }
    return {};
}

}  // namespace

void TFrmCAD::CreateToolControls() {
    // Status strip: the cursor position, left of the load note.
    LabelCoords = new QLabel;
    LabelCoords->setObjectName(QStringLiteral("LabelCoords"));
    LabelCoords->setStyleSheet(QStringLiteral("QLabel { background: black; color: white; padding: 0 6px; }"));
    LabelCoords->hide();
    if (auto* strip = qobject_cast<QHBoxLayout*>(RzPanelMsg->layout()))
        strip->insertWidget(strip->indexOf(LabelLoadNote), LabelCoords);

    // Main menu: the new commands after the existing ones.
    PopupMenuView->addSeparator();
    PM_Recent = PopupMenuView->addMenu(QStringLiteral("最近打开的图纸"));
    PM_Recent->setObjectName(QStringLiteral("PM_Recent"));
    PM_FindText = PopupMenuView->addAction(QStringLiteral("查找文字"));
    PM_FindText->setObjectName(QStringLiteral("PM_FindText"));
    PM_FindText->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    PM_MeasureDistance = PopupMenuView->addAction(QStringLiteral("测量距离"));
    PM_MeasureDistance->setObjectName(QStringLiteral("PM_MeasureDistance"));
    PM_MeasureDistance->setShortcut(QKeySequence(Qt::Key_D));
    PM_MeasureArea = PopupMenuView->addAction(QStringLiteral("测量面积"));
    PM_MeasureArea->setObjectName(QStringLiteral("PM_MeasureArea"));
    PM_MeasureArea->setShortcut(QKeySequence(Qt::Key_A));
    PM_Export = PopupMenuView->addAction(QStringLiteral("导出"));
    PM_Export->setObjectName(QStringLiteral("PM_Export"));
    for (QAction* a : {PM_FindText, PM_MeasureDistance, PM_MeasureArea})
        a->setShortcutVisibleInContextMenu(true);
    // Ctrl+F anywhere in the window; D and A only while the drawing has the
    // keyboard, so they never eat letters typed to find a file.
    addAction(PM_FindText);
    for (QAction* a : {PM_MeasureDistance, PM_MeasureArea}) {
        a->setShortcutContext(Qt::WidgetShortcut);
        DwgViewX1->addAction(a);
    }
    connect(PM_FindText, &QAction::triggered, this, &TFrmCAD::PM_FindTextClick);
    connect(PM_MeasureDistance, &QAction::triggered, this, &TFrmCAD::PM_MeasureDistanceClick);
    connect(PM_MeasureArea, &QAction::triggered, this, &TFrmCAD::PM_MeasureAreaClick);
    connect(PM_Export, &QAction::triggered, this, &TFrmCAD::PM_ExportClick);
    connect(PM_Recent, &QMenu::aboutToShow, this, &TFrmCAD::RebuildRecentMenu);
    connect(PopupMenuView, &QMenu::aboutToShow, this, [this] {
        const bool drawn = DrawingOpen && DwgViewX1->resolvedDrawing();
        PM_FindText->setEnabled(drawn);
        PM_MeasureDistance->setEnabled(drawn);
        PM_MeasureArea->setEnabled(drawn);
        PM_Export->setEnabled(DrawingOpen);
    });
    RebuildRecentMenu();

    // Keys of the view commands.
    auto key = [this](QKeySequence seq, QWidget* scope, Qt::ShortcutContext context, auto slot) {
        auto* s = new QShortcut(seq, scope, nullptr, nullptr, context);
        connect(s, &QShortcut::activated, this, slot);
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_P), this, Qt::WindowShortcut, &TFrmCAD::BtnPrintClick);
    key(QKeySequence(Qt::CTRL | Qt::Key_O), this, Qt::WindowShortcut, [this] {
        QWidget* list = ThumbMode == 1 ? static_cast<QWidget*>(ShellThumbFiles) : ShellListFiles;
        list->setFocus(Qt::ShortcutFocusReason);
    });
    for (int k : {int(Qt::Key_Plus), int(Qt::Key_Equal)})
        key(QKeySequence(k), this, Qt::WindowShortcut, &TFrmCAD::BtnZoomInClick);
    key(QKeySequence(Qt::Key_Minus), this, Qt::WindowShortcut, &TFrmCAD::BtnZoomOutClick);
    // Home keeps its meaning in the folder list (first row); over the drawing it zooms all.
    key(QKeySequence(Qt::Key_Home), RightPane, Qt::WidgetWithChildrenShortcut, &TFrmCAD::BtnZoomAllClick);

    // Measuring ends when another view command takes the mouse.
    MeasureTool = new TMeasureTool(DwgViewX1);
    connect(DwgViewX1, &TDwgViewX::commandRun, this, [this](const QString& name) {
        if (name == u"Pan" || name == u"ZoomWindow") MeasureTool->end();
    });

    new EventHook(DwgViewX1, [this](QEvent* e) {
        if (e->type() == QEvent::MouseMove) {
            const QPointF at = static_cast<QMouseEvent*>(e)->position();
            const auto w = DwgViewX1->viewTransform().screenToWorld({at.x(), at.y()});
            ShowCursorPosition(w.x, w.y);
        } else if (e->type() == QEvent::Leave) {
            LabelCoords->clear();
            LabelCoords->hide();
        }
        return false;
    });

    // Drawings and folders dragged from a file manager.
    setAcceptDrops(true);
    new EventHook(this, [this](QEvent* e) {
        switch (e->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* d = static_cast<QDropEvent*>(e);
                if (droppedTarget(d->mimeData()).isEmpty()) {
                    d->ignore();
                } else {
                    d->setDropAction(Qt::CopyAction);
                    d->accept();
                }
                return true;
            }
            case QEvent::Drop: {
                auto* d = static_cast<QDropEvent*>(e);
                const QString target = droppedTarget(d->mimeData());
                if (target.isEmpty()) return false;
                d->setDropAction(Qt::CopyAction);
                d->accept();
                // Opened once the drag is over: the file manager is not kept waiting.
                QMetaObject::invokeMethod(
                    this,
                    [this, target] {
                        if (QFileInfo(target).isDir())
                            ShellListFiles->SetFolderPath(target);
                        else
                            OpenDrawing(target);
                    },
                    Qt::QueuedConnection);
                return true;
            }
            default: return false;
        }
    });

    // A path typed into the folder combo that names a drawing opens it.
    connect(ShellComboFolder, &TRzShellCombo::FileEntered, this, [this](const QString& path) {
        if (isDrawingPath(path)) OpenDrawing(path);
    });

    // Changes by other programs: the thumbnails follow too, keeping what was
    // selected and where the view was.
    connect(ShellListFiles, &TRzShellList::FolderChangedOnDisk, this, [this] {
        if (ThumbMode != 1) return;
        QStringList selected;
        for (int i : ShellThumbFiles->SelectedIndexes())
            selected << ThumbInfoPath(ShellThumbFiles->ImageInfoText(i));
        const int x = ShellThumbFiles->ViewX(), y = ShellThumbFiles->ViewY();
        RebuildThumbs();
        for (int i = 0; i < ShellThumbFiles->ImageCount(); ++i)
            if (selected.contains(ThumbInfoPath(ShellThumbFiles->ImageInfoText(i))))
                ShellThumbFiles->SetSelected(i, true);
        ShellThumbFiles->SetViewX(x);
        ShellThumbFiles->SetViewY(y);
    });

    InstallDrawingProperties();
}

// ---- coordinates ---------------------------------------------------------------

void TFrmCAD::ShowCursorPosition(double x, double y) {
    const auto model = DwgViewX1->drawing();
    if (!DrawingOpen || !model || !DwgViewX1->resolvedDrawing()) {
        LabelCoords->hide();
        return;
    }
    LabelCoords->setText(
        CoordinateText(x, y, model->header.insUnits, DecimalsForScale(DwgViewX1->viewTransform().scale())));
    LabelCoords->show();
}

// ---- measure, find, export ------------------------------------------------------

void TFrmCAD::PM_MeasureDistanceClick() {
    if (DrawingOpen) MeasureTool->start(MeasureSession::Mode::Distance);
}

void TFrmCAD::PM_MeasureAreaClick() {
    if (DrawingOpen) MeasureTool->start(MeasureSession::Mode::Area);
}

void TFrmCAD::PM_FindTextClick() {
    if (!FindText) FindText = new TFindTextDialog(DwgViewX1, this);
    FindText->show();
    FindText->raise();
    FindText->activateWindow();
    FindText->EditFind->setFocus();
    FindText->EditFind->selectAll();
}

void TFrmCAD::PM_ExportClick() {
    if (!DrawingOpen) return;
    ExportSource source;
    source.drawing = DwgViewX1->resolvedDrawing();
    source.sheet = DwgViewX1->shownSheet();
    source.picture = DwgViewX1->previewImage();
    source.view = DwgViewX1->viewTransform();
    source.background = cad::render::backgroundColour(DwgViewX1->background());
    if (source.empty()) return;
    TExportDialog dialog(source, DwgViewX1->drawingFile(), this);
    dialog.exec();
}

// ---- recent drawings --------------------------------------------------------------

void TFrmCAD::RebuildRecentMenu() {
    PM_Recent->clear();
    const auto& paths = RecentDrawings.paths();
    if (paths.empty()) {
        PM_Recent->addAction(QStringLiteral("（无）"))->setEnabled(false);
        return;
    }
    int n = 0;
    for (const std::string& bytes : paths) {
        const QString path = DecodePath(QByteArray::fromStdString(bytes));
        const QString name =
            DisplayNameOfBytes(QByteArray::fromStdString(bytes.substr(bytes.rfind('/') + 1)));
        ++n;
        // &1 .. &9, then 1&0: each entry has a key of its own.
        const QString label =
            n < 10 ? QStringLiteral("&%1  %2").arg(n).arg(name) : QStringLiteral("1&0  %1").arg(name);
        QAction* a = PM_Recent->addAction(label);
        a->setToolTip(DisplayNameOfBytes(QByteArray::fromStdString(bytes)));
        a->setData(path);
        a->setEnabled(FileTransfer::Exists(path));
        connect(a, &QAction::triggered, this, [this, path] { OpenDrawing(path); });
    }
    PM_Recent->setToolTipsVisible(true);
    PM_Recent->addSeparator();
    connect(PM_Recent->addAction(QStringLiteral("清除列表")), &QAction::triggered, this, [this] {
        RecentDrawings.clear();
        RebuildRecentMenu();
    });
}

void TFrmCAD::DrawingOpened() {
    MeasureTool->end();
    if (FindText) FindText->DrawingChanged();
    LabelCoords->clear();
    LabelCoords->hide();
    if (DrawingOpen) RecentDrawings.add(EncodePath(DwgViewX1->drawingFile()).toStdString());
}

void TFrmCAD::FileRenamed(const QString& from, const QString& to) {
    const QString open = DwgViewX1->drawingFile();
    QString now;
    if (open == from)
        now = to;
    else if (open.startsWith(AddTrailingSeparator(from)))  // a folder above the drawing
        now = AddTrailingSeparator(to) + open.mid(AddTrailingSeparator(from).size());
    if (!now.isEmpty()) {
        DwgViewX1->drawingFileRenamed(now);
        if (DrawingOpen) RzPanelMsg->setText(QLatin1Char(' ') + now);
    }
    RecentDrawings.rename(EncodePath(from).toStdString(), EncodePath(to).toStdString());
}

// ---- settings of our own ------------------------------------------------------------

void TFrmCAD::LoadToolSettings() {
    const settings::IniFile ini(EncodePath(SettingsFilePath()).toStdString());
    RecentDrawings.read(ini);
    WindowState = settings::ReadWindowState(ini);
    if (WindowState.hasBounds()) resize(WindowState.Width, WindowState.Height);
}

void TFrmCAD::SaveToolSettings() {
    settings::IniFile ini(EncodePath(SettingsFilePath()).toStdString());
    RecentDrawings.write(ini);
    // The size the window has when it is not maximised.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QRect restored = geometry();
    if (restored == work && !SavedBounds.isEmpty())
        restored = QRect(SavedBounds.Left, SavedBounds.Top, SavedBounds.Right - SavedBounds.Left,
                         SavedBounds.Bottom - SavedBounds.Top);
    settings::WindowState s;
    s.Left = restored.left();
    s.Top = restored.top();
    s.Width = restored.width();
    s.Height = restored.height();
    s.SplitterLeft = RzSplitter1->sizes().value(0);
    settings::WriteWindowState(ini, s);
}

// ---- start-up ------------------------------------------------------------------------

void TFrmCAD::PrepareFirstFrame() {
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QRect restored(QPoint(), size());
    restored.moveCenter(work.center());
    if (WindowState.hasBounds()) {
        const QRect stored(WindowState.Left, WindowState.Top, WindowState.Width, WindowState.Height);
        if (work.intersects(stored)) restored = stored;  // not on a screen that is gone
    }
    // The maximise at the first activation finds the window at its final size
    // already and keeps these bounds for the restore button.
    SavedBounds = {restored.left(), restored.top(), restored.right() + 1, restored.bottom() + 1};
    setGeometry(work);
}

void TFrmCAD::HoldBrowserUntilStart() {
    LeftViews->hide();
    ShellComboFolder->hide();
}

void TFrmCAD::EndStartHold() {
    // Once, after the maximise: the stored width is taken from the full window.
    if (WindowState.SplitterLeft > 0) {
        const int total = RzSplitter1->width() - RzSplitter1->handleWidth();
        const int left = std::clamp(WindowState.SplitterLeft, LeftPane->minimumSizeHint().width(),
                                    std::max(1, total - 100));
        RzSplitter1->setSizes({left, std::max(1, total - left)});
        WindowState.SplitterLeft = 0;
    }
    LeftViews->show();
    ShellComboFolder->show();
}
