// Opening drawings from the main window, the failure box, and the view buttons.

#include "TestSupport.h"

#include "Buttons.h"
#include "DWGVIEWXLib_TLB.h"
#include "DiagnosticsDialog.h"
#include "DwgPreview.h"
#include "PathBytes.h"
#include "tests/text/ShapeCompiler.h"
#include "tests/text/ShxFixtures.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The macro and the literal are joined at compile time, so ourSample("flange.dxf") yields "<source
// dir>/samples/flange.dxf".
QString ourSample(const char* name) {
    return QStringLiteral(PLENDOR_SOURCE_DIR "/samples/") + QLatin1String(name);
}

// Gives the first argument of each commandRun emission, in emission order.
QStringList commandsOf(const QSignalSpy& spy) {
    QStringList names;
    for (const QList<QVariant>& call : spy) names << call.at(0).toString();
    return names;
}

// A drawing big enough that its load takes a noticeable while.
QString writeLargeDxf(const QString& path, int lines) {
    // Returns an empty string when the file cannot be created; callers test for that.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    QByteArray chunk;
    // Only an ENTITIES section, without a header, is written.
    chunk += "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < lines; ++i) {
        // Each LINE sits on layer 0 (group 8), with its start at codes 10/20 and its end at 11/21.
        // For i = 1000: start (3.25, 1.5), end (6.75, 2.125), because 1000 % 997 = 3 and 1000 /
        // 997 = 1.
        chunk += "0\nLINE\n8\n0\n10\n" + QByteArray::number(i % 997) + ".25\n20\n" +
                 QByteArray::number(i / 997) + ".5\n11\n" + QByteArray::number(i % 997 + 3) + ".75\n21\n" +
                 QByteArray::number(i / 997 + 1) + ".125\n";
        // Flushes once the buffer passes 1 MiB, so 600000 lines never sit in memory at once.
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    chunk += "0\nENDSEC\n0\nEOF\n";
    f.write(chunk);
    return path;
}

}  // namespace

// Each slot opens drawings through a fresh window and checks the control, the status strip and any
// message box.
class TestOpenViewer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InstallSongSubstitutes(); }

    void extensionDecidesWhatReachesTheControl_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("reachesControl");
        QTest::newRow("upper DXF") << "PART.DXF" << true;
        QTest::newRow("mixed Dxf") << "part.Dxf" << true;
        // A name ending in .bak is refused even though its content is a valid DXF.
        QTest::newRow("backup") << "part.dxf.bak" << false;
        QTest::newRow("text file") << "notes.txt" << false;
    }
    void extensionDecidesWhatReachesTheControl() {
        QFETCH(QString, name);
        QFETCH(bool, reachesControl);
        WindowFixture f;
        TFrmCAD& w = *f.window;
        const QString path = f.dir.filePath(name);
        // Every row copies the same valid drawing, so only the file name decides the outcome.
        QVERIFY(QFile::copy(ourSample("flange.dxf"), path));

        // The failure box is modal inside OpenDrawing, so the catcher must be polling before the
        // call.
        MessageBoxCatcher box;
        box.arm();
        w.OpenDrawing(path);
        QCOMPARE(w.DrawingOpen, reachesControl);
        QCOMPARE(w.DwgViewX1->drawingFile().isEmpty(), !reachesControl);
        QVERIFY(w.PanelWaite->isHidden());
        if (reachesControl) {
            QVERIFY(!box.seen);
            QVERIFY(w.RzPanelDis->isHidden());
            // The status text is the path with one leading space.
            QCOMPARE(w.RzPanelMsg->text(), " " + path);
        } else {
            QTRY_VERIFY(box.seen);
            QCOMPARE(box.title, QString("提示"));
            // Path and message are separated by CRLF.
            QCOMPARE(box.text, path + "\r\n文件无法打开。");
            QVERIFY(!w.RzPanelDis->isHidden());
            QCOMPARE(w.RzPanelMsg->text(), QString());
        }
    }

    void controlErrorIsShownAloneAndCoversTheView() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        // A good drawing is opened first, so the failed open must also clear that earlier state.
        w.OpenDrawing(ourSample("floor-plan.dxf"));
        QVERIFY(w.DrawingOpen);

        const QString bad = f.dir.filePath("broken.dxf");
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is not a drawing at all\n");
        file.close();

        MessageBoxCatcher box;
        box.arm();
        w.OpenDrawing(bad);
        QTRY_VERIFY(box.seen);
        QVERIFY(!box.text.isEmpty());
        QVERIFY(!box.text.contains(bad));
        // The box carries the control's own error text alone, without the path.
        QCOMPARE(box.text, w.DwgViewX1->OpenErrorText());
        QVERIFY(!w.DrawingOpen);
        QVERIFY(!w.RzPanelDis->isHidden());
        QCOMPARE(w.RzPanelMsg->text(), QString());

        QSignalSpy spy(w.DwgViewX1, &TDwgViewX::commandRun);
        // After a failed open none of the view buttons reaches the control, Layer and Print
        // included.
        for (TBitmapButton* b :
             {w.BtnPan, w.BtnZoomWin, w.BtnZoomAll, w.BtnZoomIn, w.BtnZoomOut, w.BtnLayer, w.BtnPrint})
            QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(spy.count(), 0);
    }

    void secondOpenReplacesTheStatus() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        w.OpenDrawing(ourSample("flange.dxf"));
        QCOMPARE(w.RzPanelMsg->text(), " " + ourSample("flange.dxf"));
        w.OpenDrawing(ourSample("parking-blocks.dxf"));
        QVERIFY(w.DrawingOpen);
        QCOMPARE(w.RzPanelMsg->text(), " " + ourSample("parking-blocks.dxf"));
    }

    // A drawing cut short opens with what could be read, and the status strip
    // says so; a click on the note lists what was lost.
    void damagedDrawingShowsItsNote() {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.path().toUtf8());  // no font of the user's takes part
        WindowFixture f;
        TFrmCAD& w = *f.window;
        // Without txt.shx the drawing opens with a stand-in, and says so.
        w.OpenDrawing(ourSample("flange.dxf"));
        QVERIFY(w.DrawingOpen);
        QVERIFY(!w.LabelLoadNote->isHidden());
        // trimmed() because the label text may carry padding around the note.
        QCOMPARE(w.LabelLoadNote->text().trimmed(), QStringLiteral("部分字体已替换"));
        // With the font in the program folder it opens cleanly.
        shxtest::writeFile(f.dir.filePath("txt.shx").toStdString(),
                           shxtest::compileShp(shxtest::boxFontShp()));
        w.OpenDrawing(ourSample("flange.dxf"));
        QVERIFY(w.LabelLoadNote->isHidden());

        QFile whole(QStringLiteral(PLENDOR_SAMPLES_DIR "/dwg/AC1015/acadsharp/sample_2000.dwg"));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        const QString cut = f.dir.filePath("cut.dwg");
        QFile out(cut);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Keeps the first five sixths of the file; a 60000-byte file becomes 50000 bytes.
        out.write(bytes.left(bytes.size() * 5 / 6));
        out.close();

        w.OpenDrawing(cut);
        QVERIFY(w.DrawingOpen);
        QCOMPARE(w.RzPanelMsg->text(), " " + cut);
        QVERIFY(!w.LabelLoadNote->isHidden());
        QVERIFY(w.LabelLoadNote->text().startsWith(QStringLiteral("图形文件不完整")));

        QString listed;
        // The diagnostics dialog is modal and runs inside the click, so the reader is set up first
        // and has filled listed once the click returns.
        WhenModalShows([&](QWidget* dialog) {
            if (auto* d = qobject_cast<DiagnosticsDialog*>(dialog)) {
                // The iterator walks every item, children included, taking column 0.
                for (QTreeWidgetItemIterator it(d->list()); *it; ++it) listed += (*it)->text(0) + '\n';
            }
            dialog->close();
        });
        QTest::mouseClick(w.LabelLoadNote, Qt::LeftButton);
        QVERIFY(listed.contains(QStringLiteral("文件不完整：对象表丢失")));

        // A clean drawing takes the note away again.
        w.OpenDrawing(ourSample("flange.dxf"));
        QVERIFY(w.LabelLoadNote->isHidden());
        qunsetenv("XDG_DATA_HOME");
    }

    // The window keeps painting while a large drawing loads, the progress
    // moves, and the cancel button stops the load.
    void loadRunsBesideTheWindowAndCancels() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        w.show();
        // 600000 lines make the load last long enough for progress reports and a cancel.
        const QString path = writeLargeDxf(f.dir.filePath("big.dxf"), 600000);
        QVERIFY(!path.isEmpty());

        QList<int> progress;
        int paintsDuringLoad = 0;
        bool clicked = false;
        // Counts paint events on the status strip; returning false lets each paint go ahead.
        struct PaintCounter : QObject {
            int* count;
            explicit PaintCounter(int* c) : count(c) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++*count;
                return false;
            }
        } counter(&paintsDuringLoad);
        // The filter is installed only once loading starts, so paints from before the load are not
        // counted.
        connect(w.DwgViewX1, &TDwgViewX::loadStarted, this,
                [&] { w.RzPanelMsg->installEventFilter(&counter); });
        connect(w.DwgViewX1, &TDwgViewX::loadProgress, this, [&](int permille) {
            progress << permille;
            w.RzPanelMsg->update();  // something to repaint: only a free GUI thread paints it
            // Cancels once, after three reports and at a value strictly between 0 and 1000, so the
            // click lands while the load is under way.
            if (!clicked && progress.size() >= 3 && permille > 0 && permille < 1000) {
                clicked = true;
                QTest::mouseClick(w.BtnCancelLoad, Qt::LeftButton);
            }
        });
        MessageBoxCatcher box;
        box.arm();
        w.OpenDrawing(path);
        // Removed before counter leaves scope at the end of the slot.
        w.RzPanelMsg->removeEventFilter(&counter);

        QVERIFY(clicked);
        QVERIFY(std::any_of(progress.begin(), progress.end(), [](int p) { return p > 0 && p < 1000; }));
        // Any paint while loading shows the GUI thread kept running its event loop.
        QVERIFY(paintsDuringLoad > 0);
        QVERIFY(!w.DrawingOpen);
        QTRY_VERIFY(box.seen);
        // Only the ending is fixed; the text before it may vary.
        QVERIFY2(box.text.endsWith(QStringLiteral("已取消打开图形文件。")), qPrintable(box.text));
        QVERIFY(w.PanelWaite->isHidden());
        QVERIFY(w.PanelProgress->isHidden());
        QVERIFY(!w.DwgViewX1->isLoading());
    }

    // Closing the window during a load cancels it and the window goes.
    void closeDuringLoadEndsTheWindow() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        w.show();
        const QString path = writeLargeDxf(f.dir.filePath("big.dxf"), 600000);
        bool asked = false;
        connect(w.DwgViewX1, &TDwgViewX::loadProgress, this, [&](int permille) {
            if (!asked && permille > 0) {
                asked = true;
                w.close();  // arrives inside the open's wait, as the window manager's close would
            }
        });
        MessageBoxCatcher box;
        box.arm();
        w.OpenDrawing(path);
        QVERIFY(asked);
        QVERIFY(!w.DrawingOpen);
        // Destruction must finish within one second of the open returning.
        QTRY_VERIFY_WITH_TIMEOUT(w.Destroyed(), 1000);
        QVERIFY(!box.seen);  // no box holds the close up
    }

    // A FIFO or a device named like a drawing never blocks the open.
    void pipeNamedLikeADrawingFailsAtOnce() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        // encodeName turns the path into bytes for the POSIX call.
        const QByteArray fifo = QFile::encodeName(f.dir.filePath("pipe.dwg"));
        // mkfifo returns 0 on success.
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        MessageBoxCatcher box;
        box.arm();
        w.OpenDrawing(QFile::decodeName(fifo));
        QVERIFY(!w.DrawingOpen);
        QTRY_VERIFY(box.seen);
        // Opening a FIFO for reading waits for a writer, so the open must reject it by file type
        // before reading.
        QVERIFY(box.text.contains(QStringLiteral("不是普通文件")));
    }

    void viewButtonsDriveTheControlOnlyWithADrawing() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        QSignalSpy spy(w.DwgViewX1, &TDwgViewX::commandRun);
        const QList<TBitmapButton*> buttons = {w.BtnPan, w.BtnZoomWin, w.BtnZoomAll, w.BtnZoomIn,
                                               w.BtnZoomOut};
        for (TBitmapButton* b : buttons) QTest::mouseClick(b, Qt::LeftButton);
        QTest::mouseClick(w.BtnLayer, Qt::LeftButton);
        QTest::mouseClick(w.BtnPrint, Qt::LeftButton);
        QCOMPARE(spy.count(), 0);

        w.OpenDrawing(ourSample("flange.dxf"));
        QVERIFY(w.DrawingOpen);
        // The successful open itself runs one command, OpenErrorText, so the spy is cleared before
        // the buttons are counted.
        QCOMPARE(commandsOf(spy), QStringList({"OpenErrorText"}));
        spy.clear();
        for (TBitmapButton* b : buttons) QTest::mouseClick(b, Qt::LeftButton);
        // The commands come in the same order as the buttons in the list.
        QCOMPARE(commandsOf(spy), QStringList({"Pan", "ZoomWindow", "ZoomAll", "ZoomIn", "ZoomOut"}));
    }

    void layersThenZoomAll() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        w.OpenDrawing(ourSample("flange.dxf"));
        QSignalSpy spy(w.DwgViewX1, &TDwgViewX::commandRun);
        // Closes the layer dialog so the click returns; ZoomAll follows the dialog.
        WhenModalShows([](QWidget* dialog) { dialog->close(); });
        QTest::mouseClick(w.BtnLayer, Qt::LeftButton);
        QCOMPARE(commandsOf(spy), QStringList({"ShowLayers", "ZoomAll"}));
    }

    void backgroundIndexInTwoSteps() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        // ApplyBkColor sets the field, the control and the panel together.
        w.ApplyBkColor(3);
        QCOMPARE(w.BkColor, 3);
        QCOMPARE(w.DwgViewX1->background(), short(3));
        QCOMPARE(w.RzPanelBk->palette().color(QPalette::Window), QColor(0, 128, 0));
        for (int bad : {10, -1}) {
            // ApplyBackground only recolours the panel; both 10 and -1 fall outside the accepted
            // indices and give black.
            w.ApplyBackground(bad);
            QCOMPARE(w.RzPanelBk->palette().color(QPalette::Window), QColor(0, 0, 0));
        }
    }

    void namesThatAreNotUtf8StillOpen() {
        // "中文" in GBK: bytes that are not valid UTF-8, as unpacked from an old archive.
        WindowFixture f;
        // The folder is kept as bytes, so the file name is never routed through a QString.
        const QByteArray folder = QFile::encodeName(f.dir.path()) + '/';
        auto copyTo = [&](const QString& source, const QByteArray& name) {
            QFile in(source);
            if (!in.open(QIODevice::ReadOnly)) return QString();
            const QByteArray data = in.readAll();
            const QByteArray bytes = folder + name;
            // POSIX open and write take the raw bytes; the write succeeds only when it reports the
            // full data size.
            const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, data.constData(), size_t(data.size())) != data.size()) return QString();
            ::close(fd);
            // DecodePath gives the QString form that OpenDrawing and LoadDwgPreviewImage receive;
            // the caller then checks that PathHasRawBytes holds for it.
            return DecodePath(bytes);
        };
        const QString dxf = copyTo(ourSample("flange.dxf"), QByteArray("\xd6\xd0\xce\xc4.dxf"));
        QVERIFY(PathHasRawBytes(dxf));
        f.window->OpenDrawing(dxf);
        QVERIFY(f.window->DrawingOpen);

        const QString dwg = copyTo(QStringLiteral(PLENDOR_SAMPLES_DIR "/dwg/AC1015/libredwg/2000/Arc.dwg"),
                                   QByteArray("\xd6\xd0\xce\xc4.dwg"));
        QVERIFY(!dwg.isEmpty());
        // The DWG preview reader must also reach a file by such a name.
        QVERIFY(!LoadDwgPreviewImage(dwg).isNull());
    }

    void waitPanelKeepsItsCentreFraction() {
        WindowFixture f;
        TFrmCAD& w = *f.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Timer1->stop();
        w.RzPanelBk->resize(382, 368);
        QCoreApplication::processEvents();
        // At a panel width of 382, the wait panel's centre lies at (114 + 92.5) / 382 ≈ 0.5406 of
        // the width.
        QCOMPARE(w.PanelWaite->geometry(), QRect(114, 44, 185, 41));
        w.RzPanelBk->resize(764, 500);
        QCoreApplication::processEvents();
        QCOMPARE(w.PanelWaite->width(), 185);
        QCOMPARE(w.PanelWaite->y(), 44);
        const double before = (114 + 185 / 2.0) / 382.0;
        // At a width of 764 the same fraction places x near 0.5406 × 764 − 92.5 ≈ 320; the 0.01
        // tolerance allows about 7.6 pixels.
        const double after = (w.PanelWaite->x() + 185 / 2.0) / 764.0;
        QVERIFY(qAbs(before - after) < 0.01);
        // RzPanelDis always fills RzPanelBk.
        QCOMPARE(w.RzPanelDis->size(), QSize(764, 500));
    }
};

QTEST_MAIN(TestOpenViewer)
#include "tst_openviewer.moc"
