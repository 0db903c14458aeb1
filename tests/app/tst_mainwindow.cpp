// The main window: texts, fonts, layout, first activation, settings at close,
// and the ways the window closes.

#include "TestSupport.h"

#include "Buttons.h"
#include "CADFunctions.h"
#include "DWGVIEWXLib_TLB.h"

#include <QFontInfo>
#include <QRawFont>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>
#include <csignal>
#include <fenv.h>

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test slot, so every window the slots build below is created after
    // these substitutes are installed.
    void initTestCase() { InstallSongSubstitutes(); }

    // Each slot builds its own WindowFixture, so every window starts from an empty temporary
    // program folder and no settings carry over between slots.
    void hintsAndCaptions() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        const QList<QPair<QWidget*, QString>> hints = {
            {w.BtnView, "主菜单"},      {w.BtnHomepage, "访问主页"}, {w.BtnPan, "移动"},
            {w.BtnZoomWin, "窗口缩放"}, {w.BtnZoomAll, "完整视图"},  {w.BtnZoomOut, "缩小"},
            {w.BtnZoomIn, "放大"},      {w.BtnSysMin, "最小化"},     {w.BtnSysMax, "最大化"},
            {w.BtnLayer, "图层"},       {w.BtnPrint, "打印"},        {w.BtnSysClose, "关闭"},
            {w.BtnUp, "上一级文件夹"},  {w.BtnRefresh, "刷新"}};
        // QCOMPARE inside the loop leaves the slot at the first mismatch, and the report shows the
        // two differing strings, which is enough to find the widget.
        for (const auto& [widget, hint] : hints) QCOMPARE(widget->toolTip(), hint);

        // PM_View is compared through its menuAction because it is a menu; the other entries are
        // plain actions.
        const QList<QPair<QAction*, QString>> captions = {{w.PM_View->menuAction(), "查看(&V)"},
                                                          {w.PM_Report, "详细信息"},
                                                          {w.PM_List, "列表"},
                                                          {w.PM_Thumbnail, "缩略图"},
                                                          {w.PM_Options, "设置(&O)"},
                                                          {w.PM_Homepage, "访问主页(&H)"},
                                                          {w.PM_Exit, "退出(&X)"},
                                                          {w.PM_OpenFile, "打开(&O)"},
                                                          {w.PM_Shellopenfile, "用外部程序打开..."},
                                                          {w.PM_MinSize, "最小化(&N)"},
                                                          {w.PM_Close, "关闭(&C)"},
                                                          {w.PM_Delete, "删除(&D)"},
                                                          {w.PM_Rename, "重命名(&M)"},
                                                          {w.PM_Properties, "属性(&R)"}};
        for (const auto& [action, caption] : captions) QCOMPARE(action->text(), caption);
        QCOMPARE(w.PM_Close->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
        QCOMPARE(w.PanelWaite->text(), QString("正在打开，请稍候..."));

        // No design-time English anywhere the user can read.
        const QRegularExpression latin("[A-Za-z]{2,}");
        // Every action in the window is checked, not only those listed above.
        for (QAction* a : w.findChildren<QAction*>()) {
            // The '&' is removed first, so "查看(&V)" becomes "查看(V)": one Latin letter is left, and
            // the pattern needs two in a row, so accelerator letters never count as English.
            QVERIFY2(!latin.match(QString(a->text()).remove("&")).hasMatch(), qPrintable(a->text()));
        }
        // Each child widget's tooltip is checked, and for labels also their text; the object name
        // in the failure message points to the offending widget.
        for (QWidget* c : w.findChildren<QWidget*>()) {
            QVERIFY2(!latin.match(c->toolTip()).hasMatch(), qPrintable(c->objectName()));
            if (auto* l = qobject_cast<QLabel*>(c))
                QVERIFY2(!latin.match(l->text()).hasMatch(), qPrintable(l->objectName()));
        }
        // The view entries form one radio group and none is checked before start-up chooses.
        QVERIFY(w.ViewGroup->isExclusive());
        // Exactly three actions belong to the group, and none of the three checked on the next
        // line may start checked.
        QCOMPARE(w.ViewGroup->actions().size(), 3);
        QVERIFY(!w.PM_Report->isChecked() && !w.PM_List->isChecked() && !w.PM_Thumbnail->isChecked());
    }

    void titleAndEdition() {
        WindowFixture f;
        // The title is ProductTitle, a space, then the caption text: "Plendor" + " " + "3.1.8
        // 免费版".
        QCOMPARE(f.window->windowTitle(), QString("Plendor 3.1.8 免费版"));
        QCOMPARE(f.window->LabelCaption->text(), QString("3.1.8 免费版"));
        QCOMPARE(f.window->ProductTitle, QString("Plendor"));
        QCOMPARE(f.window->EditionLabel, QString("免费版"));
    }

    void chineseInASongFace() {
        WindowFixture f;
        const QFont font = f.window->font();
        QCOMPARE(font.family(), QString("宋体"));
        QCOMPARE(font.pointSize(), 9);
        // QFontInfo reports the face the font system actually matched, whereas font.family() only
        // echoes what the window asked for.
        const QString resolved = QFontInfo(font).family();
        QVERIFY2(resolved.contains("UMing") || resolved.contains("Sung") || resolved.contains("Serif CJK"),
                 qPrintable(resolved));
        // QRawFont loaded for the Simplified Chinese writing system tells whether the matched face
        // really carries CJK glyphs.
        const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
        QVERIFY(raw.isValid());
        QVERIFY(raw.supportsCharacter(QChar(0x6587)));  // 文
        QVERIFY(raw.familyName().contains("UMing") || raw.familyName().contains("Sung"));
    }

    void designGeometryAndAnchoring() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Timer1->stop();  // keep the design size for this test
        // With FirstActivate cleared, showing the window does not maximise it, so the design size
        // of 712 by 486 stays in place for the checks.
        w.FirstActivate = false;
        w.resize(712, 486);
        // Lets the resize and the layout it triggers run before geometries are read.
        QCoreApplication::processEvents();

        struct Row {
            QWidget* widget;
            QRect rect;
        };
        // Expected rectangles at the design size of 712 by 486.
        const QList<Row> design = {{w.LabelTitle, {0, 0, 712, 25}},    {w.RzSeparator1, {1, 26, 710, 1}},
                                   {w.Image2, {12, 6, 16, 16}},        {w.Image1, {24, 27, 220, 60}},
                                   {w.BtnSysMin, {632, 0, 21, 25}},    {w.BtnSysMax, {653, 0, 29, 25}},
                                   {w.BtnSysClose, {681, 0, 31, 25}},  {w.BtnView, {256, 36, 70, 50}},
                                   {w.BtnHomepage, {330, 36, 70, 50}}, {w.BtnZoomAll, {465, 56, 32, 32}},
                                   {w.BtnZoomWin, {498, 56, 32, 32}},  {w.BtnZoomOut, {531, 56, 32, 32}},
                                   {w.BtnZoomIn, {564, 56, 32, 32}},   {w.BtnPan, {597, 56, 32, 32}},
                                   {w.BtnLayer, {630, 56, 32, 32}},    {w.BtnPrint, {663, 56, 32, 32}},
                                   {w.RzSplitter1, {6, 90, 701, 390}}};
        for (const Row& r : design) QCOMPARE(r.widget->geometry(), r.rect);
        QCOMPARE(w.LabelCaption->pos(), QPoint(33, 7));
        QCOMPARE(w.RzPanelMsg->height(), 16);
        const int leftWidth = w.LeftPane->width();
        // The splitter may round the pane width, so 308 to 312 all pass.
        QVERIFY(qAbs(leftWidth - 310) <= 2);

        w.resize(912, 586);  // 200 wider, 100 higher
        QCoreApplication::processEvents();
        // These buttons are anchored to the right, so they move 200 across and not at all down;
        // BtnPrint goes from x 663 to 863, and BtnSysClose from 681 to 881, keeping its right edge
        // on the window's edge.
        for (QWidget* b : {static_cast<QWidget*>(w.BtnZoomAll), static_cast<QWidget*>(w.BtnPrint),
                           static_cast<QWidget*>(w.BtnSysClose), static_cast<QWidget*>(w.BtnSysMin)}) {
            const auto it =
                std::find_if(design.begin(), design.end(), [b](const Row& r) { return r.widget == b; });
            QCOMPARE(b->geometry(), it->rect.translated(200, 0));
        }
        // Left-anchored controls keep their exact design rectangles.
        QCOMPARE(w.BtnView->geometry(), QRect(256, 36, 70, 50));
        QCOMPARE(w.BtnHomepage->geometry(), QRect(330, 36, 70, 50));
        QCOMPARE(w.Image1->geometry(), QRect(24, 27, 220, 60));
        // The splitter is anchored on all sides: 701 + 200 = 901 wide and 390 + 100 = 490 high.
        QCOMPARE(w.RzSplitter1->geometry(), QRect(6, 90, 901, 490));
        // QTRY is used because the splitter may hand out the new space after further events; the
        // left pane must end at its earlier width.
        QTRY_COMPARE(w.LeftPane->width(), leftWidth);
    }

    void firstActivationMaximisesOnce() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        // availableGeometry is the screen minus panels and docks, which is the area the first
        // activation must fill.
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        w.show();
        w.activateWindow();
        // Maximising follows activation through the event loop, so the geometry is polled instead
        // of read at once.
        QTRY_COMPARE(w.geometry(), work);
        QVERIFY(!w.FirstActivate);
        // SavedBounds keeps the bounds from before maximising; Right minus Left gives the design
        // width of 712.
        QCOMPARE(w.SavedBounds.Right - w.SavedBounds.Left, 712);

        // A later activation neither re-maximises nor re-arms the start-up.
        w.setGeometry(50, 60, 640, 480);
        // sendEvent delivers the event synchronously, so the checks right after see its full
        // effect.
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&w, &activate);
        // Timer1 not running shows the start-up work was not armed a second time.
        QVERIFY(!w.Timer1->isActive());
        QCOMPARE(w.geometry(), QRect(50, 60, 640, 480));
    }

    void restoreGoesBackToSavedBounds() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        w.RestoreWindowBounds();  // nothing saved yet: ignored rather than a window without size
        // The size is still the design size, not an empty rectangle.
        QCOMPARE(w.size(), QSize(712, 486));
        w.setGeometry(40, 50, 700, 500);
        w.MaximizeToWorkArea();
        QCOMPARE(w.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
        w.RestoreWindowBounds();
        // Restoring after MaximizeToWorkArea returns exactly the rectangle set before it.
        QCOMPARE(w.geometry(), QRect(40, 50, 700, 500));
    }

    void closingWithoutSettingsCreatesTheFile() {
        WindowFixture f;
        QVERIFY(!QFile::exists(f.iniPath()));
        // Exit goes through the same closing path as a normal close, which writes the settings
        // file even though none existed.
        f.window->PM_ExitClick();
        QVERIFY(f.window->Destroyed());
        QFile ini(f.iniPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(ini.readAll());
        // Defaults written for a first run, for example ThumbW=80 and Default=7 under [LANGUAGE].
        for (const char* key : {"[NORMAL]", "ViewType=0", "[OPTIONS]", "ThumbW=80", "ShowHidden=1",
                                "BkColor=0", "[LANGUAGE]", "Default=7"})
            QVERIFY2(text.contains(QLatin1String(key)), key);
        // Sections must appear in this order: NORMAL, then OPTIONS, then LANGUAGE.
        QVERIFY(text.indexOf("[NORMAL]") < text.indexOf("[OPTIONS]"));
        QVERIFY(text.indexOf("[OPTIONS]") < text.indexOf("[LANGUAGE]"));
    }

    void storedSettingsReachTheControls() {
        // The seeded file uses CRLF line ends, as read by the window at construction.
        WindowFixture f("[OPTIONS]\r\nBkColor=3\r\nShowHidden=0\r\nLoadAllFile=1\r\n");
        TFrmCAD& w = *f.window;
        QCOMPARE(w.BkColor, 3);
        // The control receives the same index as a short.
        QCOMPARE(w.DwgViewX1->background(), short(3));
        // Index 3 paints the panel behind the view in QColor(0, 128, 0).
        QCOMPARE(w.RzPanelBk->palette().color(QPalette::Window), QColor(0, 128, 0));
        QVERIFY(!w.ShowHidden);
        QVERIFY(w.LoadAllFile);
    }

    void outOfRangeBackgroundIsBlack() {
        WindowFixture f("[OPTIONS]\r\nBkColor=12\r\n");
        // An index of 12 is outside the accepted range, so the window falls back to 0 and paints
        // black.
        QCOMPARE(f.window->BkColor, 0);
        QCOMPARE(f.window->RzPanelBk->palette().color(QPalette::Window), QColor(0, 0, 0));
    }

    void unwritableSettingsStillEndNormally() {
        // A folder where the file should be: no write can succeed, even as root.
        WindowFixture f;
        // A directory at the settings file's path makes every attempt to open it for writing fail.
        QVERIFY(QDir().mkdir(f.iniPath()));
        MessageBoxCatcher box;
        // Armed before close so the catcher's timer is already polling when the error box goes
        // modal inside close.
        box.arm();
        f.window->close();
        QTRY_VERIFY(box.seen);
        QVERIFY(f.window->Destroyed());
        // Only the start of the message is fixed; the rest names the path.
        QVERIFY2(box.text.startsWith("Unable to write to"), qPrintable(box.text));
        QVERIFY(box.text.contains("Korvane.ini"));
    }

    void floatingPointExceptionsMaskedForTheWindowsLife() {
        // Traps on division by zero are turned on before the window exists, to see whether the
        // window changes the mask.
        feenableexcept(FE_DIVBYZERO);
        {
            WindowFixture f;
            // While the window lives, all floating-point traps are masked.
            QCOMPARE(fegetexcept(), 0);
            f.window->close();
            // After close the mask present before construction is back in force.
            QCOMPARE(fegetexcept(), FE_DIVBYZERO);
        }
        // Clears the trap again so later slots run without it.
        fedisableexcept(FE_ALL_EXCEPT);
    }

    void terminationSignalClosesNormally() {
        WindowFixture f;
        // Installs the signal handling for this window before the signal is raised.
        CloseWindowOnTerminationSignals(f.window.get());
        f.window->show();
        ::raise(SIGTERM);
        // The close triggered by SIGTERM completes later through the event loop, hence the
        // polling.
        QTRY_VERIFY(f.window->Destroyed());
        // The settings file exists, so the signal took the normal closing path that saves
        // settings.
        QVERIFY(QFile::exists(f.iniPath()));
    }

    void mainMenuOpensBelowItsButton() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Stops the start-up timer so the window is not resized while the menu position is
        // measured.
        w.Timer1->stop();
        QTest::mouseClick(w.BtnView, Qt::LeftButton);
        QTRY_VERIFY(w.PopupMenuView->isVisible());
        // The menu's top-left sits at the button's bottom-left in global coordinates.
        QCOMPARE(w.PopupMenuView->pos(), w.BtnView->mapToGlobal(QPoint(0, w.BtnView->height())));
        w.PopupMenuView->close();
    }

    void homepageOpensTheShippedGuide() {
        WindowFixture f;
        // An empty guide file in the program folder is enough for the homepage action to find it.
        QFile guide(f.dir.filePath("plendor-guide.htm"));
        QVERIFY(guide.open(QIODevice::WriteOnly));
        guide.close();
        QStringList opened;
        // Replaces the desktop opener with a recorder that reports success; it returns the old
        // opener.
        const DesktopOpener previous = SetDesktopOpener([&](const QString& a) {
            opened << a;
            return true;
        });
        QTest::mouseClick(f.window->BtnHomepage, Qt::LeftButton);
        f.window->PM_Homepage->trigger();
        // Restores the opener before any check, so a failing check cannot leave the recorder
        // installed.
        SetDesktopOpener(previous);
        // One open each for the button click and the menu action; only the first path is checked
        // for the guide's name.
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened.at(0).endsWith("plendor-guide.htm"));
    }
};

// QTEST_MAIN supplies main() with a QApplication; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
