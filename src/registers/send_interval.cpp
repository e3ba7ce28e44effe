/*
 * Computes the send step's waiting time from link type, function code, length and baud rate, using
 * whole-number division throughout.
 */
#include "registers/send_interval.h"

#include <algorithm>
#include <limits>

#include "link/modbus_frame.h"
#include "link/serial_settings.h"

int sendStepBaud(const QString &baudText) {
    const quint32 baud = baudFromText(baudText);
    return baud >= 300 && baud <= quint32(std::numeric_limits<int>::max()) ? int(baud) : int(kFallbackBaud);
}

int sendIntervalMs(bool serialMode, int linkMode, int funCode, int len, int baud) {
    if (!serialMode) return kNetworkSendIntervalMs;
    if (baud < 300) baud = int(kFallbackBaud);
    if (isReadFunCode(funCode)) {
        // At 9600 baud 2000 / 32 is 62, raised to 100; at 1200 it is 500.
        if (linkMode == 0) return std::max(kSearchMinIntervalMs, 2000 / (baud / 300));
        return 52 * 15000 / baud + 2020;
    }
    return (len + 83) * 15000 / baud + 2210;
}
