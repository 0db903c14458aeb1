// Draw step: culling, level of detail, clipping and backends on small resolved
// drawings.
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "cad/model/Drawing.h"
#include "cad/render/Draw.h"
#include "cad/render/Resolve.h"

using namespace cad::render;

namespace {

// Builds a one-layer drawing and resolves it. Layer "0" gets colour index 1, which the tests below
// read back as pure red 0xFF0000. The index is built over the layers and the style before the
// entities are moved in.
std::shared_ptr<ResolvedDrawing> resolveEntities(std::vector<cad::EntityPtr> entities) {
    cad::Drawing d;
    cad::Layer l0;
    l0.name.push_back('0');  // not = "0": GCC 12 gives a false -Wrestrict there under the sanitizers
    l0.color = 1;
    d.layers = {l0};
    // A TrueType style, so texts reach the backend as text, not as strokes.
    cad::TextStyle tt;
    tt.name = "TT";
    tt.fontFile = "arial.ttf";
    d.textStyles = {tt};
    d.buildIndex();
    d.entities = std::move(entities);
    return resolveDrawing(d);
}

// Every test point lies at z = 0, so the drawing stays flat. The unique_ptr to the concrete type
// converts to EntityPtr on return.
cad::EntityPtr line(double x0, double y0, double x1, double y1) {
    auto l = std::make_unique<cad::Line>();
    l->start = {x0, y0, 0};
    l->end = {x1, y1, 0};
    return l;
}

cad::EntityPtr circle(double x, double y, double r) {
    auto c = std::make_unique<cad::Circle>();
    c->center = {x, y, 0};
    c->radius = r;
    return c;
}

// Writes down what the draw step sends, for backends that keep everything.
class RecordingBackend : public Backend {
public:
    // The profile is fixed here and handed back by profile(), which the draw step reads to choose
    // level of detail and whether to bracket layers.
    explicit RecordingBackend(Profile profile) : profile_(profile) {}
    Profile profile() const override { return profile_; }
    // Each override appends one string to calls, so a test can compare the exact order of calls
    // with QCOMPARE.
    void beginLayer(const LayerInfo& l) override { calls << "begin " + QString::fromStdString(l.name); }
    void endLayer() override { calls << "end"; }
    // Logs the point count and the closed flag, and replaces last with the sent points. The colour
    // is ignored.
    void polyline(const Vec2* pts, std::size_t n, bool closed, Rgb) override {
        calls << QStringLiteral("polyline %1%2").arg(n).arg(closed ? " closed" : "");
        last.assign(pts, pts + n);
    }
    // Only the ring count and the first ring's size are logged, so this expects at least one ring.
    void polygon(const Vec2*, const std::uint32_t* ringSizes, std::size_t rings, Rgb) override {
        calls << QStringLiteral("polygon %1 rings, first %2").arg(rings).arg(ringSizes[0]);
    }
    // Keeps only the run's text and, in last, the anchor as a single point. The height and the
    // colour are dropped.
    void text(const TextRun& run, Vec2 anchor, double, Rgb) override {
        calls << "text " + QString::fromStdString(run.text);
        last = {anchor};
    }
    void image(const QImage&, Vec2, Vec2, Vec2) override { calls << "image"; }
    void dots(const Vec2* at, const Rgb*, std::size_t n) override {
        calls << QStringLiteral("dots %1").arg(n);
        last.assign(at, at + n);
    }
    void finish() override { calls << "finish"; }

    QStringList calls;
    // Holds the points from the latest polyline, text or dots call. polygon and image leave it as
    // it was.
    std::vector<Vec2> last;  // points of the last call

private:
    Profile profile_;
};

// Overwrites the layer name and hands back the same entity, so calls can be nested inside
// push_back.
cad::EntityPtr onLayer(cad::EntityPtr e, const std::string& layer) {
    e->layer = layer;
    return e;
}

cad::EntityPtr text(double x, double y, double height, const std::string& s) {
    auto t = std::make_unique<cad::Text>();
    t->insertion = {x, y, 0};
    t->height = height;
    t->style = "TT";
    t->text = s;
    return t;
}

// Counts the pixels whose red, green and blue are not all zero. Masking with 0xFFFFFF drops the
// alpha byte, so black counts as no ink.
int inkPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) != 0;
    return n;
}

// Replaces img with an RGB32 image of the view's size and draws with default options. The painter
// is destroyed when the function returns, which ends painting before the caller reads img.
DrawStats draw(const ResolvedDrawing& r, const ViewTransform& v, QImage& img) {
    img = QImage(v.width(), v.height(), QImage::Format_RGB32);
    QPainter p(&img);
    return drawResolved(p, r, v, {});
}

}  // namespace

class TestDraw : public QObject {
    Q_OBJECT
private slots:
    // Lines of length 5 start every 10 units, so a small window can only touch a handful of them.
    void onlyWhatMeetsTheViewIsLookedAt() {
        std::vector<cad::EntityPtr> es;
        for (int i = 0; i < 2000; ++i) es.push_back(line(i * 10, 0, i * 10 + 5, 5));
        const auto r = resolveEntities(std::move(es));
        ViewTransform v(200, 100);
        v.setScale(10);
        v.setCentre({55, 2.5});  // shows x 45..65: two or three lines
        QImage img;
        const DrawStats s = draw(*r, v, img);
        // Of the 2000 lines, those starting at x 40, 50 and 60 reach into 45..65. The bound of 2
        // to 4 allows for edge contact, and the count staying small shows the other lines were
        // never considered.
        QVERIFY(s.candidates >= 2 && s.candidates <= 4);
        QVERIFY(inkPixels(img) > 50);
        // Far from every line, the lookup must yield no candidates at all and leave every pixel
        // black.
        v.setCentre({-1000, -1000});  // nothing there
        QCOMPARE(draw(*r, v, img).candidates, std::size_t(0));
        QCOMPARE(inkPixels(img), 0);
    }

    void subPixelThingsBecomeOneDot() {
        const auto r = resolveEntities([] {
            std::vector<cad::EntityPtr> es;
            es.push_back(circle(0, 0, 0.001));
            es.push_back(circle(0.0001, 0, 0.001));  // same pixel: drawn once
            es.push_back(line(-100, -100, -100, -100.0001));
            es.push_back(line(100, 100, 100, 100));
            return es;
        }());
        // The extents run from about -100 to 100, so fitting them into 100 pixels gives roughly
        // half a pixel per unit. At that scale every entity here is far below a pixel.
        ViewTransform v(100, 100);
        v.fit(r->extents, 0.1);
        QImage img;
        const DrawStats s = draw(*r, v, img);
        // Nothing is drawn as geometry. The three ink pixels are one dot shared by both circles
        // and one dot for each line, including the zero-length one.
        QCOMPARE(s.drawn, std::size_t(0));
        QCOMPARE(inkPixels(img), 3);
        // The circles' dot sits at the centre (within rounding), in layer red.
        int red = 0;
        // The 2 x 2 window around the middle allows the centre to round to either side, and
        // exactly one of those pixels must be red.
        for (int y = 49; y <= 50; ++y)
            for (int x = 49; x <= 50; ++x) red += (img.pixel(x, y) & 0xFFFFFF) == 0xFF0000u;
        QCOMPARE(red, 1);
    }

    void extremeZoomStillDrawsTheLineAcrossTheView() {
        const auto r = resolveEntities([] {
            std::vector<cad::EntityPtr> es;
            es.push_back(line(-1e6, 0, 1e6, 0));
            return es;
        }());
        ViewTransform v(300, 200);
        v.setCentre({12345.678, 0});
        // At 1e7 pixels per unit, the line's ends lie about 1e13 pixels off screen. Clipping must
        // still produce the visible row.
        v.setScale(1e7);  // the ends are 1e13 pixels away
        QImage img;
        draw(*r, v, img);
        // World y = 0 maps to row 100 of the 200-pixel height. Sampling every seventh column
        // checks the colour, and the total of exactly 300 proves the line is one pixel thick with
        // no stray ink.
        for (int x = 0; x < 300; x += 7) QCOMPARE(img.pixel(x, 100) & 0xFFFFFF, 0xFF0000u);
        QCOMPARE(inkPixels(img), 300);
    }

    void switchedOffLayersAreNotDrawn() {
        auto r = resolveEntities([] {
            std::vector<cad::EntityPtr> es;
            es.push_back(circle(0, 0, 10));
            return es;
        }());
        ViewTransform v(100, 100);
        v.fit(r->extents);
        QImage img;
        draw(*r, v, img);
        QVERIFY(inkPixels(img) > 100);
        // Switching the layer off on the resolved drawing takes effect at the next draw without
        // resolving again; r is not const for this reason.
        r->setLayerOn("0", false);
        draw(*r, v, img);
        QCOMPARE(inkPixels(img), 0);
    }

    void fastPixelPathMatchesPainterPath() {
        // RGB32 without transform takes the direct path; a translated painter
        // takes QPainter's. Both must put the same line in the same place.
        const auto r = resolveEntities([] {
            std::vector<cad::EntityPtr> es;
            es.push_back(line(0, 0, 100, 40));
            return es;
        }());
        ViewTransform v(120, 60);
        v.fit(r->extents, 0.05);
        QImage direct;
        draw(*r, v, direct);
        QImage viaPainter(120, 60, QImage::Format_RGB32);
        {
            QPainter p(&viaPainter);
            p.translate(0.0001, 0);  // not the identity: no direct access
            drawResolved(p, *r, v, {});
        }
        const int a = inkPixels(direct), b = inkPixels(viaPainter);
        QVERIFY(a > 90);
        // The ink counts may differ by at most a tenth. Pixel (60, 30) is the middle of the 120 x
        // 60 view, where the fitted line's midpoint falls, so both images must agree on a pixel
        // the line crosses.
        QVERIFY(std::abs(a - b) <= a / 10);
        QCOMPARE(direct.pixel(60, 30) & 0xFFFFFF, viaPainter.pixel(60, 30) & 0xFFFFFF);
    }

    void vectorBackendGetsEverythingAtFullDetail() {
        const auto r = resolveEntities([] {
            std::vector<cad::EntityPtr> es;
            es.push_back(circle(500, 500, 0.01));  // far under a pixel at this view
            es.push_back(line(0, 0, 1000, 0));
            es.push_back(text(100, 100, 0.05, "tiny"));
            return es;
        }());
        ViewTransform v(200, 200);
        v.fit(r->extents, 0);
        // The screen's profile turns the circle and the text into dots, each
        // sent before what follows it in drawing order.
        RecordingBackend screen({1, 0.75, 3, false});
        DrawStats s = drawResolved(screen, *r, v, rgb(0, 0, 0));
        // The calls follow entity order (circle, line, text), and each dot is sent in its place
        // rather than gathered at the end.
        QCOMPARE(screen.calls, QStringList({"dots 1", "polyline 2", "dots 1", "finish"}));
        QCOMPARE(s.dots, std::size_t(2));
        // A profile of zeros gets every vertex of the circle and the text itself.
        RecordingBackend vector({});
        s = drawResolved(vector, *r, v, rgb(0, 0, 0));
        // Four calls: the circle as a closed polyline of at least 16 points, the line, the text
        // itself, and finish.
        QCOMPARE(vector.calls.size(), 4);
        QVERIFY(vector.calls[0].startsWith("polyline ") && vector.calls[0].endsWith(" closed"));
        QVERIFY(vector.calls[0].split(' ')[1].toInt() >= 16);
        QCOMPARE(vector.calls[1], QStringLiteral("polyline 2"));
        QCOMPARE(vector.calls[2], QStringLiteral("text tiny"));
        QCOMPARE(s.dots, std::size_t(0));
        QCOMPARE(s.drawn, std::size_t(3));
        // Device coordinates: y grows downwards, the world's upwards.
        const Vec2 anchor = v.worldToScreen({100, 100});
        QCOMPARE(vector.last.size(), std::size_t(1));
        // Exact equality means the text anchor is the insertion point passed through the view with
        // no further offset.
        QCOMPARE(vector.last[0].x, anchor.x);
        QCOMPARE(vector.last[0].y, anchor.y);
        QVERIFY(anchor.y > v.worldToScreen({100, 200}).y);
    }

    void layerRunsAreBracketedWhenTheBackendAsks() {
        cad::Drawing d;
        for (const char* name : {"0", "A", "B"}) {
            cad::Layer l;
            l.name = name;
            d.layers.push_back(l);
        }
        d.buildIndex();
        d.entities.push_back(onLayer(line(0, 0, 10, 0), "A"));
        d.entities.push_back(onLayer(line(0, 1, 10, 1), "A"));
        d.entities.push_back(onLayer(line(0, 2, 10, 2), "B"));
        d.entities.push_back(onLayer(line(0, 3, 10, 3), "A"));
        const auto r = resolveDrawing(d);
        ViewTransform v(100, 100);
        v.fit(r->extents);
        // The fourth profile field set to true asks for layer brackets. Runs follow drawing order,
        // so A is opened twice around the B entity rather than grouped into one run.
        RecordingBackend grouped({0, 0, 0, true});
        drawResolved(grouped, *r, v, rgb(0, 0, 0));
        QCOMPARE(grouped.calls, QStringList({"begin A", "polyline 2", "polyline 2", "end", "begin B",
                                             "polyline 2", "end", "begin A", "polyline 2", "end", "finish"}));
        RecordingBackend flat({});
        drawResolved(flat, *r, v, rgb(0, 0, 0));
        QCOMPARE(flat.calls.count("polyline 2"), 4);
        // With a zero profile, all four lines still arrive, but no begin or end call is made.
        QVERIFY(!flat.calls.join(' ').contains("begin"));
    }

    void painterBackendPlacesAnImageOnItsParallelogram() {
        QImage picture(2, 2, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.setPixel(1, 1, qRgb(0, 0, 255));  // bottom-right quarter blue
        QImage device(100, 100, QImage::Format_RGB32);
        {
            QPainter p(&device);
            PainterBackend b(p, device.size(), {});
            // The origin is (10, 20) with edges (40, 0) and (0, 30), so the picture covers x
            // 10..50 and y 20..50. Each of its four pixels spans a 20 x 15 quarter.
            b.image(picture, {10, 20}, {40, 0}, {0, 30});
            b.finish();
        }
        QCOMPARE(device.pixel(5, 5) & 0xFFFFFF, 0u);           // outside: background
        // Pixel (15, 25) lies in the first quarter from the origin, and pixel (45, 45) in the
        // opposite quarter, which holds the blue pixel.
        QCOMPARE(device.pixel(15, 25) & 0xFFFFFF, 0xFF0000u);  // top-left quarter
        QCOMPARE(device.pixel(45, 45) & 0xFFFFFF, 0x0000FFu);  // bottom-right quarter
        QCOMPARE(device.pixel(55, 35) & 0xFFFFFF, 0u);         // past the right edge
    }

    // White on white paper would vanish; lines and text take the contrast
    // colour as colour 7 does, while a fill in the background colour stays a mask.
    void coloursNearTheBackgroundAreShownWithContrast() {
        const auto r = resolveEntities([] {
            std::vector<cad::EntityPtr> es;
            es.push_back(line(0, 0, 100, 0));
            auto fill = std::make_unique<cad::Solid>();
            fill->corners[0] = {0, 10, 0};
            fill->corners[1] = {100, 10, 0};
            fill->corners[2] = {0, 40, 0};
            fill->corners[3] = {100, 40, 0};
            es.push_back(std::move(fill));
            for (auto& e : es) {
                e->color = 1;             // an index of its own, so no colour 7 flip...
                e->trueColor = 0xFEFEFE;  // ...and a true colour that is all but white
            }
            return es;
        }());
        ViewTransform v(120, 60);
        v.fit(r->extents, 0.05);
        QImage img(120, 60, QImage::Format_RGB32);
        {
            QPainter p(&img);
            DrawOptions o;
            o.background = rgb(255, 255, 255);
            drawResolved(p, *r, v, o);
        }
        const Vec2 onLine = v.worldToScreen({50, 0});
        const Vec2 inFill = v.worldToScreen({50, 25});
        // The near-white line is drawn black against the white background, while the fill keeps
        // its exact 0xFEFEFE.
        QCOMPARE(img.pixel(int(onLine.x), int(onLine.y)) & 0xFFFFFF, 0x000000u);
        QCOMPARE(img.pixel(int(inFill.x), int(inFill.y)) & 0xFFFFFF, 0xFEFEFEu);

        // Only closeness across all channels counts. Grey 250 and blue 250 are within reach of
        // their backgrounds, but yellow differs from white in one channel and mid grey is far from
        // black.
        QVERIFY(nearBackground(rgb(250, 250, 250), rgb(255, 255, 255)));
        QVERIFY(nearBackground(rgb(0, 0, 250), rgb(0, 0, 255)));
        QVERIFY(!nearBackground(rgb(255, 255, 0), rgb(255, 255, 255)));  // yellow on white still shows
        QVERIFY(!nearBackground(rgb(128, 128, 128), rgb(0, 0, 0)));
    }

    void songSubstituteHasChineseGlyphs() {
        // The substitutes must be registered before QFontInfo resolves the family. Any family
        // containing UMing, CJK or Sung is accepted, and on failure the actual family is printed.
        registerCadFontSubstitutes();
        const QFont song(QString::fromUtf8("宋体"));
        const QString family = QFontInfo(song).family();
        QVERIFY2(family.contains("UMing") || family.contains("CJK") || family.contains("Sung"),
                 qPrintable(family));
        QVERIFY(QFontMetrics(song).inFont(QChar(0x4E2D)));  // 中
    }
};

// QTEST_MAIN supplies main(). Including the .moc file is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestDraw)
#include "test_draw.moc"
