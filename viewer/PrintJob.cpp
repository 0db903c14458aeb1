/*
 * Derives print choices and page requests, and prints through QPrinter. initialPrintChoice starts
 * from the control's print properties. For a sheet tab with useDefaultPrint on, it replaces them
 * with the sheet's plot settings. pageRequestFor turns a choice into the renderer's request.
 * printTab sets up the printer, reads the page and margins in millimetres, and draws with drawPage
 * at the printer's dots per millimetre. millimetresPerTabUnit is the conversion between paper
 * millimetres and tab units that the dialog and these functions share.
 */
#include "PrintJob.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

using cad::render::PrintArea;

double millimetresPerTabUnit(const cad::render::ResolvedLayouts& layouts, int tab,
                             const cad::Header& header) {
    if (layouts.isSheet(tab)) return layouts.sheets[std::size_t(tab)]->sheet.mmPerUnit;
    return cad::render::millimetresPerUnit(header.insUnits);
}

PrintChoice initialPrintChoice(const PrintSettings& settings, const cad::render::ResolvedLayouts& layouts,
                               int tab, const cad::Header& header) {
    PrintChoice c;
    c.monochrome = settings.blackAndWhite;
    c.lineweights = !settings.useDefaultPenWidth;
    c.landscape = settings.landscape != 0;
    // Any PrintType other than 1 or 2 prints the extents.
    c.area = settings.type == 1   ? PrintArea::View
             : settings.type == 2 ? PrintArea::Layout
                                  : PrintArea::Extents;
    const double unitMm = millimetresPerTabUnit(layouts, tab, header);
    // PrintScale N becomes N / unitMm units per mm; 1:100 in metres gives 0.1. Any other case
    // stays 0, meaning fit.
    if (settings.scaleType == 1 && settings.scale > 0) c.unitsPerMm = settings.scale / unitMm;
    if (!layouts.isSheet(tab) || !settings.useDefaultPrint) return c;

    const cad::render::ResolvedSheet& sheet = *layouts.sheets[std::size_t(tab)];
    const cad::PlotSettings& plot = sheet.plot;
    // A sheet without its own plot settings prints its layout, with the control's other choices
    // kept.
    if (!sheet.sheet.fromPlotSettings) {
        c.area = PrintArea::Layout;
        return c;
    }
    // The paper as the sheet lies on it, turned by its plot rotation.
    const double w = sheet.sheet.paper.width() * unitMm, h = sheet.sheet.paper.height() * unitMm;
    // The page is built short side first, with fuzzy matching so a near-standard size takes its
    // standard name; orientation carries the turn. For example, 420 × 297 mm becomes A3 with
    // landscape on.
    c.paper = QPageSize(QSizeF(std::min(w, h), std::max(w, h)), QPageSize::Millimeter, QString(),
                        QPageSize::FuzzyMatch);
    c.landscape = w > h;
    c.area = plot.plotType == 1 ? PrintArea::Extents : PrintArea::Layout;
    const double scale = plot.plotScale();  // paper units per drawing unit
    // The inverse of paper units per drawing unit, taken in millimetres. For example, scale 1 with
    // millimetre paper gives 1 drawing unit per mm. A scale of 0 or less means fit.
    c.unitsPerMm = scale > 0 ? 1 / (scale * unitMm) : 0;
    // The print is centred for every plot type except 5, where the plot's centred flag decides.
    c.centred = plot.plotType != 5 || (plot.flags & cad::PlotSettings::kPlotCentred);
    std::string sheetName = plot.styleSheet;
    std::transform(sheetName.begin(), sheetName.end(), sheetName.begin(),
                   [](unsigned char ch) { return char(std::tolower(ch)); });
    // A style sheet name containing "monochrome", compared in lower case, only turns black and
    // white on; it never turns it off.
    if (sheetName.find("monochrome") != std::string::npos) c.monochrome = true;
    return c;
}

cad::render::PageRequest pageRequestFor(const PrintChoice& choice, int tab, QSizeF pageMm,
                                        const double margins[4], const cad::render::Box2& screenView) {
    cad::render::PageRequest r;
    r.tab = tab;
    r.area = choice.area;
    r.view = screenView;
    r.pageWidth = pageMm.width();
    r.pageHeight = pageMm.height();
    // A sheet's paper carries its own margins.
    if (choice.area != PrintArea::Layout)
        for (int i = 0; i < 4; ++i) r.margins[i] = margins[i];
    // A positive unitsPerMm becomes its inverse, and 0 (fit) stays 0.
    r.mmPerUnit = choice.unitsPerMm > 0 ? 1 / choice.unitsPerMm : 0;
    r.centred = choice.centred;
    r.monochrome = choice.monochrome;
    r.lineweights = choice.lineweights;
    return r;
}

bool printTab(QPrinter& printer, const PrintChoice& choice, const cad::render::ResolvedLayouts& layouts,
              int tab, const cad::Header& header, const cad::render::Box2& screenView) {
    // With a full page, painter coordinates start at the paper's corner. The unreachable margins
    // go to the renderer instead.
    printer.setFullPage(true);
    printer.setPageSize(choice.paper);
    printer.setPageOrientation(choice.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    const QRectF full = layout.fullRect();
    const QMarginsF m = layout.minimumMargins();  // what the printer cannot reach
    // Qt's left, top, right, bottom order is rearranged into the request's left, bottom, right,
    // top.
    const double margins[4] = {m.left(), m.bottom(), m.right(), m.top()};
    const cad::render::PageRequest r = pageRequestFor(choice, tab, full.size(), margins, screenView);
    QPainter p;
    if (!p.begin(&printer)) return false;
    // The printer's dots per inch become dots per millimetre; for example, 600 dpi gives about
    // 23.6.
    cad::render::drawPage(p, layouts, r, header, printer.resolution() / 25.4);
    return p.end();
}
