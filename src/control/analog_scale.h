#pragma once
#include <QString>
#include <QtGlobal>

// How an indicator turns the raw register value into what it shows:
// value = raw / divisor + offset, on a scale from minimum to maximum, written
// with a fixed number of decimals ("##0.000" -> 3, "##0.00" -> 2).
struct TAnalogScale {
    double divisor = 1000.0;
    double offset = 0.0;
    double minimum = 0.0;
    double maximum = 10.0;
    int decimals = 3;
    QString format = QStringLiteral("##0.000");

    double value(quint16 raw) const { return raw / divisor + offset; }
    // The indicator's own text of a value: at least one integer digit, no
    // group separators, '.' as decimal point, never "-0.00".
    QString text(double value) const;
    QString textOfRaw(quint16 raw) const { return text(value(raw)); }

    // Voltage in millivolts shown as 0-10 V.
    static TAnalogScale voltage();
    // Current in microamperes shown as 0-20 mA.
    static TAnalogScale current();
    // Hundredths of a degree plus 10000 shown as -100..200 ℃.
    static TAnalogScale temperature();
};

// The number of decimals a Delphi-style float format asks for ("##0.000" -> 3).
int formatDecimals(const QString &format);
