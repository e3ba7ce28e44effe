#include "registers/send_interval.h"

#include <algorithm>

int sendStepBaud(const QString &baudText) {
    bool ok = false;
    const int baud = baudText.trimmed().toInt(&ok);
    return ok && baud >= 300 ? baud : 9600;
}

int sendIntervalMs(bool serialMode, int linkMode, int funCode, int len, int baud) {
    if (!serialMode) return kNetworkSendIntervalMs;
    if (baud < 300) baud = 9600;
    if (funCode == 1 || funCode == 2 || funCode == 3) {
        if (linkMode == 0) return std::max(kSearchMinIntervalMs, 2000 / (baud / 300));
        return 52 * 15000 / baud + 2020;
    }
    return (len + 83) * 15000 / baud + 2210;
}
