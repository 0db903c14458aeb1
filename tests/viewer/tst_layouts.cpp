// The viewer's tabs: opening at the saved view or at the extents, the layout
// bar, each tab keeping its view, zoom all on the shown tab.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "DWGVIEWXLib_TLB.h"
#include "LayoutBar.h"
#include "PrintDialog.h"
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

// Runs `act` on the next modal dialog once it is up.
void whenModalShows(std::function<void(QWidget*)> act) {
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

int inkPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
}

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

    void printDialogPrintsTheModelAtOneToHundredOnA3() {
        Viewer v;
        QTemporaryDir dir;
        const QString pdf = dir.filePath("plan.pdf");
        v.view.setDrawingFile(sample(kSheetDwg));
        v.view.setCurrentLayout(0);
        QString seen;
        int fitInk = 0, scaledInk = 0;
        whenModalShows([&](QWidget* w) {
            auto* d = qobject_cast<TPrintDialog*>(w);
            if (!d) return;
            seen = d->windowTitle();
            d->destinationBox()->setCurrentIndex(0);  // PDF 文件
            d->fileEdit()->setText(pdf);
            d->paperBox()->setCurrentIndex(d->paperBox()->findText("A3"));
            d->landscapeButton()->setChecked(true);
            fitInk = inkPixels(d->previewImage());
            d->scaleBox()->setCurrentIndex(d->scaleBox()->findText("1:100"));
            scaledInk = inkPixels(d->previewImage());
            d->monochromeBox()->setChecked(true);
            v.shot("print-dialog");
            if (!qEnvironmentVariableIsEmpty("PLENDOR_SHOTS"))
                d->grab().save(QDir(qEnvironmentVariable("PLENDOR_SHOTS")).filePath("print-dialog.png"));
            d->accept();
        });
        v.view.PrintDrawing();
        QCOMPARE(seen, QStringLiteral("打印"));
        // The model is about 8 m across in millimetres: at 1:100 some 85 mm
        // of A3, where fitting fills the page's height.
        QVERIFY2(fitInk > 0 && scaledInk > 0 && scaledInk < fitInk,
                 qPrintable(QString("%1 %2").arg(fitInk).arg(scaledInk)));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        // A3 landscape in points (420 x 297 mm).
        const auto box =
            QRegularExpression("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]").match(QString::fromLatin1(bytes));
        QVERIFY(box.hasMatch());
        QVERIFY2(std::abs(box.captured(1).toDouble() - 1190.55) < 1 &&
                     std::abs(box.captured(2).toDouble() - 841.89) < 1,
                 qPrintable(box.captured(0)));
    }

    void printPropertiesPrintWithoutTheDialog() {
        Viewer v;
        v.view.setDrawingFile(sample(kSheetDwg));
        v.view.setCurrentLayout(0);
        v.view.setPrintScaleType(1);
        v.view.setPrintScale(100);
        v.view.setPrintLandscape(0);
        v.view.setPrintBlackAndWhite(true);
        QCOMPARE(v.view.printSettings().scale, 100.0);
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("p.pdf"));
        QVERIFY(v.view.printTo(printer));
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
        // A sheet prints on its own paper by default.
        v.view.setCurrentLayout(v.view.resolvedLayouts()->current);
        const PrintChoice own = initialPrintChoice(v.view.printSettings(), *v.view.resolvedLayouts(),
                                                   v.view.currentLayout(), v.view.drawing()->header);
        QVERIFY(own.area == cad::render::PrintArea::Layout);
        QVERIFY(own.monochrome);
    }
};

QTEST_MAIN(TestLayouts)
#include "tst_layouts.moc"
