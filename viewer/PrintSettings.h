#pragma once
// The control's print properties: what the print dialog starts from, or
// what printing uses without the dialog (PrintNoWindow).

struct PrintSettings {
    bool noWindow = false;       // PrintNoWindow: print at once, with these settings
    bool blackAndWhite = false;  // PrintBlackAndWhite: every colour prints black
    double scale = 100;          // PrintScale: N of 1:N, used when scaleType is 1
    short scaleType = 0;         // PrintScaleType: 0 fit to the paper, 1 at 1:PrintScale
    short type = 0;       // PrintType: 0 extents, 1 the view on screen, 2 the sheet (the model's limits)
    short landscape = 1;  // PrintLandscape: 0 portrait, 1 landscape
    bool useDefaultPrint = true;      // UseDefaultPrint: sheets print with their own plot settings
    bool useDefaultPenWidth = false;  // UseDefaultPenWidth: every line thin, lineweights left aside
};
