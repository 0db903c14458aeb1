#pragma once
// The drawing's unit ($INSUNITS) in Chinese, and the numbers the viewer shows
// for cursor positions and measurements.

#include <QString>

// "毫米", "米", "英寸"...; empty for 0 (no unit) and codes the format does not define.
QString UnitName(int insUnits);
// "平方毫米"...; empty when UnitName is.
QString AreaUnitName(int insUnits);

// Decimals that still tell one screen pixel from the next at this zoom
// (pixels per drawing unit), 0..6.
int DecimalsForScale(double pixelsPerUnit);

// Fixed-point text without a negative zero ("-0.00" reads as "0.00").
QString FormatNumber(double value, int decimals);

// The status strip's cursor position: "X 1250.50  Y 380.25 毫米".
QString CoordinateText(double x, double y, int insUnits, int decimals);
