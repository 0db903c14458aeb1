// Draws every picture the program ships (skin, logo, icons, button bitmaps,
// image list, colour swatches) and writes them, with art.qrc, into one folder.
// Also draws the program icon at the desktop's sizes (PNG and SVG).
// Usage: make-artwork [art folder [desktop icon folder]]
//        (defaults: the source tree's app/art and desktop/icons)

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The same grey fills the skin below the band, the plate of every body button and the lower sheets
// of the layer glyph, so they all match exactly.
constexpr int kBody = 6;             // the skin's body grey
// Written only with setPixel in drawHotPlate, never through antialiased drawing, so this exact
// value reaches the BMP unblended.
const QColor kMagenta(255, 0, 255);  // transparent colour of bitmap buttons

// Equal red, green and blue; v is taken as a 0..255 level, as QColor expects.
QColor grey(int v) {
    return QColor(v, v, v);
}

// Set once in main before the first save; save puts every name under it.
QString g_outDir;
// Every name save wrote, relative to g_outDir. writeQrc lists them and main counts them. The
// desktop icons never pass through save, so they are in neither.
QStringList g_written;

// Writes into g_outDir and records the name. The first failed write ends the process with status
// 1, so a run never finishes with only part of the art.
void save(const QImage& img, const QString& name) {
    const QString path = g_outDir + '/' + name;
    // BMPs go out as 24 bits per pixel: Qt writes 24-bit BMPs for images
    // without an alpha channel and without a colour table.
    QImage out = name.endsWith(".bmp") ? img.convertToFormat(QImage::Format_RGB32) : img;
    // QImage::save chooses the file format from the suffix of the path.
    if (!out.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    // A name is recorded only after its file was written.
    g_written << name;
}

// ---------------------------------------------------------------- skin

// Grey level of the title band (rows 0..27) away from the corners.
int bandGrey(int row) {
    // Rows 0 and 1 are single special lines. Every other row follows the two ramps below.
    if (row == 1) return 134;  // the light line
    if (row == 0) return 58;
    // Integer division: row 2 gives 64, row 5 gives 64 - 30/9 = 61, and row 11 gives 54.
    if (row <= 11) return 64 - (row - 2) * 10 / 9;                            // 64 .. 54
    // Rounded to nearest: row 12 gives 18, row 18 gives lround(12.5) = 13, and row 24 gives 7.
    if (row <= 24) return int(std::lround(18.0 - (row - 12) * 11.0 / 12.0));  // 18 .. 7
    // Rows 25..27 and any later row give the body grey, so the band runs straight into the body.
    return kBody;
}

// Builds the 100 x 50 skin one pixel at a time: a 28-row title band, then a body framed by an
// almost black edge and a 1-px outline, with the two top corners rounded.
QImage makeSkin() {
    const int w = 100, h = 50;
    QImage img(w, h, QImage::Format_RGB32);
    constexpr int kEdge = 3;         // outermost column / bottom row: almost black
    constexpr int kOutline = 41;     // the 1-px line inside it
    constexpr double kRadius = 4.0;  // rounding of the two top corners
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int v;
            // Band rows are handled first, so the edge and outline rules below start only at row
            // 28.
            if (y < 28) {
                v = bandGrey(y);
                // The side columns darken to two thirds for rows 0..11, for example row 1 gives
                // 134*2/3 = 89 and row 2 gives 42. Lower band rows take the edge grey.
                if (x == 0 || x == w - 1)
                    v = y < 12 ? v * 2 / 3 : kEdge;  // a darker rim down the band's sides
            } else if (y == h - 1 || x == 0 || x == w - 1) {
                // This is checked before the outline case, so the outer ring wins where both would
                // apply.
                v = kEdge;
            } else if (y == h - 2 || x == 1 || x == w - 2) {
                // This is the second ring in: row 48, column 1 and column 98.
                v = kOutline;
            } else {
                v = kBody;
            }
            // Round the top corners: pixels whose centre lies outside the
            // quarter circle are the dark rim colour.
            if (y < kRadius) {
                // The centre of the quarter circle is (4, 4) for the left corner and (96, 4) for
                // the right.
                const double cx = x < w / 2 ? kRadius : w - kRadius;
                const double px = x + 0.5, py = y + 0.5;
                // Only the 4 x 4 boxes at each end of rows 0..3 are tested. The rest of those rows
                // keep their band grey.
                const bool inCornerBox = x < kRadius || x >= w - kRadius;
                if (inCornerBox) {
                    // Pixel (0,0) has its centre at (0.5,0.5), which lies hypot(3.5,3.5) ≈ 4.95
                    // from the centre, so it takes the edge grey. Pixel (1,1) lies ≈ 3.54 away,
                    // inside the 3..4 ring, so its 134 is blended to (134+3)/2 = 68.
                    const double d = std::hypot(px - cx, py - kRadius);
                    if (d > kRadius)
                        v = kEdge;
                    else if (d > kRadius - 1.0)
                        v = (v + kEdge) / 2;  // soften the curve
                }
            }
            // Format_RGB32 has no alpha, so every pixel is opaque.
            img.setPixel(x, y, grey(v).rgb());
        }
    }
    return img;
}

// ---------------------------------------------------------------- logo + icon

QImage makeLogo() {
    QImage img(220, 60, QImage::Format_RGB32);
    // The background is the skin's body grey, so the logo's box matches the body colour.
    img.fill(grey(kBody));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // A small drafting mark: a sheet corner with a compass arc.
    p.setPen(QPen(QColor(80, 170, 255), 2));
    p.drawRect(QRectF(10, 14, 30, 30));
    // Qt angles are in sixteenths of a degree, counterclockwise from three o'clock. Start 270 is
    // the bottom and the 90-degree span ends at the right, which gives the lower right quarter of
    // a circle centred at (18, 22) with radius 22.
    p.drawArc(QRectF(-4, 0, 44, 44), 270 * 16, 90 * 16);
    p.setPen(QPen(QColor(255, 200, 60), 2));
    p.drawLine(QPointF(14, 40), QPointF(36, 18));

    // Qt substitutes another family when this one is not installed, so the text pixels depend on
    // the fonts of the machine that runs this tool.
    QFont f("DejaVu Sans");
    f.setPixelSize(30);
    f.setBold(true);
    p.setFont(f);
    // The gradient runs vertically from y 12 to 46. Text pixels above 12 keep the first colour.
    QLinearGradient g(0, 12, 0, 46);
    g.setColorAt(0, QColor(250, 250, 250));
    g.setColorAt(1, QColor(170, 178, 190));
    // Text is drawn with the pen, so the gradient must be the pen's brush, not the painter's
    // brush.
    p.setPen(QPen(QBrush(g), 1));
    p.drawText(QRect(50, 6, 170, 40), Qt::AlignLeft | Qt::AlignVCenter, "Plendor");

    QFont s("DejaVu Sans");
    s.setPixelSize(10);
    p.setFont(s);
    p.setPen(QColor(120, 130, 140));
    p.drawText(QRect(52, 42, 166, 14), Qt::AlignLeft | Qt::AlignVCenter, "CAD drawing viewer");
    return img;
}

// The program icon, drawn in a 16 x 16 space: a blue tile with a stylised "P"
// made of a stem and a bowl, like a drafted part, over a yellow rule. The
// same shapes are written as SVG for the desktop's scalable icon.
constexpr QRgb kIconFill = 0xff2878dc, kIconEdge = 0xff143c78, kIconRule = 0xffffc83c;

// Draws in a 16-unit space. makeAppIcon scales the painter for the other sizes.
void drawAppIcon(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(kIconEdge), 1));
    p.setBrush(QColor(kIconFill));
    // Half-pixel offsets put the 1-px edge on pixel centres, so it stays crisp at 16 px.
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.setPen(QPen(Qt::white, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(5, 3.5), QPointF(5, 12.5));
    QPainterPath bowl;
    bowl.moveTo(5, 3.5);
    bowl.lineTo(8.5, 3.5);
    // arcTo first adds a line from (8.5, 3.5) to the arc's start at (9, 3.5), the top of a circle
    // centred at (9, 6). The negative sweep then runs clockwise round the right side to the bottom
    // at (9, 8.5).
    bowl.arcTo(QRectF(6.5, 3.5, 5, 5), 90, -180);
    // The path is left open back at the stem, so both ends get pen caps rather than a join.
    bowl.lineTo(5, 8.5);
    p.drawPath(bowl);
    p.setPen(QPen(QColor(kIconRule), 1.2));
    p.drawLine(QPointF(8, 12.5), QPointF(12.5, 12.5));
}

QImage makeAppIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32);
    // The ARGB image starts transparent, so the area outside the rounded tile stays clear.
    img.fill(Qt::transparent);
    QPainter p(&img);
    // A 48-px icon scales by 3, so the 0.5 offsets become 1.5 and the pen widths triple.
    if (size != 16) p.scale(size / 16.0, size / 16.0);  // even a unit scale moves antialiased edges
    drawAppIcon(p);
    return img;
}

QImage makeIcon16() {
    // Shares the desktop icon's 16-px drawing, so the window icon and the theme icon are the same
    // picture.
    return makeAppIcon(16);
}

// drawAppIcon as SVG: Qt's pens have square caps and bevel joins.
QByteArray appIconSvg() {
    // QColor::name gives #rrggbb with the alpha dropped, the form the SVG fill and stroke
    // attributes take.
    auto hex = [](QRgb c) { return QColor(c).name().toLatin1(); };
    // Each path repeats a drawAppIcon call with the same widths. A2.5 2.5 0 0 1 9 8.5 has sweep
    // flag 1, which is clockwise in SVG's y-down space, so it traces the same right-hand bowl as
    // the arcTo.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">\n"
           "  <rect x=\"0.5\" y=\"0.5\" width=\"15\" height=\"15\" rx=\"3\" ry=\"3\" fill=\"" +
           hex(kIconFill) + "\" stroke=\"" + hex(kIconEdge) +
           "\" stroke-width=\"1\"/>\n"
           "  <g fill=\"none\" stroke-linecap=\"square\" stroke-linejoin=\"bevel\">\n"
           "    <path d=\"M5 3.5V12.5\" stroke=\"#ffffff\" stroke-width=\"1.6\"/>\n"
           "    <path d=\"M5 3.5H9A2.5 2.5 0 0 1 9 8.5H5\" stroke=\"#ffffff\" stroke-width=\"1.6\"/>\n"
           "    <path d=\"M8 12.5H12.5\" stroke=\"" +
           hex(kIconRule) +
           "\" stroke-width=\"1.2\"/>\n"
           "  </g>\n"
           "</svg>\n";
}

// The icon theme's sizes for the desktop (menus, docks, file dialogs).
void makeDesktopIcons(const QString& dir) {
    // Writes one PNG per size under hicolor/<n>x<n>/apps, the icon theme's folder layout.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // %2 appears twice and is filled by the one arg, so size 48 gives
        // <dir>/hicolor/48x48/apps.
        const QString sub = QStringLiteral("%1/hicolor/%2x%2/apps").arg(dir).arg(size);
        // mkpath also succeeds when the folder already exists. A failed mkpath or save ends the
        // run with status 1.
        if (!QDir().mkpath(sub) || !makeAppIcon(size).save(sub + "/plendor.png")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(sub));
            std::exit(1);
        }
    }
    // The scalable folder holds the SVG from appIconSvg, which has the same shapes as the PNGs.
    const QString sub = dir + "/hicolor/scalable/apps";
    QFile svg(sub + "/plendor.svg");
    // QFile::write returns -1 on an error, and that case stops the run like a failed open.
    if (!QDir().mkpath(sub) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(appIconSvg()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
        std::exit(1);
    }
}

// ---------------------------------------------------------------- bitmap buttons

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor& ink, const QColor& accent)>;

// A rounded highlight plate for the hot state; the pixels outside its rounded
// corners are magenta so the window shows through.
void drawHotPlate(QImage& img) {
    const int w = img.width(), h = img.height();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, grey(62));
    g.setColorAt(1, grey(30));
    p.setBrush(g);
    p.setPen(QPen(grey(96), 1));
    // The half-pixel rectangle puts the 1-px grey border on pixel centres.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    // Painting ends here, so the direct pixel writes below come after all drawing.
    p.end();
    // Corner pixels, set hard (no blending into magenta).
    const QPoint corners[] = {{0, 0}, {1, 0}, {0, 1}};
    for (const QPoint c : corners) {
        img.setPixel(c.x(), c.y(), kMagenta.rgb());
        img.setPixel(w - 1 - c.x(), c.y(), kMagenta.rgb());
        img.setPixel(c.x(), h - 1 - c.y(), kMagenta.rgb());
        img.setPixel(w - 1 - c.x(), h - 1 - c.y(), kMagenta.rgb());
    }
}

// Writes <name>_up.bmp, then <name>_hot.bmp. Only the hot one gets the plate, and both start from
// the body grey.
void makeBodyButton(const QString& name, int w, int h, const Glyph& glyph) {
    for (int hot = 0; hot < 2; ++hot) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(grey(kBody));
        if (hot) drawHotPlate(img);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = hot ? QColor(255, 255, 255) : QColor(200, 204, 210);
        const QColor accent = hot ? QColor(120, 200, 255) : QColor(70, 150, 230);
        // The glyph gets the whole image rectangle. Every glyph here ignores it and draws at fixed
        // coordinates for its button's size.
        glyph(p, QRectF(0, 0, w, h), ink, accent);
        p.end();
        // The two-argument arg fills %1 and %2 in one pass, for example btn_zoomin_hot.bmp.
        save(img, QString("%1_%2.bmp").arg(name, hot ? "hot" : "up"));
    }
}

// The window buttons sit on the title band; they carry the band's own rows so
// they blend in with it.
void makeSysButton(const QString& name, int w, const Glyph& glyph, const QColor& hotPlate) {
    // The height of 25 covers band rows 0..24, whose greys the loop below copies.
    const int h = 25;
    for (int hot = 0; hot < 2; ++hot) {
        QImage img(w, h, QImage::Format_RGB32);
        // Only the row picks the grey, so every column matches and the button carries no side rim.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) img.setPixel(x, y, grey(bandGrey(y)).rgb());
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        if (hot) {
            QLinearGradient g(0, 0, 0, h);
            // lighter(130) brightens the plate colour by 30% at the top, and darker(160) divides
            // its value by 1.6 at the bottom.
            g.setColorAt(0, hotPlate.lighter(130));
            g.setColorAt(1, hotPlate.darker(160));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            // The plate is inset 1 px at the sides and 2 px at top and bottom. For width 21 it
            // covers x 1 to 20 and y 2 to 23.
            p.drawRect(QRectF(1, 2, w - 2, h - 4));
        }
        // Window buttons pass an invalid QColor as accent, because their glyphs draw only with
        // ink.
        glyph(p, QRectF(0, 0, w, h), hot ? Qt::white : grey(215), QColor());
        p.end();
        save(img, QString("%1_%2.bmp").arg(name, hot ? "hot" : "up"));
    }
}

// Draws a ring of radius r round c and a handle that leaves towards the lower right at 45 degrees.
// k = 0.72 r puts the handle's start about 1.02 r from c, just past the ring.
void magnifier(QPainter& p, QPointF c, double r, const QColor& ink) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 2.2));
    p.drawEllipse(c, r, r);
    p.setPen(QPen(ink, 3.5, Qt::SolidLine, Qt::RoundCap));
    const double k = r * 0.72;
    p.drawLine(c + QPointF(k, k), c + QPointF(k + 6.5, k + 6.5));
}

// Writes three window buttons, then the body buttons. Each call writes its _up and _hot bitmaps
// through save.
void makeButtons() {
    makeSysButton(
        "btn_sysmin", 21,
        [](QPainter& p, const QRectF&, const QColor& ink, const QColor&) {
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            // A solid bar 9 px wide on rows 15 and 16.
            p.drawRect(QRectF(6, 15, 9, 2));
        },
        QColor(90, 110, 140));
    makeSysButton(
        "btn_sysmax", 29,
        [](QPainter& p, const QRectF&, const QColor& ink, const QColor&) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(ink, 1));
            p.drawRect(QRectF(9.5, 7.5, 10, 9));
            // A second line one pixel under the top edge makes the square's title bar two pixels
            // thick.
            p.drawLine(QPointF(9.5, 8.5), QPointF(19.5, 8.5));
        },
        QColor(90, 110, 140));
    makeSysButton(
        "btn_sysclose", 31,
        [](QPainter& p, const QRectF&, const QColor& ink, const QColor&) {
            p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(11, 8), QPointF(20, 17));
            p.drawLine(QPointF(20, 8), QPointF(11, 17));
        },
        QColor(200, 40, 40));

    // Main menu: a window with a list and a small downward arrow.
    makeBodyButton("btn_view", 70, 50, [](QPainter& p, const QRectF&, const QColor& ink, const QColor& acc) {
        const QRectF win(12, 9, 34, 30);
        p.setPen(QPen(ink, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(win, 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(acc);
        // The title strip sits 0.75 px inside the 1.5-px outline, so it fills up to the stroke's
        // inner edge: 12 + 0.75 = 12.75, and 34 - 1.5 = 32.5 wide.
        p.drawRect(QRectF(12.75, 9.75, 32.5, 6));
        p.setBrush(ink);
        // Four rows 4.5 px apart. Odd rows get a text bar of 14 px instead of 20.
        for (int i = 0; i < 4; ++i) {
            p.drawRect(QRectF(16, 19.5 + i * 4.5, 3, 2.2));
            p.drawRect(QRectF(21, 19.5 + i * 4.5, 20 - (i % 2) * 6, 2.2));
        }
        QPainterPath arrow;
        // The arrow is drawn at x 51..61, to the right of the window frame, which ends at x 46.
        arrow.moveTo(51, 22);
        arrow.lineTo(61, 22);
        arrow.lineTo(56, 28);
        arrow.closeSubpath();
        p.drawPath(arrow);
    });
    // Home page: a house.
    makeBodyButton("btn_homepage", 70, 50,
                   [](QPainter& p, const QRectF&, const QColor& ink, const QColor& acc) {
                       QPainterPath roof;
                       roof.moveTo(20, 25);
                       roof.lineTo(35, 10);
                       roof.lineTo(50, 25);
                       // Round caps and joins soften the roof's ends and apex. The roof is stroked
                       // only, never filled.
                       p.setPen(QPen(acc, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                       p.setBrush(Qt::NoBrush);
                       p.drawPath(roof);
                       p.setPen(QPen(ink, 1.8));
                       p.drawRect(QRectF(24, 24, 22, 16));
                       p.setPen(Qt::NoPen);
                       p.setBrush(ink);
                       p.drawRect(QRectF(32, 30, 6, 10));
                       // A filled chimney standing on the right slope of the roof.
                       p.drawRect(QRectF(42, 12, 3.5, 7));
                   });

    makeBodyButton("btn_zoomall", 32, 32,
                   [](QPainter& p, const QRectF&, const QColor& ink, const QColor& acc) {
                       p.setPen(QPen(acc, 1.5, Qt::DashLine));
                       p.setBrush(Qt::NoBrush);
                       // A dashed frame round almost the whole button stands for the full extent.
                       p.drawRect(QRectF(3.5, 3.5, 25, 25));
                       magnifier(p, QPointF(13.5, 13.5), 6.5, ink);
                   });
    makeBodyButton("btn_zoomwin", 32, 32,
                   [](QPainter& p, const QRectF&, const QColor& ink, const QColor& acc) {
                       p.setPen(QPen(acc, 1.5));
                       p.setBrush(Qt::NoBrush);
                       p.drawRect(QRectF(3.5, 5.5, 15, 11));
                       p.setBrush(acc);
                       // These squares are centred on the frame's top-left corner (3.5, 5.5) and
                       // bottom-right corner (18.5, 16.5).
                       p.drawRect(QRectF(2, 4, 3, 3));
                       p.drawRect(QRectF(17, 15, 3, 3));
                       magnifier(p, QPointF(17.5, 17.5), 6, ink);
                   });
    makeBodyButton("btn_zoomout", 32, 32,
                   [](QPainter& p, const QRectF&, const QColor& ink, const QColor& acc) {
                       magnifier(p, QPointF(13, 13), 8.5, ink);
                       p.setPen(QPen(acc, 2.4, Qt::SolidLine, Qt::RoundCap));
                       // An 8-px bar centred on the ring's centre (13, 13). The zoom-in glyph adds
                       // the matching vertical bar.
                       p.drawLine(QPointF(9, 13), QPointF(17, 13));
                   });
    makeBodyButton("btn_zoomin", 32, 32,
                   [](QPainter& p, const QRectF&, const QColor& ink, const QColor& acc) {
                       magnifier(p, QPointF(13, 13), 8.5, ink);
                       p.setPen(QPen(acc, 2.4, Qt::SolidLine, Qt::RoundCap));
                       p.drawLine(QPointF(9, 13), QPointF(17, 13));
                       p.drawLine(QPointF(13, 9), QPointF(13, 17));
                   });
    makeBodyButton("btn_pan", 32, 32, [](QPainter& p, const QRectF&, const QColor& ink, const QColor& acc) {
        // Four-way arrows: moving the view.
        p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 6), QPointF(16, 26));
        p.drawLine(QPointF(6, 16), QPointF(26, 16));
        p.setPen(Qt::NoPen);
        p.setBrush(acc);
        // One arrow head, pointing up with its tip 14 px from the centre, is rotated by 0, 90, 180
        // and 270 degrees about (16, 16). save and restore undo each turn.
        for (int i = 0; i < 4; ++i) {
            p.save();
            p.translate(16, 16);
            p.rotate(90 * i);
            QPainterPath head;
            head.moveTo(0, -14);
            head.lineTo(5, -8);
            head.lineTo(-5, -8);
            head.closeSubpath();
            p.drawPath(head);
            p.restore();
        }
        p.setBrush(ink);
        p.drawEllipse(QPointF(16, 16), 2.5, 2.5);
    });
    makeBodyButton("btn_layer", 32, 32, [](QPainter& p, const QRectF&, const QColor& ink, const QColor& acc) {
        // Three stacked sheets.
        for (int i = 2; i >= 0; --i) {
            QPainterPath d;
            const double y = 10 + i * 6;
            d.moveTo(16, y - 6);
            d.lineTo(28, y);
            d.lineTo(16, y + 6);
            d.lineTo(4, y);
            d.closeSubpath();
            p.setPen(QPen(ink, 1.3));
            p.setBrush(i == 0 ? acc : grey(kBody));
            p.drawPath(d);
        }
    });
    makeBodyButton("btn_print", 32, 32, [](QPainter& p, const QRectF&, const QColor& ink, const QColor& acc) {
        p.setPen(QPen(ink, 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(9.5, 4.5, 13, 8));  // paper in
        p.setBrush(grey(40));
        // The dark body is drawn after the paper tray, so it covers the tray's lower part.
        p.drawRoundedRect(QRectF(4.5, 11.5, 23, 11), 2, 2);  // body
        p.setBrush(grey(235));
        p.drawRect(QRectF(9.5, 18.5, 13, 9));  // paper out
        p.setPen(QPen(acc, 1.2));
        p.drawLine(QPointF(11.5, 22), QPointF(20.5, 22));
        p.drawLine(QPointF(11.5, 25), QPointF(18, 25));
        p.setPen(Qt::NoPen);
        p.setBrush(acc);
        // A small accent dot on the body stands for an indicator light.
        p.drawEllipse(QPointF(24, 15), 1.2, 1.2);
    });
}

// ---------------------------------------------------------------- image list

QImage icon16(const std::function<void(QPainter&)>& draw) {
    QImage img(16, 16, QImage::Format_ARGB32);
    // Transparent fill, so antialiased edges blend into nothing and any background shows through.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return img;
}

void folderShape(QPainter& p) {
    p.setPen(QPen(QColor(170, 120, 20), 1));
    p.setBrush(QColor(245, 200, 80));
    QPainterPath f;
    f.moveTo(1.5, 3.5);
    f.lineTo(6, 3.5);
    f.lineTo(7.5, 5);
    f.lineTo(14.5, 5);
    f.lineTo(14.5, 13.5);
    f.lineTo(1.5, 13.5);
    f.closeSubpath();
    p.drawPath(f);
}

void sheetShape(QPainter& p) {
    p.setPen(QPen(grey(90), 1));
    p.setBrush(Qt::white);
    QPainterPath s;
    s.moveTo(3.5, 1.5);
    s.lineTo(10, 1.5);
    s.lineTo(13.5, 5);
    s.lineTo(13.5, 14.5);
    s.lineTo(3.5, 14.5);
    s.closeSubpath();
    p.drawPath(s);
    // These two lines mark the folded top-right corner cut by the outline at (10, 1.5) to (13.5,
    // 5).
    p.drawLine(QPointF(10, 1.5), QPointF(10, 5));
    p.drawLine(QPointF(10, 5), QPointF(13.5, 5));
}

// An icon's position in the list becomes its file number, imagelist_00.png to imagelist_10.png.
// Inserting or reordering entries therefore renames files.
void makeImageList() {
    // The lambdas below capture this colour by value.
    const QColor dark(40, 40, 40);
    std::vector<std::function<void(QPainter&)>> icons = {
        // 0 up one folder
        [](QPainter& p) {
            folderShape(p);
            p.setPen(QPen(QColor(30, 90, 200), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawLine(QPointF(8, 12), QPointF(8, 6.5));
            p.drawPolyline(QPolygonF({QPointF(5, 9), QPointF(8, 6), QPointF(11, 9)}));
        },
        // 1 minimise
        [dark](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(dark);
            p.drawRect(QRectF(3, 11, 10, 2.5));
        },
        // 2 close
        [dark](QPainter& p) {
            p.setPen(QPen(dark, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(4, 4), QPointF(12, 12));
            p.drawLine(QPointF(12, 4), QPointF(4, 12));
        },
        // 3 folder
        [](QPainter& p) { folderShape(p); },
        // 4 document
        [](QPainter& p) { sheetShape(p); },
        // 5 drawing document
        [](QPainter& p) {
            sheetShape(p);
            p.setPen(QPen(QColor(30, 90, 200), 1));
            p.drawRect(QRectF(5.5, 7.5, 6, 5));
            p.drawLine(QPointF(5.5, 12.5), QPointF(11.5, 7.5));
        },
        // 6 find
        [dark](QPainter& p) {
            p.setPen(QPen(dark, 1.6));
            p.setBrush(QColor(200, 225, 255));
            p.drawEllipse(QPointF(6.5, 6.5), 4, 4);
            p.setPen(QPen(dark, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
        },
        // 7 settings
        [dark](QPainter& p) {
            p.setPen(QPen(dark, 2.2, Qt::SolidLine, Qt::RoundCap));
            for (int i = 0; i < 4; ++i) {
                p.save();
                p.translate(8, 8);
                p.rotate(45 * i);
                p.drawLine(QPointF(0, -6.5), QPointF(0, 6.5));
                p.restore();
            }
            p.setPen(QPen(dark, 1));
            p.setBrush(QColor(150, 150, 150));
            p.drawEllipse(QPointF(8, 8), 4.2, 4.2);
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(8, 8), 1.6, 1.6);
        },
        // 8 delete
        [](QPainter& p) {
            p.setPen(QPen(QColor(200, 30, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
            p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        },
        // 9 properties
        [](QPainter& p) {
            sheetShape(p);
            p.setPen(QPen(grey(110), 1));
            for (int i = 0; i < 4; ++i) p.drawLine(QPointF(5.5, 7.5 + i * 2), QPointF(11.5, 7.5 + i * 2));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(30, 90, 200));
            p.drawEllipse(QPointF(11.5, 12), 3.2, 3.2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(11, 11.3, 1.1, 2.6));
            p.drawRect(QRectF(11, 9.9, 1.1, 0.9));
        },
        // 10 refresh
        [](QPainter& p) {
            const QColor g(30, 140, 60);
            p.setPen(QPen(g, 2, Qt::SolidLine, Qt::FlatCap));
            p.setBrush(Qt::NoBrush);
            // The arc starts at 100 degrees and runs 280 degrees counterclockwise to 20 degrees.
            // That leaves an 80-degree gap at the upper right, where the arrow head sits.
            p.drawArc(QRectF(3, 3, 10, 10), 100 * 16, 280 * 16);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            QPainterPath head;
            head.moveTo(7.2, 0.8);
            head.lineTo(11.2, 3.1);
            head.lineTo(7.2, 5.6);
            head.closeSubpath();
            p.drawPath(head);
        },
    };
    // arg(int(i), 2, 10, '0') pads to two digits, so i = 3 gives imagelist_03.png.
    for (size_t i = 0; i < icons.size(); ++i)
        save(icon16(icons[i]), QString("imagelist_%1.png").arg(int(i), 2, 10, QChar('0')));
}

// ---------------------------------------------------------------- swatches

void makeSwatches() {
    // The index in this table becomes the file number, from swatch_0.png to swatch_9.png.
    const QColor colours[10] = {
        QColor(0, 0, 0),       QColor(255, 0, 0),     QColor(255, 255, 0), QColor(0, 255, 0),
        QColor(0, 255, 255),   QColor(0, 0, 255),     QColor(255, 0, 255), QColor(255, 255, 255),
        QColor(128, 128, 128), QColor(192, 192, 192),
    };
    for (int i = 0; i < 10; ++i) {
        QImage img(100, 13, QImage::Format_RGB32);
        img.fill(colours[i]);
        // A thin frame so white and silver stand out on a white list.
        QPainter p(&img);
        p.setPen(grey(64));
        p.setBrush(Qt::NoBrush);
        // Without antialiasing, an integer rectangle 99 x 12 outlines pixels 0..99 by 0..12, the
        // image's outermost ring.
        p.drawRect(0, 0, 99, 12);
        p.end();
        save(img, QString("swatch_%1.png").arg(i));
    }
}

// Lists every name save recorded under the /art prefix, so each file is reachable as :/art/<name>.
void writeQrc() {
    QFile f(g_outDir + "/art.qrc");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "cannot write art.qrc\n");
        std::exit(1);
    }
    QTextStream out(&f);
    out << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/art\">\n";
    QStringList names = g_written;
    // Sorting keeps the file's contents independent of the order in which the pictures were drawn.
    names.sort();
    for (const QString& n : names) out << "    <file>" << n << "</file>\n";
    out << "  </qresource>\n</RCC>\n";
}

}  // namespace

int main(int argc, char** argv) {
    // The QGuiApplication must exist before any QFont or text drawing.
    QGuiApplication app(argc, argv);
    // The first argument is decoded with the local 8-bit encoding. Without it, PLENDOR_ART_DIR is
    // used.
    g_outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(PLENDOR_ART_DIR);
    if (!QDir().mkpath(g_outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(g_outDir));
        return 1;
    }
    // writeQrc must run after every save so that art.qrc lists them all. The desktop icons come
    // after it and stay out of it.
    save(makeSkin(), "skin.bmp");
    save(makeLogo(), "logo.png");
    save(makeIcon16(), "icon16.png");
    makeButtons();
    makeImageList();
    makeSwatches();
    writeQrc();
    // The second argument is decoded the same way. Without it, PLENDOR_DESKTOP_ICONS_DIR is used.
    makeDesktopIcons(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString(PLENDOR_DESKTOP_ICONS_DIR));
    // The count covers only the names in g_written, which leaves out the desktop icons and art.qrc
    // itself.
    std::printf("%lld files written to %s\n", static_cast<long long>(g_written.size()),
                qPrintable(QDir(g_outDir).absolutePath()));
    return 0;
}
