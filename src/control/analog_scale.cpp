/*
 * Writes scaled values as fixed-decimal text and supplies the three ready-made indicator scales.
 */
#include "control/analog_scale.h"

#include <cmath>

int formatDecimals(const QString &format) {
    const qsizetype dot = format.indexOf(u'.');
    if (dot < 0) return 0;
    int n = 0;
    // The count ends at the first character that is neither 0 nor #.
    for (qsizetype i = dot + 1; i < format.size() && (format[i] == u'0' || format[i] == u'#'); ++i) ++n;
    return n;
}

QString TAnalogScale::text(double v) const {
    // A value that rounds to zero shows without a sign.
    if (std::round(std::fabs(v) * std::pow(10.0, decimals)) == 0) v = 0.0;
    return QString::number(v, 'f', decimals);
}

TAnalogScale TAnalogScale::voltage() { return {1000.0, 0.0, 0.0, 10.0, 3, QStringLiteral("##0.000")}; }

TAnalogScale TAnalogScale::current() { return {1000.0, 0.0, 0.0, 20.0, 3, QStringLiteral("##0.000")}; }

// Raw 12550 gives 12550 / 100 - 100, shown as 25.50.
TAnalogScale TAnalogScale::temperature() { return {100.0, -100.0, -100.0, 200.0, 2, QStringLiteral("##0.00")}; }
