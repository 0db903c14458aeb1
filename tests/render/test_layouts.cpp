// Layouts: the saved view, a sheet's paper, viewports onto the model, pages
// at a scale, black and white.
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

#include "cad/model/Drawing.h"
#include "cad/render/DrawSheet.h"
#include "cad/render/Layouts.h"
#include "cad/render/PagePlacement.h"
#include "cad/render/PrintPage.h"
#include "cad/render/Resolve.h"
#include "cad/render/SavedView.h"
#include "cad/render/Sheet.h"

using namespace cad::render;

namespace {

cad::EntityPtr line(double x0, double y0, double x1, double y1, const char* layer, bool paper = false) {
    auto l = std::make_unique<cad::Line>();
    l->start = {x0, y0, 0};
    l->end = {x1, y1, 0};
    l->layer = layer;
    l->paperSpace = paper;
    return l;
}

std::unique_ptr<cad::Viewport> viewport(int id, cad::Vec2 centre, double w, double h) {
    auto v = std::make_unique<cad::Viewport>();
    v->paperSpace = true;
    v->id = id;
    v->centre = {centre.x, centre.y, 0};
    v->width = w;
    v->height = h;
    return v;
}

// Model: a red line along y = 0 from x = -200 to 300, a green one on layer
// HIDE along y = 10. One sheet (paper limits 0,0 to 300,200) whose
// viewport at (100,100), 100 x 50 on the paper, shows the model around
// (50, 0) at one paper unit per model unit with HIDE frozen.
struct Fixture {
    cad::Drawing d;
    std::shared_ptr<ResolvedLayouts> layouts;
    cad::Diagnostics diag;

    explicit Fixture(double twist = 0) {
        cad::Layer l0, hide;
        l0.name = std::string(1, '0');
        l0.color = 1;
        hide.name = "HIDE";
        hide.color = 3;
        d.layers = {l0, hide};
        d.buildIndex();
        d.entities.push_back(line(-200, 0, 300, 0, "0"));
        d.entities.push_back(line(0, 10, 100, 10, "HIDE"));
        d.paperSpaceEntities.push_back(viewport(1, {150, 100}, 300, 200));
        auto vp = viewport(2, {100, 100}, 100, 50);
        vp->hasView = true;
        // Turned, the view looks at the target itself, where the line crosses it.
        vp->viewCentre = twist == 0 ? cad::Vec2{50, 0} : cad::Vec2{0, 0};
        vp->viewHeight = 50;
        vp->twist = twist;
        vp->frozenLayers = {"HIDE"};
        d.paperSpaceEntities.push_back(std::move(vp));
        d.header.pLimMin = {0, 0};
        d.header.pLimMax = {300, 200};
        d.header.tileMode = false;
        d.modelView.valid = true;
        d.modelView.centre = {50, 0};
        d.modelView.height = 20;
        d.modelView.aspect = 2;
        d.finishLayouts();
        layouts = resolveLayouts(d, resolveDrawing(d), diag);
    }
};

bool inked(const QImage& img, int x, int y, QRgb paper) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (img.pixel(x + dx, y + dy) != paper) return true;
    return false;
}

}  // namespace

class TestLayouts : public QObject {
    Q_OBJECT
private slots:
    void savedViewBox_data() {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("aspect");
        QTest::addColumn<double>("twist");
        QTest::addColumn<double>("dirZ");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<double>("centreX");
        QTest::addColumn<double>("width");
        QTest::newRow("plan") << 10.0 << 2.0 << 0.0 << 1.0 << true << 5.0 << 20.0;
        QTest::newRow("no aspect: square") << 10.0 << 0.0 << 0.0 << 1.0 << true << 5.0 << 10.0;
        // Centre (5, 0) in the view's axes, turned a quarter: (0, -5) in the model.
        QTest::newRow("twisted") << 10.0 << 1.0 << M_PI / 2 << 1.0 << true << 0.0 << 10.0;
        QTest::newRow("from below") << 10.0 << 1.0 << 0.0 << -1.0 << false << 0.0 << 0.0;
        QTest::newRow("no height") << 0.0 << 1.0 << 0.0 << 1.0 << false << 0.0 << 0.0;
        QTest::newRow("nan") << std::nan("") << 1.0 << 0.0 << 1.0 << false << 0.0 << 0.0;
    }
    void savedViewBox() {
        QFETCH(double, height);
        QFETCH(double, aspect);
        QFETCH(double, twist);
        QFETCH(double, dirZ);
        QFETCH(bool, usable);
        cad::SavedView v;
        v.valid = true;
        v.centre = {5, 0};
        v.height = height;
        v.aspect = aspect;
        v.twist = twist;
        v.direction = {0, 0, dirZ};
        const Box2 b = cad::render::savedViewBox(v);
        QCOMPARE(!b.empty(), usable);
        if (!usable) return;
        QFETCH(double, centreX);
        QFETCH(double, width);
        QVERIFY(std::abs((b.minX + b.maxX) / 2 - centreX) < 1e-9);
        QVERIFY(std::abs(b.width() - width) < 1e-9);
        QVERIFY(std::abs(b.height() - height) < 1e-9);
    }

    void sheetFromPlotSettings() {
        // A3 as the printer holds it (297 x 420), plotted a quarter turn,
        // 5 mm margins but 10 on the left: the paper lies landscape.
        cad::Layout l;
        l.plot.paperWidth = 297;
        l.plot.paperHeight = 420;
        l.plot.marginLeft = 10;
        l.plot.marginBottom = l.plot.marginRight = l.plot.marginTop = 5;
        l.plot.rotation = 1;
        const Sheet s = sheetOf(l, cad::Header{}, {});
        QVERIFY(s.fromPlotSettings);
        QVERIFY(std::abs(s.paper.width() - 420) < 1e-9);
        QVERIFY(std::abs(s.paper.height() - 297) < 1e-9);
        QVERIFY(s.printable.width() < s.paper.width() && s.printable.height() < s.paper.height());
        // Paper-space 0,0 is the corner of the printable area.
        QVERIFY(std::abs(s.printable.minX) < 1e-9 && std::abs(s.printable.minY) < 1e-9);
    }

    void sheetWithoutPlotSettings() {
        cad::Layout l;
        cad::Header h;
        h.pLimMin = {0, 0};
        h.pLimMax = {420, 297};
        // Limits that hold what is drawn are the paper...
        Sheet s = sheetOf(l, h, Box2::of({10, 10}, {400, 280}));
        QVERIFY(std::abs(s.paper.width() - 420) < 1e-9);
        // ...limits far smaller than it are not: the paper wraps the content.
        s = sheetOf(l, h, Box2::of({0, 0}, {5000, 3000}));
        QVERIFY(s.paper.contains({5000, 3000}) && s.paper.width() > 5000);
    }

    void paperNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::newRow("A3") << "A3" << 297.0 << 420.0;
        QTest::newRow("a0") << "a0" << 841.0 << 1189.0;
        QTest::newRow("custom") << "500x300mm" << 500.0 << 300.0;
        QTest::newRow("custom without unit") << "250X100" << 250.0 << 100.0;
        QTest::newRow("too small") << "5x5mm" << 0.0 << 0.0;
        QTest::newRow("letters") << "Letter" << 0.0 << 0.0;
        QTest::newRow("junk number") << "12ax40" << 0.0 << 0.0;
    }
    void paperNames() {
        QFETCH(QString, name);
        QFETCH(double, w);
        QFETCH(double, h);
        const auto p = paperNamed(name.toStdString());
        QCOMPARE(bool(p), w > 0);
        if (p) QVERIFY(p->width == w && p->height == h);
    }

    void placementAtScale() {
        // 1:100 in millimetres on A3 landscape: 10 m of model is 100 mm of paper, centred.
        PagePlacement p;
        p.area = Box2::of({0, 0}, {10000, 5000});
        p.pageWidth = 420;
        p.pageHeight = 297;
        p.mmPerUnit = millimetresPerUnit(4) / 100;
        QVERIFY(std::abs(p.scale() - 0.01) < 1e-12);
        const Box2 on = p.areaOnPage();
        QVERIFY(std::abs(on.width() - 100) < 1e-9 && std::abs(on.height() - 50) < 1e-9);
        QVERIFY(std::abs((on.minX + on.maxX) / 2 - 210) < 1e-9);
        QVERIFY(std::abs((on.minY + on.maxY) / 2 - 148.5) < 1e-9);
        // Fit: the area fills the printable width.
        p.mmPerUnit = 0;
        p.margins[0] = p.margins[2] = 10;
        QVERIFY(std::abs(p.areaOnPage().width() - 400) < 1e-9);
    }

    void unitsInMillimetres() {
        QCOMPARE(millimetresPerUnit(4), 1.0);
        QCOMPARE(millimetresPerUnit(6), 1000.0);
        QCOMPARE(millimetresPerUnit(1), 25.4);
        QCOMPARE(millimetresPerUnit(0), 1.0);  // unitless counts as millimetres
    }

    void resolvesSheetAndViewport() {
        Fixture f;
        const ResolvedLayouts& L = *f.layouts;
        QCOMPARE(L.count(), 2);
        QCOMPARE(L.current, 1);  // TILEMODE 0: the sheet was current
        QVERIFY(L.isSheet(1) && !L.isSheet(0));
        const ResolvedSheet& s = *L.sheets[1];
        QCOMPARE(int(s.viewports.size()), 1);  // the paper view (id 1) is no window
        const ViewportWindow& w = s.viewports[0];
        QVERIFY(std::abs(w.scale - 1) < 1e-12);
        QVERIFY(std::abs(w.modelCentre.x - 50) < 1e-9 && std::abs(w.modelCentre.y) < 1e-9);
        const int hide = w.model->layerIndex("HIDE");
        QVERIFY(hide >= 0 && w.hidden[std::size_t(hide)] == 1);
        // Zoom all on a sheet is its paper; on the model, the model's extents.
        QVERIFY(std::abs(L.extents(1).width() - 300) < 1e-9);
        QVERIFY(std::abs(L.extents(0).width() - 500) < 1e-9);
    }

    void openingViewIsSavedViewUnlessItShowsNothing() {
        Fixture f;
        // Model: saved 40 x 20 around (50, 0), fitted whole into 400 x 200 pixels.
        ViewTransform v = openingView(*f.layouts, 0, 400, 200, false);
        QVERIFY(std::abs(v.scale() - 10) < 1e-9);
        QVERIFY(std::abs(v.centre().x - 50) < 1e-9);
        // Zoom to extents on opening.
        v = openingView(*f.layouts, 0, 400, 200, true);
        QVERIFY(v.scale() < 1);
        // A saved view far from anything drawn opens at the extents.
        f.d.modelView.centre = {1e6, 1e6};
        f.layouts = resolveLayouts(f.d, resolveDrawing(f.d), f.diag);
        QVERIFY(f.layouts->savedBox(0).empty());
        v = openingView(*f.layouts, 0, 400, 200, false);
        QVERIFY(v.scale() < 1);
    }

    void sheetDrawsModelThroughViewport() {
        Fixture f;
        const ResolvedSheet& s = *f.layouts->sheets[1];
        QImage img(600, 400, QImage::Format_RGB32);
        ViewTransform v(img.width(), img.height());
        v.fit(s.sheet.paper, 0.1);
        SheetDrawOptions o;
        QPainter p(&img);
        drawSheet(p, s, v, o);
        p.end();
        const QRgb paper = QColor::fromRgb(o.paper).rgb();
        auto at = [&](double x, double y) {
            const Vec2 d = v.worldToScreen({x, y});
            return inked(img, int(std::lround(d.x)), int(std::lround(d.y)), paper);
        };
        // The model line runs at paper y = 100 inside the viewport (x 50..150)...
        QVERIFY(at(100, 100));
        QCOMPARE(img.pixel(v.worldToScreen({100, 100}).x, v.worldToScreen({100, 100}).y) & 0xFFFFFF,
                 0xFF0000u);
        // ...and nowhere outside it.
        QVERIFY(!at(30, 100));
        QVERIFY(!at(200, 100));
        // The layer frozen in the viewport is not drawn (paper y = 110).
        QVERIFY(!at(100, 110));
        // Off the paper is backdrop.
        QCOMPARE(img.pixel(1, 1), QColor::fromRgb(o.backdrop).rgb());
        QCOMPARE(img.pixel(300, 50), paper);
    }

    void twistedViewportTurnsTheModel() {
        // A quarter turn: the horizontal model line shows vertical on the paper.
        Fixture f(M_PI / 2);
        const ResolvedSheet& s = *f.layouts->sheets[1];
        QCOMPARE(int(s.viewports.size()), 1);
        QImage img(600, 400, QImage::Format_RGB32);
        ViewTransform v(img.width(), img.height());
        v.fit(s.sheet.paper, 0);
        SheetDrawOptions o;
        QPainter p(&img);
        drawSheet(p, s, v, o);
        p.end();
        const QRgb paper = QColor::fromRgb(o.paper).rgb();
        int inkedRows = 0, inkedCols = 0;
        const Vec2 c = v.worldToScreen({100, 100});
        for (int d = -40; d <= 40; ++d) {
            if (img.pixel(int(c.x), int(c.y) + d) != paper) ++inkedRows;
            if (img.pixel(int(c.x) + d, int(c.y)) != paper) ++inkedCols;
        }
        QVERIFY2(inkedRows > 30 && inkedCols < 10,
                 qPrintable(QString("%1 %2").arg(inkedRows).arg(inkedCols)));
    }

    void pageAtOneToHundred() {
        // A 2 m x 1 m rectangle in a drawing in metres, on A3 at 1:100: 20 x 10
        // mm of paper, measured in pixels at 10 dots per mm, centred, in black.
        cad::Drawing d;
        cad::Layer l0;
        l0.name = std::string(1, '0');
        l0.color = 1;
        d.layers = {l0};
        d.buildIndex();
        d.header.insUnits = 6;
        d.entities.push_back(line(0, 0, 2, 0, "0"));
        d.entities.push_back(line(2, 0, 2, 1, "0"));
        d.entities.push_back(line(2, 1, 0, 1, "0"));
        d.entities.push_back(line(0, 1, 0, 0, "0"));
        d.finishLayouts();
        cad::Diagnostics diag;
        const auto layouts = resolveLayouts(d, resolveDrawing(d), diag);
        PageRequest r;
        r.pageWidth = 420;
        r.pageHeight = 297;
        r.mmPerUnit = millimetresPerUnit(d.header.insUnits) / 100;
        r.monochrome = true;
        const double dpmm = 10;
        QImage img(4200, 2970, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        drawPage(p, *layouts, r, d.header, dpmm);
        p.end();
        QRect inkBox;
        QRgb colour = 0;
        for (int y = 0; y < img.height(); y += 1)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != QColor(Qt::white).rgb()) {
                    inkBox |= QRect(x, y, 1, 1);
                    colour = img.pixel(x, y);
                }
        // Lines are 0.18 mm wide: the box is the rectangle plus about two dots.
        QVERIFY2(std::abs(inkBox.width() - 200) <= 3 && std::abs(inkBox.height() - 100) <= 3,
                 qPrintable(QString("%1 x %2").arg(inkBox.width()).arg(inkBox.height())));
        QVERIFY(std::abs(inkBox.center().x() - 2100) <= 3 && std::abs(inkBox.center().y() - 1485) <= 3);
        QCOMPARE(qGray(colour) < 64, true);  // black and white: the red lines print dark
    }
};

QTEST_MAIN(TestLayouts)
#include "test_layouts.moc"
