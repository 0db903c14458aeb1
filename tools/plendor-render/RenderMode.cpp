// plendor-render FILE OUT [options]: draws one tab of a drawing into OUT,
// a PNG picture, or a PDF or SVG page, by OUT's extension.
//   --size WxH            picture size (PNG), default 1024x768
//   --background N        background index 0..9 (PNG); given, a sheet is drawn
//                         on it as the file's own preview shows it, without the backdrop
//   --window X0,Y0,X1,Y1  this part of the tab instead of its view (PNG)
//   --fonts DIR           font folder, as the viewer's FontPath
//   --view saved|extents  the view the drawing was saved with (default), or zoom all
//   --layout model|current|NAME   which tab (default: the one current at save time)
//   --paper A4|A3|A2|A1|A0|WxHmm  page size (PDF, SVG); default A4, a sheet's own paper
//   --scale 1:N|fit       1:N in real size ($INSUNITS; a sheet's paper units); default fit
//   --landscape           turn the page
//   --mono                black and white
// Exit status 0 when written, 1 otherwise.

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <optional>

#include "PathBytes.h"
#include "cad/io/DrawingLoader.h"
#include "cad/render/Draw.h"
#include "cad/render/DrawSheet.h"
#include "cad/render/Layouts.h"
#include "cad/render/PrintPage.h"
#include "cad/render/Resolve.h"

namespace {

using namespace cad::render;

// The parsed command line; its defaults are also what writeVectorFile uses for batch conversion.
struct RenderOptions {
    QString in, out;
    QSize size{1024, 768};
    // backgroundGiven tells an explicit --background from the default 0, which matters only for
    // sheets in writePicture.
    int background = 0;
    bool backgroundGiven = false;
    // An empty window means the tab's own view is used.
    Box2 window;
    QString fonts;
    bool savedView = true;
    QString layout = QStringLiteral("current");
    std::optional<PaperSize> paper;
    double scaleDenominator = 0;  // 1:N; 0 = fit
    bool landscape = false;
    bool mono = false;
};

// Prints the reason and the usage text to stderr; exit status 1, the same as any other failure of
// this command.
int usage(const char* why) {
    if (why) std::fprintf(stderr, "plendor-render: %s\n", why);
    std::fputs(
        "usage: plendor-render FILE OUT.png|OUT.pdf|OUT.svg [--size WxH] [--background N]\n"
        "         [--window X0,Y0,X1,Y1] [--fonts DIR]\n"
        "         [--view saved|extents] [--layout model|current|NAME]\n"
        "         [--paper A4|A3|A2|A1|A0|WxHmm] [--scale 1:N|fit] [--landscape] [--mono]\n"
        "       plendor-render --stats FILE\n"
        "       plendor-render --preview FILE OUT.png\n",
        stderr);
    return 1;
}

// On failure it sets why to a fixed message and returns nothing, each return using the comma
// operator to do both. A value flag given last, such as a trailing --size, ends up as "unknown
// option".
std::optional<RenderOptions> parse(const QStringList& args, const char*& why) {
    RenderOptions o;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--size" && hasValue) {
            const auto m = QRegularExpression("^(\\d{1,5})x(\\d{1,5})$").match(args[++i]);
            if (!m.hasMatch()) return why = "--size takes WxH", std::nullopt;
            o.size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
            if (o.size.width() < 1 || o.size.height() < 1 || o.size.width() > 16384 ||
                o.size.height() > 16384)
                return why = "--size out of range", std::nullopt;
        } else if (a == "--background" && hasValue) {
            bool ok = false;
            o.background = args[++i].toInt(&ok);
            if (!ok) return why = "--background takes a number", std::nullopt;
            o.backgroundGiven = true;
        } else if (a == "--fonts" && hasValue) {
            o.fonts = args[++i];
        } else if (a == "--window" && hasValue) {
            // Exactly four comma-separated numbers, with parsing stopping at the first bad one;
            // Box2::of builds the box from the two corners.
            const QStringList v = args[++i].split(',');
            bool ok = v.size() == 4;
            double n[4] = {};
            for (int k = 0; ok && k < 4; ++k) n[k] = v[k].toDouble(&ok);
            if (!ok) return why = "--window takes X0,Y0,X1,Y1", std::nullopt;
            o.window = Box2::of({n[0], n[1]}, {n[2], n[3]});
        } else if (a == "--view" && hasValue) {
            const QString v = args[++i];
            if (v != "saved" && v != "extents") return why = "--view takes saved or extents", std::nullopt;
            o.savedView = v == "saved";
        } else if (a == "--layout" && hasValue) {
            o.layout = args[++i];
        } else if (a == "--paper" && hasValue) {
            o.paper = paperNamed(args[++i].toStdString());
            if (!o.paper) return why = "--paper takes A4, A3, A2, A1, A0 or WxHmm", std::nullopt;
        } else if (a == "--scale" && hasValue) {
            const QString v = args[++i];
            // Accepts "fit" or 1:N with N above 0 and below 1e9: "1:50" and "1:2.5" pass, "1:0"
            // and "50" do not.
            const auto m = QRegularExpression("^1:(\\d+(\\.\\d+)?)$").match(v);
            if (v == "fit")
                o.scaleDenominator = 0;
            else if (m.hasMatch() && m.captured(1).toDouble() > 0 && m.captured(1).toDouble() < 1e9)
                o.scaleDenominator = m.captured(1).toDouble();
            else
                return why = "--scale takes 1:N or fit", std::nullopt;
        } else if (a == "--landscape") {
            o.landscape = true;
        } else if (a == "--mono") {
            o.mono = true;
        } else if (a.startsWith("--")) {
            return why = "unknown option", std::nullopt;
        } else {
            positional << a;
        }
    }
    // Exactly FILE and OUT; a third path is an error, not ignored.
    if (positional.size() != 2) return why = "FILE and OUT are needed", std::nullopt;
    o.in = positional[0];
    o.out = positional[1];
    return o;
}

// The tab --layout names; -1 when there is none by that name.
int pickTab(const ResolvedLayouts& layouts, const QString& which) {
    // "current" and "model" are checked before any name, so a sheet with either name cannot be
    // reached by name; other names match sheets from index 1 on, ignoring case.
    if (which == "current") return layouts.current;
    if (which == "model") return 0;
    for (int i = 1; i < layouts.count(); ++i)
        if (QString::fromStdString(layouts.names[std::size_t(i)]).compare(which, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Draws into a fresh RGB32 image of the given size and saves it as PNG; the result is whether the
// save succeeded.
bool writePicture(const RenderOptions& o, const ResolvedLayouts& layouts, int tab) {
    QImage img(o.size, QImage::Format_RGB32);
    // Starts from the tab's saved view, or its extents with --view extents; a --window then
    // replaces that view with no margin.
    ViewTransform view = openingView(layouts, tab, img.width(), img.height(), !o.savedView);
    if (!o.window.empty()) view.fit(o.window, 0);
    QPainter p(&img);
    if (layouts.isSheet(tab)) {
        SheetDrawOptions so;
        so.monochrome = o.mono;
        if (o.backgroundGiven) {
            // As the file's preview shows a sheet: on the background, no backdrop.
            so.decorations = false;
            // The image is filled with the chosen background first, since the sheet is then drawn
            // without its paper backdrop.
            so.paper = backgroundColour(o.background);
            img.fill(QColor::fromRgb(so.paper));
        }
        drawSheet(p, *layouts.sheets[std::size_t(tab)], view, so);
    } else {
        DrawOptions d;
        d.background = backgroundColour(o.background);
        // Model space is drawn on the chosen background colour.
        drawInk(p, *layouts.model, view, d, o.mono);
    }
    p.end();
    return img.save(o.out, "PNG");
}

PageRequest pageRequest(const RenderOptions& o, const ResolvedLayouts& layouts, int tab,
                        const cad::Header& header) {
    PageRequest r;
    r.tab = tab;
    const ResolvedSheet* sheet = layouts.isSheet(tab) ? layouts.sheets[std::size_t(tab)].get() : nullptr;
    // Paper precedence: --paper, then a sheet's own paper from its plot settings, then A4. A
    // sheet's paper is converted to millimetres: 11 by 8.5 units at 25.4 mm per unit gives 279.4
    // by 215.9 mm.
    PaperSize paper = paperNamed("A4").value();
    if (o.paper) {
        paper = *o.paper;
    } else if (sheet && sheet->sheet.fromPlotSettings) {
        const double k = sheet->sheet.mmPerUnit;
        paper = {"", sheet->sheet.paper.width() * k, sheet->sheet.paper.height() * k};
    }
    double w = paper.width, h = paper.height;
    // Only --paper or model space is turned; a sheet's own paper keeps its orientation, and
    // --landscape has no effect on it. A4 is 210 by 297: without --landscape it stays so, with it
    // becomes 297 by 210.
    if (o.paper || !sheet) {
        // ISO sizes are given upright; --landscape lays them down.
        if ((w > h) != o.landscape) std::swap(w, h);
    }
    r.pageWidth = w;
    r.pageHeight = h;
    // With --view extents, r.view stays empty, so a sheet prints its layout and model space its
    // extents; the same happens when a saved view is asked for but the tab has none.
    r.area = o.savedView ? PrintArea::View : PrintArea::Extents;
    if (o.savedView) r.view = layouts.savedBox(tab);
    if (r.view.empty()) r.area = sheet ? PrintArea::Layout : PrintArea::Extents;
    const double unitMm = sheet ? sheet->sheet.mmPerUnit : millimetresPerUnit(header.insUnits);
    // Page millimetres per drawing unit: with unitMm 25.4 and --scale 1:100 that is 0.254 mm of
    // page per unit; 0 asks for fit, as in RenderOptions.
    r.mmPerUnit = o.scaleDenominator > 0 ? unitMm / o.scaleDenominator : 0;
    r.monochrome = o.mono;
    return r;
}

bool writePdf(const RenderOptions& o, const ResolvedLayouts& layouts, int tab, const cad::Header& header) {
    const PageRequest r = pageRequest(o, layouts, tab, header);
    QPdfWriter pdf(o.out);
    // 600 dots per inch, page size in millimetres and no margins, so drawPage gets 600/25.4, about
    // 23.6 dots per millimetre.
    pdf.setResolution(600);
    pdf.setPageSize(QPageSize(QSizeF(r.pageWidth, r.pageHeight), QPageSize::Millimeter));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setCreator(QStringLiteral("Plendor"));
    pdf.setTitle(QFileInfo(o.in).fileName());
    QPainter p;
    // A file that cannot be opened for writing fails here.
    if (!p.begin(&pdf)) return false;
    drawPage(p, layouts, r, header, pdf.resolution() / 25.4);
    return p.end();
}

bool writeSvg(const RenderOptions& o, const ResolvedLayouts& layouts, int tab, const cad::Header& header) {
    const PageRequest r = pageRequest(o, layouts, tab, header);
    // One SVG unit per 0.1 mm: coordinates stay readable and precise enough.
    constexpr double kDotsPerMm = 10;
    QSvgGenerator svg;
    svg.setFileName(o.out);
    // An A4 page, 210 by 297 mm, becomes 2100 by 2970 units; the resolution of 254 dots per inch
    // matches the 10 per millimetre.
    svg.setSize(
        QSize(int(std::lround(r.pageWidth * kDotsPerMm)), int(std::lround(r.pageHeight * kDotsPerMm))));
    svg.setViewBox(QRectF(0, 0, r.pageWidth * kDotsPerMm, r.pageHeight * kDotsPerMm));
    svg.setResolution(int(std::lround(kDotsPerMm * 25.4)));
    svg.setTitle(QFileInfo(o.in).fileName());
    QPainter p;
    if (!p.begin(&svg)) return false;
    drawPage(p, layouts, r, header, kDotsPerMm);
    return p.end();
}

}  // namespace

// Used by the batch worker: the drawing is already loaded, the options stay at their defaults
// (saved view, current tab, A4 or the sheet's paper, fit), no font folder is set, and the layout
// diagnostics are dropped.
bool writeVectorFile(const QString& in, const cad::Drawing& drawing, const QString& out, QString* error) {
    RenderOptions o;
    o.in = in;
    o.out = out;
    cad::Diagnostics diag;
    const auto layouts = resolveLayouts(drawing, resolveDrawing(drawing), diag, {});
    const int tab = pickTab(*layouts, o.layout);
    // A .pdf suffix in any case gives PDF; every other suffix is written as SVG.
    const bool pdf = QFileInfo(out).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
    if (tab >= 0 &&
        (pdf ? writePdf(o, *layouts, tab, drawing.header) : writeSvg(o, *layouts, tab, drawing.header)))
        return true;
    // A missing tab and a failed write both give the same message naming the output file.
    if (error) *error = QStringLiteral("无法写入 %1").arg(QFileInfo(out).fileName());
    return false;
}

// Loads the drawing, resolves it with the font folder, picks the tab, then writes according to
// OUT's extension.
int renderCommand(const QStringList& args) {
    const char* why = nullptr;
    const std::optional<RenderOptions> parsed = parse(args, why);
    if (!parsed) return usage(why);
    const RenderOptions& o = *parsed;
    const cad::LoadResult r = cad::loadDrawingFile(EncodePath(o.in).toStdString());
    // Any status other than Ok ends here, even when a drawing came back.
    if (r.status != cad::LoadStatus::Ok || !r.drawing) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(o.in), r.message.c_str());
        return 1;
    }
    cad::Diagnostics diag;
    ResolveOptions ro;
    ro.fontPath = EncodePath(o.fonts).toStdString();
    const auto layouts = resolveLayouts(*r.drawing, resolveDrawing(*r.drawing, ro), diag, ro);
    const int tab = pickTab(*layouts, o.layout);
    // An unknown --layout lists every tab name, model space included, so the user can pick one.
    if (tab < 0) {
        std::fprintf(stderr, "%s: no layout named %s; the drawing has:", qPrintable(o.in),
                     qPrintable(o.layout));
        for (const std::string& n : layouts->names) std::fprintf(stderr, " \"%s\"", n.c_str());
        std::fputc('\n', stderr);
        return 1;
    }
    // The extension is checked only after loading, so a wrong one still costs a load before the
    // usage message.
    const QString ext = QFileInfo(o.out).suffix().toLower();
    bool ok = false;
    if (ext == "pdf")
        ok = writePdf(o, *layouts, tab, r.drawing->header);
    else if (ext == "svg")
        ok = writeSvg(o, *layouts, tab, r.drawing->header);
    else if (ext == "png")
        ok = writePicture(o, *layouts, tab);
    else
        return usage("OUT must end in .png, .pdf or .svg");
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(o.out));
        return 1;
    }
    return 0;
}
