#pragma once
#include <QString>
#include <QtGlobal>

// What controller k (from 0) of `zeqio-sim --fleet` holds: values of its own,
// so a value shown for another controller or another request cannot look right.
struct FleetSimValues {
    quint8 inputs, coils;  // all eight bits; a four-point controller has the low four
    QString software, hardware;
    quint16 temperature1, voltage1, current1;  // raw; the second channel is one more

    static FleetSimValues of(int k) {
        FleetSimValues v;
        v.inputs = quint8(0xA5 ^ (29 * k));
        v.coils = quint8(0x3C ^ (53 * k));
        v.software = QStringLiteral("V1.%1.%2").arg(k / 10 % 10).arg(k % 10);
        v.hardware = QStringLiteral("V3.%1").arg(k % 9 + 1);
        v.temperature1 = quint16(12000 + 7 * k);
        v.voltage1 = quint16(1000 + 13 * k);
        v.current1 = quint16(4000 + 11 * k);
        return v;
    }
};
