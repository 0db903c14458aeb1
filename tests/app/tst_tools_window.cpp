// The main window's viewer tools and the rough edges a new user met, driven
// through the real window: menu, keys, status strip, drops, recent drawings,
// window state, start-up, failure boxes, rename, home page, Properties and
// thumbnails.

#include "TestSupport.h"

#include "../viewer/PlanFixture.h"
#include "Buttons.h"
#include "DWGVIEWXLib_TLB.h"
#include "DrawingUnits.h"
#include "FindTextDialog.h"
#include "MeasureTool.h"
#include "PropertiesDialog.h"
#include "RzShellList.h"
#include "ThumbGrid.h"
#include "ThumbInfo.h"
#include "UnitRename.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

namespace {

// Writes the plan fixture's DXF bytes to path and returns that path. If the file cannot be opened
// for writing it returns an empty string instead, so the result can be passed straight to
// OpenDrawing or TPropertiesDialog.
QString writePlan(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(planDxf());
    return path;
}

// Creates or truncates path with a one-byte body, because only the name and the file's existence
// matter here. A failed QVERIFY returns from this helper only, but QTest has already recorded the
// failure for the calling test.
void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// Takes the first argument of each recorded commandRun emission as text, in emission order. This
// lets a sequence of key presses be compared with one literal list.
QStringList commandsOf(const QSignalSpy& spy) {
    QStringList names;
    for (const QList<QVariant>& call : spy) names << call.at(0).toString();
    return names;
}

// The primary screen's available geometry, meaning the area left free by panels. The maximised
// first frame and the restored layout are compared with it.
QRect workArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// Timer1 is stopped only after the window is exposed, so it cannot fire later and override the
// folder a test sets.
void showStarted(TFrmCAD& w) {
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Timer1->stop();  // the tests choose folders themselves
}

// Maps a world point through the viewer's current transform and rounds each axis to the nearest
// pixel. The result depends on the zoom at call time, so take it after the drawing has opened.
QPoint onScreen(const TDwgViewX* v, cad::render::Vec2 world) {
    const cad::render::Vec2 s = v->viewTransform().worldToScreen(world);
    return {int(std::lround(s.x)), int(std::lround(s.y))};
}

// Records every size a widget is given.
class SizeLog : public QObject {
public:
    // Filters w's events from construction on, so only resizes after this point are logged.
    explicit SizeLog(QWidget* w) { w->installEventFilter(this); }
    QList<QSize> sizes;
    // Logs each resize's new size and returns false, so the widget still handles the event as
    // usual.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize) sizes << static_cast<QResizeEvent*>(e)->size();
        return false;
    }
};

}  // namespace

// Each slot builds its own WindowFixture and window. The only process-wide state touched is the
// start-argument override, which firstFrameIsFinalAndShowsTheChosenFolder clears again.
class TestToolsWindow : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first slot, so every window created below is built after
    // InstallSongSubstitutes has run.
    void initTestCase() { InstallSongSubstitutes(); }

    // Separators are recorded as "-", so the comparison also pins where they fall. The new tool
    // entries must come after the existing Exit entry, behind their own separator.
    void newMenuEntriesFollowTheExistingOnes() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        QStringList texts;
        for (QAction* a : w.PopupMenuView->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(texts, (QStringList{"查看(&V)", "-", "设置(&O)", "访问主页(&H)", "-", "退出(&X)", "-",
                                     "最近打开的图纸", "查找文字", "测量距离", "测量面积", "导出"}));
        // Distance and area take plain D and A with no modifier. This is why keysDriveTheViewer
        // checks that letters typed in the file list start no measure.
        QCOMPARE(w.PM_FindText->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        QCOMPARE(w.PM_MeasureDistance->shortcut(), QKeySequence(Qt::Key_D));
        QCOMPARE(w.PM_MeasureArea->shortcut(), QKeySequence(Qt::Key_A));
        // Without a drawing the tools are offered but disabled.
        emit w.PopupMenuView->aboutToShow();
        // Emitting aboutToShow by hand runs the menu's refresh without opening it. With no drawing
        // open the measure and export entries must come out disabled.
        QVERIFY(!w.PM_MeasureDistance->isEnabled());
        QVERIFY(!w.PM_Export->isEnabled());
    }

    // LabelCoords must sit in the status strip before LabelLoadNote. Its text must come from the
    // world point that the rounded pixel maps back to, with four as CoordinateText's third
    // argument and the decimal count taken from the current view scale.
    void coordinatesInTheStatusStrip() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        showStarted(w);
        w.OpenDrawing(writePlan(f.dir.filePath("plan.dxf")));
        QVERIFY(w.DrawingOpen);
        auto* strip = qobject_cast<QHBoxLayout*>(w.RzPanelMsg->layout());
        QVERIFY(strip->indexOf(w.LabelCoords) >= 0);
        QVERIFY(strip->indexOf(w.LabelCoords) < strip->indexOf(w.LabelLoadNote));
        const QPoint at = onScreen(w.DwgViewX1, {100, 0});
        QTest::mouseMove(w.DwgViewX1, at);
        QTRY_VERIFY(w.LabelCoords->isVisible());
        // The expected point is recomputed from the rounded pixel, not taken as (100, 0). Rounding
        // shifts it slightly, and this way the check holds at whatever zoom the drawing opened.
        const auto world = w.DwgViewX1->viewTransform().screenToWorld({double(at.x()), double(at.y())});
        QCOMPARE(w.LabelCoords->text(),
                 CoordinateText(world.x, world.y, 4, DecimalsForScale(w.DwgViewX1->viewTransform().scale())));
        QVERIFY(w.LabelCoords->text().endsWith(QStringLiteral(" 毫米")));
        SaveShot(&w, QStringLiteral("status-coordinates"));
        // A synthetic Leave event stands in for the pointer leaving the viewer. The label must
        // hide at once, without any wait.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w.DwgViewX1, &leave);
        QVERIFY(w.LabelCoords->isHidden());
        // A failed open leaves no position behind.
        QTest::mouseMove(w.DwgViewX1, at + QPoint(5, 5));
        QTRY_VERIFY(w.LabelCoords->isVisible());
        MessageBoxCatcher box;
        box.arm();
        // No notes.txt is created in this test. Opening it must raise a message box, which the
        // armed catcher answers, and must also clear the shown position.
        w.OpenDrawing(f.dir.filePath("notes.txt"));
        QTRY_VERIFY(box.seen);
        QVERIFY(w.LabelCoords->isHidden());
    }

    // The window has to be active before key clicks reach the focused viewer. Otherwise the
    // shortcuts would go nowhere and the spy would stay empty.
    void keysDriveTheViewer() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        showStarted(w);
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.OpenDrawing(writePlan(f.dir.filePath("plan.dxf")));
        w.DwgViewX1->setFocus();
        // Records the view commands that keys, buttons and the menu send to the viewer. It is
        // cleared before the file-list part, so only commands issued from there count.
        QSignalSpy spy(w.DwgViewX1, &TDwgViewX::commandRun);
        QTest::keyClick(w.DwgViewX1, Qt::Key_Plus);
        QTest::keyClick(w.DwgViewX1, Qt::Key_Minus);
        QTest::keyClick(w.DwgViewX1, Qt::Key_Home);
        QCOMPARE(commandsOf(spy), QStringList({"ZoomIn", "ZoomOut", "ZoomAll"}));

        // D and A open distance and area sessions, and Escape ends one.
        QTest::keyClick(w.DwgViewX1, Qt::Key_D);
        QVERIFY(w.MeasureTool->active());
        QCOMPARE(w.MeasureTool->session().mode(), MeasureSession::Mode::Distance);
        QTest::keyClick(w.DwgViewX1, Qt::Key_Escape);
        QVERIFY(!w.MeasureTool->active());
        QTest::keyClick(w.DwgViewX1, Qt::Key_A);
        QCOMPARE(w.MeasureTool->session().mode(), MeasureSession::Mode::Area);
        QVERIFY(w.MeasureTool->active());
        // Another view command ends the measure.
        QTest::mouseClick(w.BtnPan, Qt::LeftButton);
        QVERIFY(!w.MeasureTool->active());

        // Ctrl+O puts the keyboard in the folder list; letters typed there
        // find files and start no measure, Home goes to the first row.
        QTest::keyClick(w.DwgViewX1, Qt::Key_O, Qt::ControlModifier);
        // Ctrl+O must have moved focus onto the list's active view widget itself.
        QWidget* list = w.ShellListFiles->ActiveView();
        QVERIFY(list->hasFocus());
        spy.clear();
        // In the list, A is type-ahead rather than the area shortcut, and Home moves to the first
        // row rather than ZoomAll. So the measure stays off and the spy stays empty.
        QTest::keyClick(list, Qt::Key_A);
        QTest::keyClick(list, Qt::Key_Home);
        QVERIFY(!w.MeasureTool->active());
        QCOMPARE(spy.count(), 0);

        // Ctrl+F also works from the list. The check on FindText guards against the dialog not
        // existing at all.
        QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w.FindText && w.FindText->isVisible());
        w.FindText->hide();

        // The window is reactivated, then Ctrl+P is sent to the window itself. WhenModalShows
        // closes the modal dialog the print opens, so the test does not block, and the spy must
        // then hold exactly PrintDrawing.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        WhenModalShows([](QWidget* dialog) { dialog->close(); });
        QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(commandsOf(spy), QStringList({"PrintDrawing"}));
    }

    // The drop lambda mirrors a real drag: a DragEnter first, then a Drop only if the enter was
    // accepted. A false result from the enter is how a non-drawing is shown to be refused before
    // any drop happens. The drawing's name is non-ASCII, so the path must survive the URL round
    // trip.
    void droppedDrawingOpens() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        const QString plan = writePlan(f.dir.filePath("拖入的图纸.dxf"));
        auto drop = [&](const QString& path) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(path)});
            QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&w, &enter);
            if (!enter.isAccepted()) return false;
            QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&w, &dropped);
            return dropped.isAccepted();
        };
        QVERIFY(drop(plan));
        QTRY_VERIFY(w.DrawingOpen);
        // The status strip shows the opened path after a single leading space.
        QCOMPARE(w.RzPanelMsg->text(), " " + plan);
        // A file that is no drawing is refused at the door.
        touch(f.dir.filePath("readme.txt"));
        QVERIFY(!drop(f.dir.filePath("readme.txt")));
        // A folder is browsed.
        QVERIFY(QDir(f.dir.path()).mkdir("sub"));
        QVERIFY(drop(f.dir.filePath("sub")));
        // Dropping a folder browses it instead of opening it. QTRY allows the folder change to
        // arrive after the drop returns.
        QTRY_COMPARE(w.ShellListFiles->CurrentFolderPath(), f.dir.filePath("sub"));
    }

    // Closing the window writes the ini. Since b was opened last it becomes File1 and a becomes
    // File2, both in the RECENT section, which must come after the existing LANGUAGE section.
    void recentDrawingsKeptInTheirSection() {
        WindowFixture f;
        const QString a = writePlan(f.dir.filePath("a.dxf")), b = writePlan(f.dir.filePath("b.dxf"));
        f.window->OpenDrawing(a);
        f.window->OpenDrawing(b);
        f.window->close();
        QFile ini(f.iniPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(ini.readAll());
        QVERIFY(text.contains("[RECENT]"));
        QVERIFY(text.contains("File1=" + b));
        QVERIFY(text.contains("File2=" + a));
        QVERIFY(text.indexOf("[LANGUAGE]") < text.indexOf("[RECENT]"));  // the classic sections as they were

        // The next start lists them, newest first, and opens one when chosen.
        f.window = std::make_unique<TFrmCAD>();
        TFrmCAD& w = *f.window;
        // aboutToShow rebuilds the recent menu from the stored list. Each entry is numbered with
        // an &N accelerator and two spaces, and the last entry clears the list.
        emit w.PM_Recent->aboutToShow();
        QList<QAction*> items = w.PM_Recent->actions();
        QCOMPARE(items.at(0)->text(), QStringLiteral("&1  b.dxf"));
        QCOMPARE(items.at(1)->text(), QStringLiteral("&2  a.dxf"));
        QCOMPARE(items.last()->text(), QStringLiteral("清除列表"));
        // Triggering the second entry opens a.dxf before trigger returns, which is why DrawingOpen
        // is checked without QTRY.
        items.at(1)->trigger();
        QVERIFY(w.DrawingOpen);
        QCOMPARE(w.DwgViewX1->drawingFile(), a);
        // A drawing that is gone is shown but cannot be chosen.
        QVERIFY(QFile::remove(b));
        emit w.PM_Recent->aboutToShow();
        items = w.PM_Recent->actions();
        QCOMPARE(items.at(0)->text(), QStringLiteral("&1  a.dxf"));
        QVERIFY(!items.at(1)->isEnabled());
        items.last()->trigger();  // 清除列表
        // Once cleared, the first entry is the placeholder text.
        QCOMPARE(w.PM_Recent->actions().at(0)->text(), QStringLiteral("（无）"));
    }

    // The geometry set before MaximizeToWorkArea is what gets saved, so the ini holds
    // 60/70/520/400 rather than the maximised size. It also holds the splitter's left size of 200.
    void windowStateKeptAndRestored() {
        WindowFixture f;
        {
            TFrmCAD& w = *f.window;
            showStarted(w);
            w.setGeometry(60, 70, 520, 400);
            w.MaximizeToWorkArea();
            w.RzSplitter1->setSizes({200, 400});
            // QTRY waits for the new splitter sizes to reach the pane's width through layout.
            QTRY_COMPARE(w.LeftPane->width(), 200);
            w.close();
        }
        QFile ini(f.iniPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(ini.readAll());
        for (const char* key :
             {"[WINDOW]", "Left=60", "Top=70", "Width=520", "Height=400", "SplitterLeft=200"})
            QVERIFY2(text.contains(QLatin1String(key)), key);

        // The new window has its saved 520x400 size from construction on. PrepareFirstFrame then
        // puts it on the work area, so it is already maximised before it is first shown.
        f.window = std::make_unique<TFrmCAD>();
        TFrmCAD& w = *f.window;
        QCOMPARE(w.size(), QSize(520, 400));
        w.PrepareFirstFrame();
        QCOMPARE(w.geometry(), workArea());
        w.show();
        w.activateWindow();
        // Once the first activation has run and Timer1 has stopped, the splitter must be back at
        // the saved 200.
        QTRY_VERIFY(!w.FirstActivate && !w.Timer1->isActive());
        QTRY_COMPARE(w.LeftPane->width(), 200);
        // RestoreWindowBounds brings back the saved normal geometry exactly.
        w.RestoreWindowBounds();
        QCOMPARE(w.geometry(), QRect(60, 70, 520, 400));
    }

    // The override is static state naming a folder with one drawing. It is cleared after the
    // fixture's scope, or every later window in the process would start in this folder.
    void firstFrameIsFinalAndShowsTheChosenFolder() {
        QTemporaryDir folder;
        touch(folder.filePath("a.dwg"));
        const QString arg = folder.path();
        TFrmCAD::SetStartArgumentOverride(&arg);
        {
            WindowFixture f;
            TFrmCAD& w = *f.window;
            // Installed before show, so every size the window ever receives is logged. Each logged
            // size must equal the work area, which proves no intermediate frame was laid out.
            SizeLog sizes(&w);
            bool listShownBeforeFolder = false;
            // Records whether LeftViews was already visible at any folder change. It must stay
            // false, so the list appears only once it shows the chosen folder.
            connect(w.ShellListFiles, &TRzShellList::OnFolderChanged, this,
                    [&] { listShownBeforeFolder = listShownBeforeFolder || w.LeftViews->isVisible(); });
            w.PrepareFirstFrame();
            // Keeps the browser hidden until the start-up that follows activation, which is why
            // LeftViews is still hidden right after the window is exposed.
            w.HoldBrowserUntilStart();
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QCOMPARE(w.geometry(), workArea());
            QVERIFY(w.LeftViews->isHidden());  // the namespace root is never shown
            w.activateWindow();
            // Activation runs the start-up, which shows LeftViews with the argument's folder
            // current.
            QTRY_VERIFY(w.LeftViews->isVisible());
            QCOMPARE(w.ShellListFiles->CurrentFolderPath(), folder.path());
            QVERIFY(!listShownBeforeFolder);
            for (const QSize& s : sizes.sizes) QCOMPARE(s, workArea().size());  // no second frame
        }
        TFrmCAD::SetStartArgumentOverride(nullptr);
    }

    void folderBarButtonsStayAndTheDrawingTakesNewWidth() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        showStarted(w);
        w.resize(760, 520);
        // QTRY waits for the layout to follow the resize.
        QTRY_COMPARE(w.RzSplitter1->width(), 760 - 11);
        // The splitter dragged far to the left: both buttons still at the bar's right end.
        w.RzSplitter1->setSizes({1, 700});
        // The pane is expected to end at, or within two pixels of, its minimum width.
        QTRY_VERIFY(w.LeftPane->width() <= w.LeftPane->minimumWidth() + 2);
        const int bar = w.RzPanel2->width();
        // Both buttons are 23x23 at the top of RzPanel2, with Refresh against the right edge and
        // Up one 24-pixel step to its left. For example, a 200-pixel bar puts Refresh at x 176 and
        // Up at x 152.
        QCOMPARE(w.BtnRefresh->geometry(), QRect(bar - 24, 0, 23, 23));
        QCOMPARE(w.BtnUp->geometry(), QRect(bar - 48, 0, 23, 23));
        QVERIFY(w.BtnUp->isVisible() && w.BtnRefresh->isVisible());
        // Back out to the right: they follow.
        w.RzSplitter1->setSizes({400, 300});
        QTRY_COMPARE(w.BtnRefresh->geometry(), QRect(w.RzPanel2->width() - 24, 0, 23, 23));

        // A wider window: all of it goes to the drawing.
        const int left = w.LeftPane->width(), right = w.RightPane->width();
        w.resize(w.width() + 300, w.height());
        QTRY_COMPARE(w.RightPane->width(), right + 300);
        QCOMPARE(w.LeftPane->width(), left);
    }

    void failureBoxNamesTheFileAndWaitPanelGoes() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        showStarted(w);
        // A release code no program has written yet: the reader refuses it.
        QTemporaryDir folder;
        const QString old = folder.filePath(QStringLiteral("未来版本.dwg"));
        {
            QFile file(old);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The release-code header is followed by 4096 zero bytes.
            file.write(QByteArray("AC1099") + QByteArray(4096, '\0'));
        }
        QString text;
        bool waitUnderBox = false;
        // Records the box text and whether PanelWaite was still visible at that moment. It then
        // accepts the box so OpenDrawing can return.
        WhenModalShows([&](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                text = box->text();
                waitUnderBox = w.PanelWaite->isVisible();
                box->accept();
            }
        });
        w.OpenDrawing(old);
        // The message must name the file, non-ASCII name included, and carry the fixed
        // cannot-display sentence.
        QVERIFY2(text.contains(QStringLiteral("未来版本.dwg")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("该文件暂时无法显示。")));
        QVERIFY(waitUnderBox);              // the box shows over the wait panel...
        QVERIFY(w.PanelWaite->isHidden());  // ...which goes with it
        // After the failure RzPanelDis must be shown and the status text emptied.
        QVERIFY(!w.RzPanelDis->isHidden());
        QCOMPARE(w.RzPanelMsg->text(), QString());
    }

    // PopupSource is set to the file list so PM_RenameClick acts on the list's selected row, as if
    // the menu had been opened there.
    void renamingTheOpenDrawingUpdatesTheStatusStrip() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        const QString plan = writePlan(f.dir.filePath("plan.dxf"));
        w.ShellListFiles->SetFolderPath(f.dir.path());
        w.OpenDrawing(plan);
        w.ShellListFiles->SelectRow(w.ShellListFiles->RowOfCaption("plan.dxf"));
        w.PopupSource = w.ShellListFiles;
        // OK is clicked through a queued call, so it fires once the dialog's own event loop is
        // running.
        WhenModalShows([](QWidget* modal) {
            auto* dlg = qobject_cast<TFrmRename*>(modal);
            QVERIFY(dlg);
            dlg->EditNewName->setText(QStringLiteral("总平面图.dxf"));
            QMetaObject::invokeMethod(dlg->BtnOk, "click", Qt::QueuedConnection);
        });
        w.PM_RenameClick();
        const QString renamed = f.dir.filePath("总平面图.dxf");
        QVERIFY(QFile::exists(renamed));
        QCOMPARE(w.RzPanelMsg->text(), " " + renamed);
        QCOMPARE(w.DwgViewX1->drawingFile(), renamed);
        // The renamed path must replace the old one at the front of the recent list. It is
        // compared as a std::string because that is what paths() holds.
        QCOMPARE(w.RecentDrawings.paths().front(), renamed.toStdString());
    }

    // With no guide file next to the program, PM_HomepageClick must report the failure in a box
    // with the shown title, naming the file it looked for.
    void homepageFailureIsSaid() {
        WindowFixture f;  // no guide beside this program
        MessageBoxCatcher box;
        box.arm();
        f.window->PM_HomepageClick();
        QTRY_VERIFY(box.seen);
        QCOMPARE(box.title, QStringLiteral("提示"));
        QVERIFY(box.text.startsWith(QStringLiteral("无法打开主页")));
        QVERIFY(box.text.contains(QStringLiteral("plendor-guide.htm")));
    }

    // Each row gives a sample drawing under the samples directory with its expected version and
    // code-page texts. The R11 row expects the unknown code-page text.
    void propertiesShowDrawingFacts_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("codepage");
        QTest::newRow("DWG 2000") << QStringLiteral(PLENDOR_SAMPLES_DIR
                                                    "/dwg/AC1015/acadsharp/sample_2000.dwg")
                                  << "AC1015（2000 版格式）"
                                  << "ANSI_1252（西欧）";
        QTest::newRow("DWG R11")
            << QStringLiteral(PLENDOR_SAMPLES_DIR "/dwg/AC1009/libredwg/r11/entities-2d.dwg")
            << "AC1009（R11/R12 版格式）"
            << "未知";
    }
    // The entity count shows a reading placeholder until loading ends. QTRY waits for it to change
    // before the other values are compared.
    void propertiesShowDrawingFacts() {
        QFETCH(QString, path);
        QFETCH(QString, version);
        QFETCH(QString, codepage);
        WindowFixture f;  // the window installs the drawing rows
        TPropertiesDialog dlg(path);
        QTRY_VERIFY(dlg.Value(QStringLiteral("实体数:")) != QStringLiteral("正在读取……"));
        QCOMPARE(dlg.Value(QStringLiteral("图纸版本:")), version);
        QCOMPARE(dlg.Value(QStringLiteral("代码页:")), codepage);
        auto* picture = dlg.findChild<QLabel*>(QStringLiteral("DrawingPicture"));
        QVERIFY(picture);
        QVERIFY2(dlg.Value(QStringLiteral("实体数:")).toInt() > 0, qPrintable(dlg.Value(QStringLiteral("实体数:"))));
        // A non-null pixmap means a preview picture was drawn.
        QVERIFY(!picture->pixmap().isNull());
    }

    // The plan fixture must read as 7 entities in the 2000 format, and a DXF must get a preview
    // picture as well.
    void propertiesDrawAPictureForADxf() {
        WindowFixture f;
        TPropertiesDialog dlg(writePlan(f.dir.filePath("plan.dxf")));
        QTRY_COMPARE(dlg.Value(QStringLiteral("实体数:")), QStringLiteral("7"));
        QCOMPARE(dlg.Value(QStringLiteral("图纸版本:")), QStringLiteral("AC1015（2000 版格式）"));
        QVERIFY(!dlg.findChild<QLabel*>(QStringLiteral("DrawingPicture"))->pixmap().isNull());
    }

    // The two names differ only near their ends, so the rendered cells can differ only if captions
    // keep their end. Hovering the second cell must then put its full name at the start of the
    // hint.
    void thumbnailCaptionsKeepTheirEndAndHintTheWholeName() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        showStarted(w);
        QTemporaryDir folder;
        touch(folder.filePath("sample_AC1014.dwg"));
        touch(folder.filePath("sample_AC1015.dwg"));
        w.ShellListFiles->SetFolderPath(folder.path());
        w.PM_Thumbnail->trigger();
        QCOMPARE(w.ShellThumbFiles->ImageCount(), 2);
        const QImage grid = w.ShellThumbFiles->RenderToImage();
        const QRect c0 = w.ShellThumbFiles->CellRect(0), c1 = w.ShellThumbFiles->CellRect(1);
        // Same icon, same type line: only the captions can tell them apart.
        QVERIFY(grid.copy(c0) != grid.copy(c1));
        // The handler is called directly with the cell centre as x and y, without a synthetic
        // mouse event.
        w.ShellThumbFilesMouseMove(Qt::NoModifier, c1.center().x(), c1.center().y());
        QVERIFY(w.ShellThumbFiles->Hint().startsWith(QStringLiteral("sample_AC1015.dwg")));
    }

    // Forty files are listed and the 31st entry is selected and scrolled to, and ViewY above 0
    // proves a scroll happened. A file appearing on disk must be picked up within 5 s, leaving the
    // same file selected and the scroll position unchanged.
    void thumbnailsFollowDiskChangesKeepingSelection() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        showStarted(w);
        QTemporaryDir folder;
        for (int i = 0; i < 40; ++i)
            touch(folder.filePath(QStringLiteral("p%1.dwg").arg(i, 2, 10, QLatin1Char('0'))));
        w.ShellListFiles->SetFolderPath(folder.path());
        w.PM_Thumbnail->trigger();
        w.ShellThumbFiles->SelectOnly(30);
        w.ShellThumbFiles->EnsureVisible(30);
        const int y = w.ShellThumbFiles->ViewY();
        QVERIFY(y > 0);
        QSignalSpy followed(w.ShellListFiles, &TRzShellList::FolderChangedOnDisk);
        touch(folder.filePath("a-new.dwg"));
        QVERIFY(followed.wait(5000));
        QCOMPARE(w.ShellThumbFiles->ImageCount(), 41);
        const std::vector<int> selected = w.ShellThumbFiles->SelectedIndexes();
        QCOMPARE(selected.size(), std::size_t(1));
        // The check goes by the entry's path rather than its index, because the added file can
        // shift indexes.
        QVERIFY(ThumbInfoPath(w.ShellThumbFiles->ImageInfoText(selected.front())).endsWith("p30.dwg"));
        QCOMPARE(w.ShellThumbFiles->ViewY(), y);
    }
};

// Creates the application and runs the private slots in declaration order. The moc include is
// needed because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(TestToolsWindow)
#include "tst_tools_window.moc"
