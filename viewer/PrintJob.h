#pragma once
// One print of the shown tab: the choices the print dialog offers, where
// they start from (the control's print properties, or a sheet's own plot
// settings), and the printing itself.

#include <QPageSize>

#include "PrintSettings.h"
#include "cad/model/Drawing.h"
#include "cad/render/Layouts.h"
#include "cad/render/PrintPage.h"

class QPrinter;

struct PrintChoice {
    QPageSize paper{QPageSize::A4};
    bool landscape = true;
    cad::render::PrintArea area = cad::render::PrintArea::Extents;
    double unitsPerMm = 0;  // drawing units on one millimetre of paper; 0 = fit
    bool centred = true;
    bool monochrome = false;
    bool lineweights = true;
};

// Millimetres of paper per unit of `tab` at 1:1: a sheet's paper units, or
// the model's $INSUNITS.
double millimetresPerTabUnit(const cad::render::ResolvedLayouts& layouts, int tab, const cad::Header& header);

// What printing `tab` starts from. A sheet with plot settings prints on its
// own paper, area and scale unless `settings.useDefaultPrint` is off.
PrintChoice initialPrintChoice(const PrintSettings& settings, const cad::render::ResolvedLayouts& layouts,
                               int tab, const cad::Header& header);

// The page request for `choice` on a page of `pageMm` (as printed) with the
// printer's `margins` (left, bottom, right, top, mm). `screenView` is the
// part of the tab on screen, for PrintArea::View.
cad::render::PageRequest pageRequestFor(const PrintChoice& choice, int tab, QSizeF pageMm,
                                        const double margins[4], const cad::render::Box2& screenView);

// Sets the printer to the choice's paper and orientation and prints the page.
bool printTab(QPrinter& printer, const PrintChoice& choice, const cad::render::ResolvedLayouts& layouts,
              int tab, const cad::Header& header, const cad::render::Box2& screenView);
