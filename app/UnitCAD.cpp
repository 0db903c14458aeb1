/*
 * The viewer's main window: a frameless window whose controls are built at a fixed 712×486 design
 * size. Each placed control's design rectangle and anchors go into placed_, and every resize
 * re-places the controls through AnchoredRect. The constructor builds the controls, menus,
 * browser, thumbnail, frame and tool parts, lays them out, and then calls FormCreate. FormCreate
 * masks floating-point exceptions, sets the texts and title, and loads the settings. The first
 * activation starts a one-shot timer that maximises the window to the work area. FormDestroy,
 * guarded by destroyed_, runs once from close or the destructor; it saves the settings and
 * restores the floating-point environment.
 */
#include "UnitCAD.h"

#include "Anchors.h"
#include "Buttons.h"
#include "CADFunctions.h"
#include "IniFile.h"
#include "DWGVIEWXLib_TLB.h"
#include "InputHoldOff.h"
#include "PathBytes.h"
#include "UnitFace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cfenv>

namespace {

// Every design rectangle in placed_ is relative to this size, and AnchoredRect measures the far
// gaps against it.
const QSize kDesignSize(712, 486);
const QColor kPaneGrey(190, 190, 190);

// A function-local static is built on first use, so setting the override does not depend on static
// initialisation order; empty means no override.
QString& programDirOverride() {
    static QString dir;
    return dir;
}

// The floating-point environment the process had before the main window masked
// every exception; it is put back when the window is destroyed.
std::fenv_t savedFenv;

}  // namespace

QString GetProgramDir() {
    // The override wins; both branches end with a separator, so callers can append a file name
    // directly.
    if (!programDirOverride().isEmpty()) return AddTrailingSeparator(programDirOverride());
    return AddTrailingSeparator(QCoreApplication::applicationDirPath());
}

void TFrmCAD::SetProgramDirOverride(const QString& dir) {
    programDirOverride() = dir;
}

QString TFrmCAD::SettingsFilePath() const {
    // ProgramDir is encoded to bytes for the settings module, and the result is decoded back with
    // DecodePath.
    return DecodePath(
        QByteArray::fromStdString(settings::SettingsFilePath(EncodePath(ProgramDir).toStdString())));
}

TFrmCAD::TFrmCAD(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    // Closing does not delete the window, so the destructor's FormDestroy call covers the case
    // where closeEvent never ran it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(kDesignSize);
    createControls();
    createMenus();
    CreateBrowserControls();
    CreateThumbControls();
    CreateFrameBehaviour();
    CreateToolControls();
    // Runs after every part is built, because it moves BtnUp and BtnRefresh inside RzPanel2.
    layoutControls();
    // Last, because it sets texts on controls and menu items that all exist by now.
    FormCreate();
}

TFrmCAD::~TFrmCAD() {
    // destroyed_ makes sure the settings are saved only once, whether closeEvent or the destructor
    // gets here first.
    if (!destroyed_) FormDestroy();
}

void TFrmCAD::createControls() {
    // Records the design rectangle with its anchors, so layoutControls can re-place the widget at
    // any window size.
    auto place = [this](QWidget* w, int x, int y, int cw, int ch, unsigned anchors) {
        w->setGeometry(x, y, cw, ch);
        placed_.append({w, QRect(x, y, cw, ch), anchors});
    };

    // Resource names are zero-padded to two digits, from imagelist_00 to imagelist_10;
    // ImageList1.value() returns an empty icon for any index outside that range.
    for (int i = 0; i < 11; ++i)
        ImageList1.append(QIcon(QStringLiteral(":/art/imagelist_%1.png").arg(i, 2, 10, QLatin1Char('0'))));

    LabelTitle = new QLabel(this);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    LabelTitle->setAttribute(Qt::WA_TranslucentBackground);
    place(LabelTitle, 0, 0, 712, 25, AnchorLeft | AnchorTop | AnchorRight);

    RzSeparator1 = new QLabel(this);
    RzSeparator1->setObjectName(QStringLiteral("RzSeparator1"));
    RzSeparator1->setStyleSheet(
        QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 black, stop:0.5 "
                       "rgb(190,190,190), stop:1 black);"));
    place(RzSeparator1, 1, 26, 710, 1, AnchorLeft | AnchorTop | AnchorRight);

    LabelCaption = new QLabel(this);
    LabelCaption->setObjectName(QStringLiteral("LabelCaption"));
    QFont captionFont(QStringLiteral("Tahoma"), 8);
    captionFont.setBold(true);
    LabelCaption->setFont(captionFont);
    LabelCaption->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    LabelCaption->move(33, 7);
    // An empty design rectangle makes layoutControls skip the caption, whose size comes from
    // adjustSize in FormCreate.
    placed_.append({LabelCaption, QRect(33, 7, 0, 0), AnchorLeft | AnchorTop});

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(QPixmap(QStringLiteral(":/art/icon16.png")));
    place(Image2, 12, 6, 16, 16, AnchorLeft | AnchorTop);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/art/logo.png")));
    Image1->setCursor(Qt::PointingHandCursor);
    place(Image1, 24, 27, 220, 60, AnchorLeft | AnchorTop);

    auto bitmapButton = [&](TBitmapButton*& b, const char* name, const char* art, int x, int y, int w, int h,
                            unsigned anchors) {
        b = new TBitmapButton(this);
        b->setObjectName(QLatin1String(name));
        b->setArtwork(QLatin1String(art));
        place(b, x, y, w, h, anchors);
    };
    const unsigned topRight = AnchorTop | AnchorRight;
    const unsigned topLeft = AnchorTop | AnchorLeft;
    // Anchored top-right, so they follow the right edge. Example: BtnSysClose at x 681, width 31,
    // leaves a far gap of 0 at width 712, so a 1000-wide window puts it at 969.
    bitmapButton(BtnSysMin, "BtnSysMin", "btn_sysmin", 632, 0, 21, 25, topRight);
    bitmapButton(BtnSysMax, "BtnSysMax", "btn_sysmax", 653, 0, 29, 25, topRight);
    bitmapButton(BtnSysClose, "BtnSysClose", "btn_sysclose", 681, 0, 31, 25, topRight);
    bitmapButton(BtnView, "BtnView", "btn_view", 256, 36, 70, 50, topLeft);
    bitmapButton(BtnHomepage, "BtnHomepage", "btn_homepage", 330, 36, 70, 50, topLeft);
    bitmapButton(BtnZoomAll, "BtnZoomAll", "btn_zoomall", 465, 56, 32, 32, topRight);
    bitmapButton(BtnZoomWin, "BtnZoomWin", "btn_zoomwin", 498, 56, 32, 32, topRight);
    bitmapButton(BtnZoomOut, "BtnZoomOut", "btn_zoomout", 531, 56, 32, 32, topRight);
    bitmapButton(BtnZoomIn, "BtnZoomIn", "btn_zoomin", 564, 56, 32, 32, topRight);
    bitmapButton(BtnPan, "BtnPan", "btn_pan", 597, 56, 32, 32, topRight);
    bitmapButton(BtnLayer, "BtnLayer", "btn_layer", 630, 56, 32, 32, topRight);
    bitmapButton(BtnPrint, "BtnPrint", "btn_print", 663, 56, 32, 32, topRight);

    RzSplitter1 = new QSplitter(Qt::Horizontal, this);
    RzSplitter1->setObjectName(QStringLiteral("RzSplitter1"));
    RzSplitter1->setHandleWidth(3);
    RzSplitter1->setChildrenCollapsible(false);
    RzSplitter1->setStyleSheet(
        QStringLiteral("QSplitter#RzSplitter1 { background: rgb(190,190,190); border: 1px solid "
                       "rgb(120,120,120); border-radius: 3px; }"
                       "QSplitter#RzSplitter1::handle { background: black; }"));
    // Anchored on all four sides, so the splitter stretches with the window and keeps its design
    // margins.
    place(RzSplitter1, 6, 90, 701, 390, AnchorAll);

    auto pane = [&](const char* name) {
        auto* w = new QWidget;
        w->setObjectName(QLatin1String(name));
        w->setAutoFillBackground(true);
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, kPaneGrey);
        w->setPalette(pal);
        w->setContentsMargins(1, 1, 1, 1);
        return w;
    };
    LeftPane = pane("LeftPane");
    RightPane = pane("RightPane");
    RzSplitter1->addWidget(LeftPane);
    RzSplitter1->addWidget(RightPane);
    // Extra width goes to the right pane; the left pane keeps its size when the window grows.
    RzSplitter1->setStretchFactor(0, 0);
    RzSplitter1->setStretchFactor(1, 1);
    RzSplitter1->setSizes({310, 388});

    auto* leftLayout = new QVBoxLayout(LeftPane);
    leftLayout->setContentsMargins(1, 1, 1, 1);
    leftLayout->setSpacing(0);
    RzPanel2 = new QWidget;
    RzPanel2->setObjectName(QStringLiteral("RzPanel2"));
    RzPanel2->setFixedHeight(28);
    leftLayout->addWidget(RzPanel2);
    LeftViews = new QWidget;
    LeftViews->setObjectName(QStringLiteral("LeftViews"));
    leftLayout->addWidget(LeftViews, 1);

    // These buttons are not in a layout; layoutControls pins them to the right of RzPanel2 by
    // hand.
    BtnUp = new TFlatToolButton(RzPanel2);
    BtnUp->setObjectName(QStringLiteral("BtnUp"));
    BtnUp->setIcon(ImageList1.value(0));
    BtnRefresh = new TFlatToolButton(RzPanel2);
    BtnRefresh->setObjectName(QStringLiteral("BtnRefresh"));
    BtnRefresh->setIcon(ImageList1.value(10));

    auto* rightLayout = new QVBoxLayout(RightPane);
    rightLayout->setContentsMargins(1, 1, 1, 1);
    rightLayout->setSpacing(0);
    RzPanelBk = new QWidget;
    RzPanelBk->setObjectName(QStringLiteral("RzPanelBk"));
    RzPanelBk->setAutoFillBackground(true);
    rightLayout->addWidget(RzPanelBk, 1);
    RzPanelMsg = new QLabel;
    RzPanelMsg->setObjectName(QStringLiteral("RzPanelMsg"));
    RzPanelMsg->setFixedHeight(16);
    RzPanelMsg->setFont(QFont(QStringLiteral("Tahoma"), 8));
    RzPanelMsg->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    RzPanelMsg->setStyleSheet(QStringLiteral("QLabel { background: black; color: white; }"));
    rightLayout->addWidget(RzPanelMsg);
    // A drawing that opened with damage or other warnings says so here; a
    // click shows the whole list.
    auto* msgLayout = new QHBoxLayout(RzPanelMsg);
    msgLayout->setContentsMargins(0, 0, 4, 0);
    msgLayout->addStretch(1);
    LabelLoadNote = new QLabel;
    LabelLoadNote->setObjectName(QStringLiteral("LabelLoadNote"));
    LabelLoadNote->setStyleSheet(QStringLiteral("QLabel { background: black; color: #ffd24a; }"));
    LabelLoadNote->setCursor(Qt::PointingHandCursor);
    LabelLoadNote->setToolTip(QStringLiteral("单击查看详细信息"));
    // Lets this window's event filter see the label's events, which is how the click that shows
    // the list is caught.
    LabelLoadNote->installEventFilter(this);
    LabelLoadNote->hide();
    msgLayout->addWidget(LabelLoadNote);

    createViewerControls();

    RzPanelDis = new QLabel(RzPanelBk);
    RzPanelDis->setObjectName(QStringLiteral("RzPanelDis"));
    RzPanelDis->setStyleSheet(QStringLiteral("QLabel { background: black; }"));
    RzPanelDis->setGeometry(0, 0, 382, 368);

    PanelWaite = new QLabel(RzPanelBk);
    PanelWaite->setObjectName(QStringLiteral("PanelWaite"));
    PanelWaite->setAlignment(Qt::AlignCenter);
    PanelWaite->setStyleSheet(
        QStringLiteral("QLabel { background: black; color: white; border: 2px solid white; }"));
    PanelWaite->setGeometry(114, 44, 185, 41);
    PanelWaite->hide();
    // Under the wait notice, while a long load runs: how far it got, and a
    // way out.
    PanelProgress = new QWidget(RzPanelBk);
    PanelProgress->setObjectName(QStringLiteral("PanelProgress"));
    PanelProgress->setAutoFillBackground(true);
    PanelProgress->setStyleSheet(QStringLiteral("QWidget#PanelProgress { background: black; }"));
    auto* progressLayout = new QHBoxLayout(PanelProgress);
    progressLayout->setContentsMargins(4, 2, 2, 2);
    progressLayout->setSpacing(4);
    LoadProgressBar = new QProgressBar;
    LoadProgressBar->setObjectName(QStringLiteral("LoadProgressBar"));
    // The bar counts in thousandths, so a fraction of the load maps to fraction × 1000.
    LoadProgressBar->setRange(0, 1000);
    LoadProgressBar->setTextVisible(false);
    LoadProgressBar->setFixedHeight(10);
    progressLayout->addWidget(LoadProgressBar, 1);
    BtnCancelLoad = new QPushButton;
    BtnCancelLoad->setObjectName(QStringLiteral("BtnCancelLoad"));
    BtnCancelLoad->setFixedHeight(22);
    progressLayout->addWidget(BtnCancelLoad);
    InputHoldOff::allowDuringLoad(BtnCancelLoad);
    // Only asks the viewer to stop; the open already under way returns by itself.
    connect(BtnCancelLoad, &QPushButton::clicked, this, [this] { DwgViewX1->cancelLoad(); });
    PanelProgress->hide();
    RzPanelBk->installEventFilter(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    // One-shot with a 100 ms delay after the first activation before Timer1Timer maximises the
    // window.
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TFrmCAD::Timer1Timer);

    connect(BtnView, &QAbstractButton::clicked, this, &TFrmCAD::BtnViewClick);
    connect(BtnHomepage, &QAbstractButton::clicked, this, &TFrmCAD::PM_HomepageClick);
    connect(BtnZoomAll, &QAbstractButton::clicked, this, &TFrmCAD::BtnZoomAllClick);
    connect(BtnZoomWin, &QAbstractButton::clicked, this, &TFrmCAD::BtnZoomWinClick);
    connect(BtnZoomOut, &QAbstractButton::clicked, this, &TFrmCAD::BtnZoomOutClick);
    connect(BtnZoomIn, &QAbstractButton::clicked, this, &TFrmCAD::BtnZoomInClick);
    connect(BtnPan, &QAbstractButton::clicked, this, &TFrmCAD::BtnPanClick);
    connect(BtnLayer, &QAbstractButton::clicked, this, &TFrmCAD::BtnLayerClick);
    connect(BtnPrint, &QAbstractButton::clicked, this, &TFrmCAD::BtnPrintClick);
}

void TFrmCAD::createMenus() {
    PopupMenuView = new QMenu(this);
    PopupMenuView->setObjectName(QStringLiteral("PopupMenuView"));
    PM_View = PopupMenuView->addMenu(QString());
    PM_View->setObjectName(QStringLiteral("PM_View"));
    ViewGroup = new QActionGroup(this);
    // Exclusive group: checking one view item unchecks the others. Each item's tag (0, 1 or 2) is
    // kept as action data, so the handler can tell which view was picked.
    ViewGroup->setExclusive(true);
    auto viewItem = [&](QAction*& a, const char* name, int tag) {
        a = PM_View->addAction(QString());
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        a->setData(tag);
        ViewGroup->addAction(a);
    };
    viewItem(PM_Report, "PM_Report", 0);
    viewItem(PM_List, "PM_List", 1);
    viewItem(PM_Thumbnail, "PM_Thumbnail", 2);
    PopupMenuView->addSeparator();
    PM_Options = PopupMenuView->addAction(QString());
    PM_Options->setObjectName(QStringLiteral("PM_Options"));
    PM_Homepage = PopupMenuView->addAction(QString());
    PM_Homepage->setObjectName(QStringLiteral("PM_Homepage"));
    PopupMenuView->addSeparator();
    PM_Exit = PopupMenuView->addAction(QString());
    PM_Exit->setObjectName(QStringLiteral("PM_Exit"));
    connect(PM_Options, &QAction::triggered, this, &TFrmCAD::PM_OptionsClick);
    connect(PM_Homepage, &QAction::triggered, this, &TFrmCAD::PM_HomepageClick);
    connect(PM_Exit, &QAction::triggered, this, &TFrmCAD::PM_ExitClick);

    PopupMenuList = new QMenu(this);
    PopupMenuList->setObjectName(QStringLiteral("PopupMenuList"));
    PM_OpenFile = PopupMenuList->addAction(QString());
    PM_OpenFile->setObjectName(QStringLiteral("PM_OpenFile"));
    PM_Shellopenfile = PopupMenuList->addAction(QString());
    PM_Shellopenfile->setObjectName(QStringLiteral("PM_Shellopenfile"));
    PopupMenuList->addSeparator();
    PM_Delete = PopupMenuList->addAction(ImageList1.value(8), QString());
    PM_Delete->setObjectName(QStringLiteral("PM_Delete"));
    PM_Rename = PopupMenuList->addAction(QString());
    PM_Rename->setObjectName(QStringLiteral("PM_Rename"));
    PopupMenuList->addSeparator();
    PM_Properties = PopupMenuList->addAction(ImageList1.value(9), QString());
    PM_Properties->setObjectName(QStringLiteral("PM_Properties"));

    PopupMenuSys = new QMenu(this);
    PopupMenuSys->setObjectName(QStringLiteral("PopupMenuSys"));
    PM_MinSize = PopupMenuSys->addAction(ImageList1.value(1), QString());
    PM_MinSize->setObjectName(QStringLiteral("PM_MinSize"));
    PopupMenuSys->addSeparator();
    PM_Close = PopupMenuSys->addAction(ImageList1.value(2), QString());
    PM_Close->setObjectName(QStringLiteral("PM_Close"));
    // The shortcut is shown inside the context menu.
    PM_Close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    PM_Close->setShortcutVisibleInContextMenu(true);
}

void TFrmCAD::layoutControls() {
    for (const Placed& p : placed_) {
        if (p.design.isEmpty())  // sized to its content; only its position is fixed
            continue;
        // Each control is placed from its own design rectangle, design size, current size and
        // anchors.
        p.widget->setGeometry(AnchoredRect(p.design, kDesignSize, size(), p.anchors));
    }
    // Folder bar: combo stretches, the two tool buttons keep to the right.
    const int barW = RzPanel2->width();
    // For a 300-wide bar, BtnUp starts at x 252 and BtnRefresh at 276, each 23 wide, leaving one
    // pixel between them and one at the right end.
    BtnUp->setGeometry(barW - 48, 0, 23, 23);
    BtnRefresh->setGeometry(barW - 24, 0, 23, 23);
}

void TFrmCAD::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutControls();
}

bool TFrmCAD::event(QEvent* e) {
    // Called on every activation; FormActivate acts only the first time.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QWidget::event(e);
}

void TFrmCAD::closeEvent(QCloseEvent* e) {
    // The open under way is inside its own wait: stop it, and close once
    // OpenDrawing has returned to us.
    if (DwgViewX1->isLoading()) {
        closeAfterLoad_ = true;
        DwgViewX1->cancelLoad();
        // Ignoring the event leaves the window open for now.
        e->ignore();
        return;
    }
    // Running FormDestroy here saves settings while the widgets still exist; the destructor then
    // skips it.
    if (!destroyed_) FormDestroy();
    e->accept();
}

void TFrmCAD::ApplyInterfaceText() {
    // Beside the program in the build tree; installed, under share/doc.
    HomepageAddress = GetProgramDir() + QStringLiteral("plendor-guide.htm");
    // cleanPath collapses the "../", giving the guide under share/doc one level above the program
    // directory.
    const QString installedGuide =
        QDir::cleanPath(GetProgramDir() + QStringLiteral("../share/doc/plendor/plendor-guide.htm"));
    // The installed copy is used only when the build-tree copy is missing and the installed one
    // exists; otherwise the build-tree path is kept even if it is missing, and PM_HomepageClick
    // reports that.
    if (!QFileInfo::exists(HomepageAddress) && QFileInfo::exists(installedGuide))
        HomepageAddress = installedGuide;
    EditionLabel = QStringLiteral("免费版");
    ProductTitle = QStringLiteral("Plendor");

    // One of the Song-style names that InstallSongSubstitutes maps onto installed families.
    setFont(QFont(QStringLiteral("宋体"), 9));
    PanelWaite->setFont(QFont(QStringLiteral("宋体"), 9));
    PanelWaite->setText(QStringLiteral("正在打开，请稍候..."));
    BtnCancelLoad->setText(QStringLiteral("取消"));

    BtnView->setToolTip(QStringLiteral("主菜单"));
    BtnHomepage->setToolTip(QStringLiteral("访问主页"));
    BtnPan->setToolTip(QStringLiteral("移动"));
    BtnZoomWin->setToolTip(QStringLiteral("窗口缩放"));
    BtnZoomAll->setToolTip(QStringLiteral("完整视图"));
    BtnZoomOut->setToolTip(QStringLiteral("缩小"));
    BtnZoomIn->setToolTip(QStringLiteral("放大"));
    BtnSysMin->setToolTip(QStringLiteral("最小化"));
    BtnSysMax->setToolTip(QStringLiteral("最大化"));
    BtnLayer->setToolTip(QStringLiteral("图层"));
    BtnPrint->setToolTip(QStringLiteral("打印"));
    BtnSysClose->setToolTip(QStringLiteral("关闭"));
    BtnUp->setToolTip(QStringLiteral("上一级文件夹"));
    BtnRefresh->setToolTip(QStringLiteral("刷新"));

    PM_View->setTitle(QStringLiteral("查看(&V)"));
    PM_Report->setText(QStringLiteral("详细信息"));
    PM_List->setText(QStringLiteral("列表"));
    PM_Thumbnail->setText(QStringLiteral("缩略图"));
    PM_Options->setText(QStringLiteral("设置(&O)"));
    PM_Homepage->setText(QStringLiteral("访问主页(&H)"));
    PM_Exit->setText(QStringLiteral("退出(&X)"));
    PM_OpenFile->setText(QStringLiteral("打开(&O)"));
    PM_Shellopenfile->setText(QStringLiteral("用外部程序打开..."));
    PM_MinSize->setText(QStringLiteral("最小化(&N)"));
    PM_Close->setText(QStringLiteral("关闭(&C)"));
    PM_Delete->setText(QStringLiteral("删除(&D)"));
    PM_Rename->setText(QStringLiteral("重命名(&M)"));
    PM_Properties->setText(QStringLiteral("属性(&R)"));
}

void TFrmCAD::FormCreate() {
    // Saved before anything is masked, so FormDestroy can put back exactly the environment the
    // process had.
    std::fegetenv(&savedFenv);
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fenv_t masked;
    std::feholdexcept(&masked);  // clears the flags and masks every exception

    // Must come first: the title below uses ProductTitle and EditionLabel, which it sets.
    ApplyInterfaceText();
    // SettingsFilePath reads ProgramDir, so it is set before LoadSettings runs.
    ProgramDir = GetProgramDir();
    const QString title =
        ProductTitle + QLatin1Char(' ') + QStringLiteral("3.1.8") + QLatin1Char(' ') + EditionLabel;
    setWindowTitle(title);
    // An empty display name stops Qt from appending one to the window title.
    QGuiApplication::setApplicationDisplayName(QString());
    LabelCaption->setText(QStringLiteral("3.1.8 ") + EditionLabel);
    // The caption has no design size, so it takes its size from the new text.
    LabelCaption->adjustSize();

    FirstActivate = true;
    DrawingOpen = false;
    HitIndex = -1;
    ThumbMode = 0;

    CreateLoader();
    try {
        LoadSettings();
        LoadToolSettings();
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    }
    configureViewer();
}

void TFrmCAD::FormActivate() {
    if (!FirstActivate) return;
    FirstActivate = false;
    Timer1->start();
}

void TFrmCAD::Timer1Timer() {
    Timer1->stop();
    MaximizeToWorkArea();
    RestoreStartFolder();
}

void TFrmCAD::MaximizeToWorkArea() {
    // SavedBounds keeps edges with right and bottom exclusive: a window at (10,20) sized 800×600
    // is saved as 10, 20, 810, 620.
    const QRect g = geometry();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // A window that fills the work area already keeps the bounds it had before.
    if (g != work || SavedBounds.isEmpty())
        SavedBounds = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    setGeometry(work);
}

void TFrmCAD::RestoreWindowBounds() {
    // Before the first maximise there is nothing to go back to.
    if (SavedBounds.isEmpty()) return;
    // Turns the exclusive edges back into width and height, so the example above returns to
    // 800×600.
    setGeometry(SavedBounds.Left, SavedBounds.Top, SavedBounds.Right - SavedBounds.Left,
                SavedBounds.Bottom - SavedBounds.Top);
}

void TFrmCAD::FormDestroy() {
    // A second call does nothing, so saving and fenv restore happen once.
    if (destroyed_) return;
    destroyed_ = true;
    // Stops a pending first-activation maximise from firing after teardown.
    Timer1->stop();
    StopLoader();
    try {
        SaveSettings();
        SaveToolSettings();
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    }
    // Restored last, after all work that ran under the masked environment.
    std::fesetenv(&savedFenv);
}

void TFrmCAD::BtnViewClick() {
    // Opens the menu just below the button's bottom-left corner, in screen coordinates.
    PopupMenuView->popup(BtnView->mapToGlobal(QPoint(0, BtnView->height())));
}

void TFrmCAD::PM_HomepageClick() {
    // The guide is a file beside the program; a missing one is said, not ignored.
    const bool local = HomepageAddress.startsWith(u'/');
    if ((local && !QFileInfo::exists(HomepageAddress)) || !OpenWithShell(HomepageAddress))
        QMessageBox::information(this, QStringLiteral("提示"),
                                 QStringLiteral("无法打开主页：\r\n") + HomepageAddress, QMessageBox::Ok);
}

void TFrmCAD::PM_ExitClick() {
    // Goes through closeEvent, so a running load is cancelled before the window closes.
    close();
}
