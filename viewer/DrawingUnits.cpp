/*
 * Turns $INSUNITS codes into unit names and formats the numbers the viewer shows.
 */
#include "DrawingUnits.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {
// $INSUNITS codes 0..21 as the DXF reference lists them.
const char* const kUnitNames[] = {
    "",   "英寸", "英尺", "英里", "毫米", "厘米", "米",   "千米",     "微英寸", "密耳",   "码",
    "埃", "纳米", "微米", "分米", "十米", "百米", "吉米", "天文单位", "光年",   "秒差距", "美国测量英尺",
};
}  // namespace

QString UnitName(int insUnits) {
    // Negative codes and codes past the table return an empty string.
    if (insUnits < 0 || insUnits >= int(std::size(kUnitNames))) return {};
    return QString::fromUtf8(kUnitNames[insUnits]);
}

QString AreaUnitName(int insUnits) {
    const QString u = UnitName(insUnits);
    return u.isEmpty() ? u : QStringLiteral("平方") + u;
}

int DecimalsForScale(double pixelsPerUnit) {
    // Zero, negative, NaN and infinite scales fall back to 2. The test !(x > 0) also catches NaN.
    if (!(pixelsPerUnit > 0) || !std::isfinite(pixelsPerUnit)) return 2;
    // One pixel spans 1/scale units; show its first significant digit.
    const int d = int(std::ceil(std::log10(pixelsPerUnit)));
    return std::clamp(d, 0, 6);
}

QString FormatNumber(double value, int decimals) {
    if (!std::isfinite(value)) return QStringLiteral("—");
    QString s = QString::number(value, 'f', decimals);
    // With 2 decimals, −0.001 prints as "-0.00" and loses its sign, while −0.01 keeps it.
    if (s.startsWith(u'-')) {
        bool allZero = true;
        for (QChar c : QStringView(s).mid(1)) allZero = allZero && (c == u'0' || c == u'.');
        if (allZero) s.remove(0, 1);
    }
    return s;
}

QString CoordinateText(double x, double y, int insUnits, int decimals) {
    QString s = QStringLiteral("X %1  Y %2").arg(FormatNumber(x, decimals), FormatNumber(y, decimals));
    const QString unit = UnitName(insUnits);
    if (!unit.isEmpty()) s += QLatin1Char(' ') + unit;
    return s;
}
