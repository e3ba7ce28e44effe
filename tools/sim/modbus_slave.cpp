/*
 * Decodes one request and builds its answer. The function code picks a handler, which checks the
 * frame's length and values before it touches the controller; a failed check becomes an exception
 * response. Register writes leave the address check to the controller, whose result decides
 * between confirmation and exception. Requests carry the unit address in byte 0, the function in
 * byte 1, and big-endian words from byte 2.
 */
#include "modbus_slave.h"

#include "controller.h"

namespace {

enum Function : quint8 {
    ReadCoils = 1,
    ReadInputs = 2,
    ReadHolding = 3,
    WriteCoil = 5,
    WriteRegister = 6,
    WriteRegisters = 16,
};

constexpr int MaxBits = 2000;
constexpr int MaxReadRegisters = 125;
constexpr int MaxWriteRegisters = 123;

quint16 word(const QByteArray &b, int at) { return quint16(quint8(b[at]) << 8 | quint8(b[at + 1])); }

void appendWord(QByteArray &b, quint16 v) {
    b.append(char(v >> 8));
    b.append(char(v & 0xFF));
}

// Sets the top bit of the function code, so a refused function 3 comes back as 0x83 followed by
// the error code. The request must have at least two bytes.
QByteArray exception(const QByteArray &request, ModbusError error) {
    QByteArray out;
    out.append(request[0]);
    out.append(char(quint8(request[1]) | 0x80));
    out.append(char(error));
    return out;
}

// Serves coils and inputs alike: firstPoint is the protocol address of point 0, and the flag picks
// which of the two is read.
QByteArray readBits(Controller &c, const QByteArray &req, int firstPoint, bool inputs) {
    if (req.size() != 6) return exception(req, ModbusError::IllegalValue);
    const int start = word(req, 2), count = word(req, 4);
    if (count < 1 || count > MaxBits) return exception(req, ModbusError::IllegalValue);
    // The sum is made in int and cannot wrap. With four points from firstPoint, starting at the
    // third and asking for three ends one past the last and is refused.
    if (start < firstPoint || start + count > firstPoint + c.profile().points())
        return exception(req, ModbusError::IllegalAddress);
    QByteArray out = req.left(2);
    // Rounds up to whole bytes: ten bits take (10 + 7) / 8 = 2, and the six left over stay 0.
    QByteArray bits((count + 7) / 8, '\0');
    for (int i = 0; i < count; ++i) {
        const int point = start - firstPoint + i;
        // The first point asked for goes to the lowest bit of the first byte, so i = 9 is bit 1 of
        // the second.
        if (inputs ? c.input(point) : c.coil(point)) bits[i / 8] = char(quint8(bits[i / 8]) | (1u << (i % 8)));
    }
    out.append(char(bits.size()));
    out.append(bits);
    return out;
}

QByteArray readHolding(Controller &c, const QByteArray &req) {
    if (req.size() != 6) return exception(req, ModbusError::IllegalValue);
    const quint16 start = word(req, 2), count = word(req, 4);
    if (count < 1 || count > MaxReadRegisters) return exception(req, ModbusError::IllegalValue);
    if (!c.profile().serves(start, count)) return exception(req, ModbusError::IllegalAddress);
    QByteArray out = req.left(2);
    // The limit of 125 registers keeps this at 250 or less, so it fits the one-byte count.
    out.append(char(2 * count));
    for (int i = 0; i < count; ++i) appendWord(out, c.holding(quint16(start + i)));
    return out;
}

QByteArray writeCoil(Controller &c, const QByteArray &req) {
    if (req.size() != 6) return exception(req, ModbusError::IllegalValue);
    const quint16 coil = word(req, 2), value = word(req, 4);
    // Modbus knows two coil values, 0xFF00 for on and 0x0000 for off; others are refused rather
    // than read as on.
    if (value != 0xFF00 && value != 0x0000) return exception(req, ModbusError::IllegalValue);
    if (coil >= c.profile().points()) return exception(req, ModbusError::IllegalAddress);
    c.writeCoil(coil, value == 0xFF00);
    return req;  // the echo
}

QByteArray writeRegister(Controller &c, const QByteArray &req) {
    if (req.size() != 6) return exception(req, ModbusError::IllegalValue);
    // Passed as a list of one, so single and multiple writes go through the same controller
    // checks.
    const ModbusError e = c.writeHolding(word(req, 2), {word(req, 4)});
    return e == ModbusError::None ? req : exception(req, e);
}

QByteArray writeRegisters(Controller &c, const QByteArray &req) {
    if (req.size() < 7) return exception(req, ModbusError::IllegalValue);
    const quint16 start = word(req, 2), count = word(req, 4);
    const int bytes = quint8(req[6]);
    // Count, byte count and frame size must agree, two registers meaning 4 bytes and a frame of
    // 11; this keeps the loop below inside the request.
    if (count < 1 || count > MaxWriteRegisters || bytes != 2 * count || req.size() != 7 + bytes)
        return exception(req, ModbusError::IllegalValue);
    QVector<quint16> values;
    for (int i = 0; i < count; ++i) values.append(word(req, 7 + 2 * i));
    const ModbusError e = c.writeHolding(start, values);
    // The confirmation is address, function, start and count, without the values.
    return e == ModbusError::None ? req.left(6) : exception(req, e);
}

}  // namespace

QByteArray answerRequest(Controller &c, const QByteArray &req) {
    // Too short to hold a function code, so not even an exception can be formed.
    if (req.size() < 2) return {};
    switch (quint8(req[1])) {
    case ReadCoils: return readBits(c, req, reg::Coils, false);
    case ReadInputs: return readBits(c, req, reg::Inputs, true);
    case ReadHolding: return readHolding(c, req);
    case WriteCoil: return writeCoil(c, req);
    case WriteRegister: return writeRegister(c, req);
    case WriteRegisters: return writeRegisters(c, req);
    default: return exception(req, ModbusError::IllegalFunction);
    }
}
