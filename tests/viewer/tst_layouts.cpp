// The viewer's tabs: opening at the saved view or at the extents, the layout
// bar, each tab keeping its view, zoom all on the shown tab.

#include <QDir>
#include <QSignalSpy>
#include <QTabBar>
#include <QtTest>

#include "DWGVIEWXLib_TLB.h"
#include "LayoutBar.h"
#include "cad/render/Layouts.h"

using cad::render::ViewTransform;

namespace {

// Saved with its sheet "SHEET 1 OF" current: title block and viewports.
const char* kSheetDwg = "dwg/AC1015/aspose-java/DWGDrawings/sample_file.dwg";
// Saved with the model current; it also has sheets.
const char* kModelDwg = "dwg/AC1015/acadsharp/sample_2000.dwg";

QString sample(const char* rel) {
    return QStringLiteral(PLENDOR_SAMPLES_DIR "/") + QString::fromUtf8(rel);
}

struct Viewer {
    TDwgViewX view;
    Viewer() {
        view.resize(800, 560);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    ViewTransform zoomAllOf(int tab) const {
        const QRect area = view.drawingArea();
        ViewTransform v(area.width(), area.height());
        v.fit(view.resolvedLayouts()->extents(tab), cad::render::kZoomAllMargin);
        return v;
    }
    ViewTransform savedOf(int tab) const {
        const QRect area = view.drawingArea();
        return cad::render::openingView(*view.resolvedLayouts(), tab, area.width(), area.height(), false);
    }
    // With PLENDOR_SHOTS set to a folder, a picture of the control to look at.
    void shot(const char* name) {
        const QString dir = qEnvironmentVariable("PLENDOR_SHOTS");
        if (!dir.isEmpty()) view.grab().save(QDir(dir).filePath(QString::fromUtf8(name) + ".png"));
    }
};

}  // namespace

class TestLayouts : public QObject {
    Q_OBJECT
private slots:
    void opensTheSheetCurrentAtSaveAtItsSavedView() {
        Viewer v;
        v.view.setDrawingFile(sample(kSheetDwg));
        QVERIFY(v.view.hasDrawing());
        const auto layouts = v.view.resolvedLayouts();
        QVERIFY(layouts && layouts->count() >= 2);
        QVERIFY(layouts->isSheet(v.view.currentLayout()));
        QCOMPARE(v.view.currentLayout(), layouts->current);
        // The bar under the drawing: the model first, then the sheets.
        LayoutBar* bar = v.view.layoutBar();
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->count(), layouts->count());
        QCOMPARE(bar->tabText(0), QStringLiteral("模型"));
        QCOMPARE(bar->tabText(bar->currentIndex()), QStringLiteral("SHEET 1 OF"));
        QCOMPARE(v.view.drawingArea().bottom(), bar->geometry().top() - 1);
        // Opened at the paper view it was saved with, not zoomed to the paper.
        QVERIFY(!layouts->savedBox(v.view.currentLayout()).empty());
        QCOMPARE(v.view.viewTransform(), v.savedOf(v.view.currentLayout()));
        QVERIFY(!(v.view.viewTransform() == v.zoomAllOf(v.view.currentLayout())));
        v.shot("sheet-saved-view");
        // Zoom all fits the shown tab: a sheet's paper.
        v.view.ZoomAll();
        QCOMPARE(v.view.viewTransform(), v.zoomAllOf(v.view.currentLayout()));
        // Measure and find work on what the tab shows: the sheet's own entities.
        QCOMPARE(v.view.resolvedDrawing(), layouts->sheets[std::size_t(v.view.currentLayout())]->paper);
    }

    void openZoomextendOpensAtTheExtents() {
        Viewer v;
        v.view.setOpenZoomextend(true);
        v.view.setDrawingFile(sample(kSheetDwg));
        QCOMPARE(v.view.viewTransform(), v.zoomAllOf(v.view.currentLayout()));
    }

    void modelSavedCurrentOpensOnTheModel() {
        Viewer v;
        v.view.setDrawingFile(sample(kModelDwg));
        QCOMPARE(v.view.currentLayout(), 0);
        QCOMPARE(v.view.layoutBar()->currentIndex(), 0);
        QCOMPARE(v.view.viewTransform(), v.savedOf(0));
        QCOMPARE(v.view.resolvedDrawing(), v.view.resolvedLayouts()->model);
    }

    void eachTabKeepsItsView() {
        Viewer v;
        v.view.setDrawingFile(sample(kSheetDwg));
        const int sheet = v.view.currentLayout();
        QSignalSpy changed(&v.view, &TDwgViewX::layoutChanged);
        v.view.ZoomIn();
        const ViewTransform sheetView = v.view.viewTransform();
        // A click on the model's tab: the model opens at its own saved view.
        QTabBar* bar = v.view.layoutBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(v.view.currentLayout(), 0);
        QCOMPARE(v.view.viewTransform(), v.savedOf(0));
        v.shot("model-tab");
        v.view.ZoomAll();
        QCOMPARE(v.view.viewTransform(), v.zoomAllOf(0));
        const ViewTransform modelView = v.view.viewTransform();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(sheet).center());
        QCOMPARE(v.view.currentLayout(), sheet);
        QCOMPARE(v.view.viewTransform(), sheetView);
        v.view.setCurrentLayout(0);
        QCOMPARE(v.view.viewTransform(), modelView);
        QCOMPARE(changed.count(), 3);
        // Another drawing starts afresh.
        v.view.setDrawingFile(sample(kSheetDwg));
        QCOMPARE(v.view.currentLayout(), sheet);
        QCOMPARE(v.view.viewTransform(), v.savedOf(sheet));
    }

    void layoutBarCanBeHidden() {
        Viewer v;
        v.view.setShowLayoutBar(false);
        v.view.setDrawingFile(sample(kSheetDwg));
        QVERIFY(!v.view.layoutBar()->isVisible());
        QCOMPARE(v.view.drawingArea(), v.view.rect());
        v.view.setShowLayoutBar(true);
        QVERIFY(v.view.layoutBar()->isVisible());
        QVERIFY(v.view.drawingArea().height() < v.view.height());
    }

    void blackAndWhiteDrawsInOneInk() {
        Viewer v;
        v.view.setDrawingFile(sample(kSheetDwg));
        auto colours = [&] {
            const QImage img = v.view.grab().toImage();
            QSet<QRgb> seen;
            for (int y = 0; y < v.view.drawingArea().height(); y += 2)
                for (int x = 0; x < img.width(); x += 2) seen.insert(img.pixel(x, y) & 0xFFFFFF);
            return seen;
        };
        // Colours on the sheet: red, green, cyan, magenta... among others.
        QVERIFY(colours().contains(0xFF0000));
        v.view.setBlackAndWhite(true);
        QVERIFY(!colours().contains(0xFF0000));
        v.shot("black-and-white");
    }
};

QTEST_MAIN(TestLayouts)
#include "tst_layouts.moc"
