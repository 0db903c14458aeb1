// The viewer control driven as a user would: load, zoom, pan, zoom window,
// layers, printing, and the error texts.

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <functional>

#include "DWGVIEWXLib_TLB.h"
#include "cad/dwf/DwfPackage.h"
#include "LayerDialog.h"
#include "cad/render/Primitives.h"
#include "tests/cad/DxfFixture.h"
#include "tests/text/ShapeCompiler.h"
#include "tests/text/ShxFixtures.h"

using cad::render::Vec2;

namespace {

// Joins a path relative to the samples folder onto that folder.
QString sample(const char* rel) {
    return QStringLiteral(PLENDOR_SAMPLES_DIR "/") + QString::fromUtf8(rel);
}

// A drawing with many layers, colours, blocks and text.
const char* kSampleDxf = "dxf/acadsharp/sample_2000_ascii.dxf";

// Lists the first argument of each recorded commandRun emission, in the order they were emitted.
QStringList commands(const QSignalSpy& spy) {
    QStringList out;
    for (const auto& call : spy) out << call.at(0).toString();
    return out;
}

// Runs `act` on the next modal dialog once it is up.
void whenModalShows(std::function<void(QWidget*)> act) {
    // Polls every 20 ms because the caller then enters the dialog's modal loop and blocks; the
    // timer fires inside that loop and calls act once, on the first modal widget it sees.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

// Each test gets its own 640 x 480 control, shown and exposed, so that grabs and mouse positions
// refer to a laid-out widget.
struct Viewer {
    TDwgViewX view;
    Viewer() {
        // The whole widget is drawing: these tests measure in it (tst_layouts has the bar).
        view.setShowLayoutBar(false);
        view.resize(640, 480);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
};

// Compares each axis separately against tol; on failure the message prints both points.
void expectNear(Vec2 a, Vec2 b, double tol) {
    QVERIFY2(std::abs(a.x - b.x) <= tol && std::abs(a.y - b.y) <= tol,
             qPrintable(QString("(%1,%2) vs (%3,%4)").arg(a.x).arg(a.y).arg(b.x).arg(b.y)));
}

}  // namespace

class TestDwgViewX : public QObject {
    Q_OBJECT
private slots:
    void loadsADrawingAndZoomCommandsChangeTheView() {
        Viewer v;
        QSignalSpy spy(&v.view, &TDwgViewX::commandRun);
        // Without this the drawing could open at its saved view, and the fitted transform would
        // not equal what ZoomAll gives.
        v.view.setOpenZoomextend(true);  // from zoom all, not the saved view (tst_layouts)
        v.view.setDrawingFile(sample(kSampleDxf));
        QCOMPARE(v.view.OpenErrorText(), QString());
        QVERIFY(v.view.hasDrawing());
        QVERIFY(!v.view.showingPreview());
        // The sample resolves to more than 50 primitives, so it is really drawn rather than merely
        // accepted.
        QVERIFY(v.view.resolvedDrawing()->prims.size() > 50);

        const auto fitted = v.view.viewTransform();
        v.view.ZoomIn();
        // Zoom in doubles the scale and keeps the centre. From fitted scale s the steps below give
        // 2s, then s, then s/2, and ZoomAll returns exactly to the fitted transform.
        QCOMPARE(v.view.viewTransform().scale(), fitted.scale() * 2);
        QCOMPARE(v.view.viewTransform().centre(), fitted.centre());
        v.view.ZoomOut();
        v.view.ZoomOut();
        QCOMPARE(v.view.viewTransform().scale(), fitted.scale() / 2);
        v.view.ZoomAll();
        QCOMPARE(v.view.viewTransform(), fitted);
        // Zoom all leaves a margin: the extents lie inside the widget.
        const auto& ext = v.view.resolvedDrawing()->extents;
        const Vec2 lo = fitted.worldToScreen({ext.minX, ext.minY}),
                   hi = fitted.worldToScreen({ext.maxX, ext.maxY});
        // Horizontally the extents must lie more than a pixel inside the 640-wide widget;
        // vertically they need only stay within 0..480.
        QVERIFY(lo.x > 1 && hi.x < 639 && hi.y >= 0 && lo.y <= 480);
        // Each public command, including the OpenErrorText query, emits commandRun with its own
        // name; setDrawingFile emits nothing.
        QCOMPARE(commands(spy), QStringList({"OpenErrorText", "ZoomIn", "ZoomOut", "ZoomOut", "ZoomAll"}));
    }

    void wheelZoomsAtTheCursor() {
        Viewer v;
        v.view.setDrawingFile(sample(kSampleDxf));
        const QPointF at(123, 321);
        const Vec2 under = v.view.viewTransform().screenToWorld({at.x(), at.y()});
        const double before = v.view.viewTransform().scale();
        // An angle delta of 120 is one wheel notch forward, with no pixel delta.
        QWheelEvent wheel(at, v.view.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&v.view, &wheel);
        // One notch must zoom in by more than 10 percent.
        QVERIFY(v.view.viewTransform().scale() > before * 1.1);
        // The world point under the cursor must stay put; 1e-6 / before is a millionth of a pixel
        // in world units at the old scale.
        expectNear(v.view.viewTransform().screenToWorld({at.x(), at.y()}), under, 1e-6 / before);
    }

    void middleButtonAlwaysPansLeftOnlyInPanMode() {
        Viewer v;
        v.view.setDrawingFile(sample(kSampleDxf));
        // True when the world point that was under (100,100) now lies under (130,120), that is,
        // when the drag panned the view by (30,20).
        auto grabbedMovesWithMouse = [&](Qt::MouseButton button) {
            const Vec2 grabbed = v.view.viewTransform().screenToWorld({100, 100});
            QTest::mousePress(&v.view, button, Qt::NoModifier, QPoint(100, 100));
            QTest::mouseMove(&v.view, QPoint(130, 120));
            QTest::mouseRelease(&v.view, button, Qt::NoModifier, QPoint(130, 120));
            const Vec2 now = v.view.viewTransform().worldToScreen(grabbed);
            return std::abs(now.x - 130) < 1e-6 && std::abs(now.y - 120) < 1e-6;
        };
        QVERIFY(grabbedMovesWithMouse(Qt::MiddleButton));
        const auto before = v.view.viewTransform();
        // In Normal mode a left drag must leave the view unchanged.
        QVERIFY(!grabbedMovesWithMouse(Qt::LeftButton));
        QCOMPARE(v.view.viewTransform(), before);

        v.view.Pan();
        QCOMPARE(v.view.mode(), TDwgViewX::Mode::Pan);
        QVERIFY(grabbedMovesWithMouse(Qt::LeftButton));
        QCOMPARE(v.view.mode(), TDwgViewX::Mode::Pan);  // stays until another mode
        // Escape leaves Pan mode and returns to Normal.
        QTest::keyClick(&v.view, Qt::Key_Escape);
        QCOMPARE(v.view.mode(), TDwgViewX::Mode::Normal);
    }

    void zoomWindowDragsARectangleThenReturnsToNormal() {
        Viewer v;
        v.view.setDrawingFile(sample(kSampleDxf));
        const auto before = v.view.viewTransform();
        // The box drawn below spans (100,100) to (300,250), whose centre is (200,175) in the view
        // before zooming.
        const Vec2 centreOfBox = before.screenToWorld({200, 175});
        v.view.ZoomWindow();
        QCOMPARE(v.view.mode(), TDwgViewX::Mode::ZoomWindow);
        // The drag goes up and to the left, so the box is accepted with its corners given in
        // either order.
        QTest::mousePress(&v.view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
        QTest::mouseMove(&v.view, QPoint(200, 200));
        QTest::mouseMove(&v.view, QPoint(100, 100));
        QTest::mouseRelease(&v.view, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        // 200 x 150 pixels fill 640 x 480: 3.2 times closer.
        QCOMPARE(v.view.viewTransform().scale(), before.scale() * 3.2);
        // The new centre must be the box's centre, to within about a billionth of a pixel at the
        // old scale.
        expectNear(v.view.viewTransform().centre(), centreOfBox, 1e-9 / before.scale());
        QCOMPARE(v.view.mode(), TDwgViewX::Mode::Normal);
        // A further left drag does nothing.
        const auto after = v.view.viewTransform();
        QTest::mousePress(&v.view, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTest::mouseRelease(&v.view, Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
        QCOMPARE(v.view.viewTransform(), after);
    }

    // An empty content means no file is written, so the path does not exist.
    void errorTextsForWhatCannotBeShown_data() {
        QTest::addColumn<QString>("content");  // empty: no file at all
        QTest::newRow("missing file") << QString();
        QTest::newRow("text file") << QStringLiteral("just some notes\n");
        // Only a short header string with nothing after it.
        QTest::newRow("truncated DWG header") << QStringLiteral("AC1015");
    }
    void errorTextsForWhatCannotBeShown() {
        QFETCH(QString, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("plan.dxf");
        if (!content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content.toUtf8());
        }
        Viewer v;
        v.view.setDrawingFile(sample(kSampleDxf));
        // The failing path is still reported as the drawing file, and the sample opened before it
        // is gone.
        v.view.setDrawingFile(path);  // a failure replaces the earlier drawing
        QCOMPARE(v.view.drawingFile(), path);
        QVERIFY(!v.view.OpenErrorText().isEmpty());
        QVERIFY(!v.view.hasDrawing());
        // These commands run on a view with no drawing; the test passes as long as they return.
        v.view.ZoomIn();  // commands on an empty view are harmless
        v.view.ZoomAll();
    }

    void dwgItCannotReadShowsItsPreview() {
        // A real drawing relabelled with a version code no reader knows: the
        // objects cannot be read, the preview picture still can.
        QTemporaryDir dir;
        QFile src(sample("dwg/AC1015/acadsharp/sample_2000.dwg"));
        QVERIFY(src.open(QIODevice::ReadOnly));
        QByteArray bytes = src.readAll();
        // Overwrites the first six bytes, the version code at the start of the file.
        bytes.replace(0, 6, "AC1040");
        const QString future = dir.filePath("future.dwg");
        QFile out(future);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        Viewer v;
        v.view.setShowToobar(false);
        v.view.setDrawingFile(future);
        // A shown preview counts as a successful open, with no error text.
        QCOMPARE(v.view.OpenErrorText(), QString());
        QVERIFY(v.view.showingPreview());
        const auto fitted = v.view.viewTransform();
        v.view.ZoomIn();
        QCOMPARE(v.view.viewTransform().scale(), fitted.scale() * 2);
        v.view.ZoomAll();
        // The picture fills the view's middle, not just the background.
        const QImage shot = v.view.grab().toImage();
        QSet<QRgb> colours;
        // Every second pixel of the middle row is sampled; more than one colour means something
        // other than background is drawn there.
        for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, shot.height() / 2));
        QVERIFY(colours.size() > 1);

        // Without a preview the same failure is told in words.
        QFile cut(dir.filePath("cut.dwg"));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // Only the first 40 bytes are kept, which is too little to hold a preview, so the open
        // fails with error text.
        cut.write(bytes.left(40));
        cut.close();
        v.view.setDrawingFile(cut.fileName());
        QVERIFY(!v.view.OpenErrorText().isEmpty());
        QVERIFY(!v.view.showingPreview());
    }

    void dwfDrawsItsFirstSheet() {
        Viewer v;
        v.view.setDrawingFile(sample("dwf/aspose-java/DWFDrawings/for_layers_test.dwf"));
        QCOMPARE(v.view.OpenErrorText(), QString());
        QVERIFY(v.view.hasDrawing());
        QVERIFY(!v.view.showingPreview());
    }

    // The package helpers are checked on their own first: the member list, the thumbnail image, a
    // lookup by an unknown name, and a truncated buffer.
    void dwfOf3dModelsShowsItsThumbnailWithANote() {
        const QString path = sample("dwf/dwf-toolkit/ObjectDefinitionReader/Arbor Press 3D.dwf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        const std::size_t size = std::size_t(bytes.size());
        QVERIFY(cad::dwf::packageMembers(data, size).size() > 3);
        const std::vector<std::uint8_t> thumb = cad::dwf::packageThumbnail(data, size);
        QVERIFY(!QImage::fromData(thumb.data(), int(thumb.size())).isNull());
        // Looking up a member name that is not in the package gives a result that tests false.
        QVERIFY(!cad::dwf::packageMember(data, size, "no such member"));
        QVERIFY(cad::dwf::packageMembers(data, size / 2).empty());  // end record cut off

        Viewer v;
        v.view.setDrawingFile(path);
        QCOMPARE(v.view.OpenErrorText(), QString());
        QVERIFY(v.view.showingPreview());
        // The note is compared word for word with the text the control shows under the thumbnail.
        QCOMPARE(v.view.previewNote(), QStringLiteral("仅包含三维模型，暂不支持显示"));
    }

    // The modal hook must be armed before ShowLayers, because ShowLayers does not return until the
    // dialog is closed.
    void layersDialogSwitchesLayersAndRedrawsAtOnce() {
        Viewer v;
        v.view.setShowToobar(false);
        v.view.setDrawingFile(sample(kSampleDxf));
        QSignalSpy spy(&v.view, &TDwgViewX::commandRun);
        const QImage before = v.view.grab().toImage();
        bool sawDialog = false;
        QImage whileOff;
        whenModalShows([&](QWidget* w) {
            auto* dialog = qobject_cast<LayerDialog*>(w);
            if (dialog) {
                sawDialog = true;
                QListWidget* list = dialog->list();
                // The dialog lists one row per layer of the resolved drawing.
                QCOMPARE(list->count(), int(v.view.resolvedDrawing()->layers.size()));
                // Switch every layer off one by one: the view empties.
                for (int i = 0; i < list->count(); ++i)
                    if (list->item(i)->flags() & Qt::ItemIsEnabled)
                        list->item(i)->setCheckState(Qt::Unchecked);
                // This grab is taken while the dialog is still open, so it shows that unchecking a
                // layer redraws at once, not when the dialog closes.
                whileOff = v.view.grab().toImage();
            }
            w->close();
        });
        v.view.ShowLayers();
        QVERIFY(sawDialog);
        QCOMPARE(commands(spy), QStringList({"ShowLayers"}));
        QVERIFY(whileOff != before);
        // Nothing left but background.
        const QRgb bg = whileOff.pixel(0, 0);
        for (int y = 0; y < whileOff.height(); y += 3)
            for (int x = 0; x < whileOff.width(); x += 3)
                if (whileOff.pixel(x, y) != bg) QFAIL(qPrintable(QString("pixel at %1,%2").arg(x).arg(y)));
    }

    // inkColours returns the top-left pixel and the set of every colour in the grab, all with the
    // alpha byte masked off.
    void backgroundIndexPaintsTheViewAndFlipsColourSeven() {
        Viewer v;
        v.view.setShowToobar(false);
        v.view.setDrawingFile(sample("dxf/nextgis/line_2000.dxf"));
        auto inkColours = [&] {
            const QImage img = v.view.grab().toImage();
            QSet<QRgb> seen;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) seen.insert(img.pixel(x, y) & 0xFFFFFF);
            return std::pair{img.pixel(0, 0) & 0xFFFFFF, seen};
        };
        v.view.setBackground(7);
        auto [white, onWhite] = inkColours();
        // Index 7 gives a white background and index 0 a black one.
        QCOMPARE(white, 0xFFFFFFu);
        v.view.setBackground(0);
        auto [black, onBlack] = inkColours();
        QCOMPARE(black, 0u);
        // The same lines: black ink on white, white ink on black.
        QVERIFY(onWhite.contains(0x000000));
        QVERIFY(onBlack.contains(0xFFFFFF));
        v.view.setBackground(3);
        // Index 3 is expected to paint 0x008000.
        QCOMPARE(inkColours().first, 0x008000u);
        v.view.setBackground(-1);
        // A negative index is expected to give black, the same as 0.
        QCOMPARE(inkColours().first, 0u);
    }

    void printsFittedToAPdfPage() {
        Viewer v;
        QTemporaryDir dir;
        const QString pdf = dir.filePath("out.pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        // printTo returns false while nothing is open and true once a drawing is loaded.
        QVERIFY(!v.view.printTo(printer));  // nothing open: nothing printed
        v.view.setDrawingFile(sample(kSampleDxf));
        QVERIFY(v.view.printTo(printer));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        // More than 2000 bytes is taken to mean the page holds the drawing and not just an empty
        // PDF.
        QVERIFY(bytes.size() > 2000);
    }

    // The font file in the program's Fonts folder is named BOXES.SHX, while the style names
    // boxes.shx, so the lookup must ignore case.
    void fontPathServesShapeFontsFromItsFontsFolder() {
        QTemporaryDir home, program, drawings;
        // Pointing XDG_DATA_HOME at an empty folder keeps the user's own fonts out, so only the
        // program folder can supply boxes.shx.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());  // no font of the user's takes part
        QVERIFY(QDir(program.path()).mkdir("Fonts"));
        shxtest::writeFile(program.filePath("Fonts/BOXES.SHX").toStdString(),
                           shxtest::compileShp(shxtest::boxFontShp()));
        // A STYLE table entry BOX that names boxes.shx; the single TEXT "AA" uses it through group
        // code 7.
        const std::string styles = "0\nSECTION\n2\nTABLES\n" +
                                   cadtest::tags({{0, "TABLE"},
                                                  {2, "STYLE"},
                                                  {0, "STYLE"},
                                                  {2, "BOX"},
                                                  {70, "0"},
                                                  {3, "boxes.shx"},
                                                  {0, "ENDTAB"}}) +
                                   "0\nENDSEC\n";
        const std::string dxf = cadtest::dxfFile(
            {},
            cadtest::tags({{0, "TEXT"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "6"}, {1, "AA"}, {7, "BOX"}}),
            styles);
        const QString file = drawings.filePath("plan.dxf");
        shxtest::writeFile(file.toStdString(), dxf);
        // True when exactly one font is in use and it is boxes.shx.
        auto boxesUsed = [](const std::vector<cad::FontUse>& fonts) {
            return fonts.size() == 1 && fonts[0].used == "boxes.shx";
        };

        Viewer v;
        v.view.setDrawingFile(file);
        QCOMPARE(v.view.OpenErrorText(), QString());
        QVERIFY(!boxesUsed(v.view.resolvedDrawing()->diagnostics.fonts()));  // a stand-in draws it
        // Before the font folder is given, the open drawing reports at least one FontSubstituted
        // warning.
        QVERIFY(v.view.diagnostics().count(cad::WarningCode::FontSubstituted) > 0);
        // Giving the control its font folder sets the open drawing again.
        v.view.setFontPath(program.path());
        QVERIFY(boxesUsed(v.view.resolvedDrawing()->diagnostics.fonts()));
        // Opening the file again keeps the font path: no substitution warnings and exactly one
        // font entry.
        v.view.setDrawingFile(file);
        QVERIFY(boxesUsed(v.view.resolvedDrawing()->diagnostics.fonts()));
        QCOMPARE(v.view.diagnostics().count(cad::WarningCode::FontSubstituted), 0);
        QCOMPARE(v.view.diagnostics().fonts().size(), std::size_t(1));
        // Restores the environment for the tests that follow.
        qunsetenv("XDG_DATA_HOME");
    }

    void toolbarAndContextMenuAreTheControlsOwn() {
        Viewer v;
        QVERIFY(v.view.toolbar()->isVisible());
        v.view.setShowToobar(false);
        QVERIFY(!v.view.showToobar());
        QVERIFY(!v.view.toolbar()->isVisible());
        v.view.setShowToobar(true);
        QVERIFY(v.view.toolbar()->isVisible());
        // The toolbar's buttons run the same commands.
        v.view.setDrawingFile(sample(kSampleDxf));
        QSignalSpy spy(&v.view, &TDwgViewX::commandRun);
        // The fourth toolbar action triggers the same ZoomIn command as the method.
        v.view.toolbar()->actions().at(3)->trigger();  // 放大
        QCOMPARE(commands(spy), QStringList({"ZoomIn"}));

        v.view.setEnableContextMenu(false);
        QContextMenuEvent off(QContextMenuEvent::Mouse, QPoint(50, 50), v.view.mapToGlobal(QPoint(50, 50)));
        QApplication::sendEvent(&v.view, &off);
        // With the context menu disabled, no menu object with that name is created.
        QVERIFY(!v.view.findChild<QMenu*>("DwgViewContextMenu"));
        v.view.setEnableContextMenu(true);
        QContextMenuEvent on(QContextMenuEvent::Mouse, QPoint(50, 50), v.view.mapToGlobal(QPoint(50, 50)));
        QApplication::sendEvent(&v.view, &on);
        QMenu* menu = v.view.findChild<QMenu*>("DwgViewContextMenu");
        QVERIFY(menu);
        // The enabled context menu has exactly seven actions.
        QCOMPARE(menu->actions().size(), 7);
        menu->close();
    }
};

QTEST_MAIN(TestDwgViewX)
#include "tst_dwgviewx.moc"
