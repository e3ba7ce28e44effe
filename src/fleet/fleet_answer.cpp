/*
 * Takes one RTU answer off the front of the received bytes once its full length is there, and
 * checks it against the request.
 */
#include "fleet/fleet_answer.h"

#include "link/modbus_frame.h"

// Placeholder until the link's own answer assembler is merged.
TFleetAnswer takeFleetAnswer(QByteArray &received, const QByteArray &request) {
    TFleetAnswer a;
    if (received.size() < 5 || request.size() < 6) return a;
    const quint8 fc = quint8(received[1]);
    int len = 0;
    if (fc & FcExceptionBit) len = 5;
    else if (fc == FcWriteSingleCoil || fc == FcWriteSingleRegister || fc == FcWriteMultipleRegisters) len = 8;
    else len = 5 + quint8(received[2]);
    if (received.size() < len) return a;
    QByteArray frame = received.left(len);
    // Removed before the check, so a mismatching frame is used up too.
    received.remove(0, len);
    // Masking the exception bit lets an answer 0x83 match a request 0x03.
    if (!parseRtuResponse(frame) || quint8(frame[0]) != quint8(request[0]) || (fc & 0x7F) != quint8(request[1])) {
        a.outcome = TFleetAnswer::Mismatch;
        return a;
    }
    a.outcome = TFleetAnswer::Complete;
    a.frame = frame;
    return a;
}
