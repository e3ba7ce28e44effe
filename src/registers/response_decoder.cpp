/*
 * Decides whether a Modbus answer fits a request, and turns the data of a fitting one into cell
 * texts, signals and the stored TCP port. The static checks compare the answer with the frame that
 * was sent; show() does not repeat them, so the caller must have paired the two first. From there
 * Opera separates writes from reads, and a read is interpreted by the binding's DataType alone,
 * since the answer itself does not say what its bytes mean.
 */
#include "registers/response_decoder.h"

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "registers/data_bind.h"
#include "registers/param_grid.h"
#include "registers/point_states.h"
#include "registers/register_map.h"
#include "registers/register_text.h"

namespace {

constexpr int kSearchAnswerLen = 32;  // the 16 registers of the device name

RegisterText::TLabelLanguage labelLanguage() {
    return RegisterText::labelLanguage(TResourceStrings::instance().activeLocale());
}

// A binding without a row is accepted and simply shows nothing.
void setCell(TParamGridRow *row, int editor, const QString &text) {
    if (row) row->setCellText(editor, text);
}

}  // namespace

TResponseDecoder::TResponseDecoder(QObject *parent) : QObject(parent) {}

// The head still counts as queued, hence the + 1. With 42 expected, 42 queued gives 100 / 42 = 2
// and the last one queued gives 100.
std::optional<int> TResponseDecoder::progress(int expected, int queued) {
    if (expected <= 0) return std::nullopt;
    return (expected - queued + 1) * 100 / expected;
}

namespace {

// The first byte of the sent frame takes precedence over the binding's DevId, as it is the address
// that was really called; DevId serves only while no frame has been built.
bool fromRequestedAddress(const TDataBind &request, const TrModbusRtuRcv &answer) {
    const quint8 devId = request.ToSendBuf.isEmpty() ? request.DevId : quint8(request.ToSendBuf[0]);
    return devId == 0 || answer.DevId == devId;
}

}  // namespace

bool TResponseDecoder::answers(const TDataBind &request, const TrModbusRtuRcv &answer) {
    const std::optional<quint8> function = frameFunCode(request.ToSendBuf);
    if (!function || answer.FunCode != *function || !fromRequestedAddress(request, answer)) return false;
    const QByteArray &frame = request.ToSendBuf;
    // From here the function codes agree, so only the length can still tell a stray answer from
    // the right one.
    if (!isReadFunCode(*function)) return answer.Value.size() == 3;
    // The register or coil count stands in bytes 4 and 5 of a read request, so a shorter frame
    // cannot be matched.
    if (frame.size() < 6) return false;
    const int count = quint8(frame[4]) << 8 | quint8(frame[5]);
    // Registers take two bytes each, while coils and inputs are packed eight to a byte and rounded
    // up: 2 registers need 4 bytes, 10 coils need (10 + 7) / 8 = 2.
    return answer.Value.size() == (*function == FcReadHoldingRegisters ? 2 * count : (count + 7) / 8);
}

// An exception repeats the function code with the exception bit set, so a refused read 03 comes
// back as 83. answers() turns such a frame down because the codes differ, so a caller has to ask
// here as well.
std::optional<quint8> TResponseDecoder::exceptionTo(const TDataBind &request, const TrModbusRtuRcv &answer) {
    const std::optional<quint8> function = frameFunCode(request.ToSendBuf);
    if (!function || answer.FunCode != (*function | FcExceptionBit) || !fromRequestedAddress(request, answer))
        return std::nullopt;
    // The code stands where a read's byte count would.
    return answer.exceptionCode;
}

QString TResponseDecoder::exceptionText(const TDataBind &request, quint8 code) {
    // A refusal is an answer: it names what was refused and why, in the
    // words the engineer knows the block by.
    return resStr(QStringLiteral("resBlockRefused"))
        .arg(blockName(request), QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper(),
             exceptionName(code), BufToHexStr(request.ToSendBuf, QStringLiteral(" ")).trimmed());
}

void TResponseDecoder::show(const TDataBind &request, const TrModbusRtuRcv &answer) {
    if (request.Opera == TOpera::TWrite) showWrite(request, answer);
    else showRead(request, answer.Value);
}

std::optional<TResponseDecoder::TSearchAnswer> TResponseDecoder::searchAnswer(const TrModbusRtuRcv &answer) {
    // The fixed length tells a name answer from other register reads. A name that is not UTF-8
    // still counts as a found device, with an empty name.
    if (answer.FunCode != FcReadHoldingRegisters || answer.Value.size() != kSearchAnswerLen) return std::nullopt;
    return TSearchAnswer{answer.DevId, RegisterText::utf8Field(answer.Value).value_or(QString())};
}

void TResponseDecoder::showWrite(const TDataBind &head, const TrModbusRtuRcv &AData) {
    // The sent frame goes along with the signal because the receiver finds the switch and its new
    // state there.
    if (head.FunCodeW == FcWriteSingleCoil) Q_EMIT switchEchoed(head.ToSendBuf, AData.FunCode);
    // The port just written, taken from the frame: the echo of a register
    // write does not carry the value.
    if (head.DataType == TDtaType::TTCPPort)
        if (const std::optional<quint16> port = firstWrittenRegister(head.ToSendBuf)) setTcpServerPort(*port);
}

// The state is set before the signal, so a slot that asks processState() already finds the new
// port.
void TResponseDecoder::setTcpServerPort(quint16 port) {
    processState().setTcpServerPort(port);
    Q_EMIT tcpServerPortShown(port);
}

// The data is not tied to the request again here, so each case relies on its own length test or on
// a RegisterText function that returns nothing for short data.
void TResponseDecoder::showRead(const TDataBind &head, const QByteArray &v) {
    using namespace RegisterText;
    // Every type reads only the bytes it needs and shows nothing when the
    // answer carries fewer: an answer never makes the decoder read past it.
    switch (head.DataType) {
    case TDtaType::TRversion:
        if (const auto text = softwareVersion(v, labelLanguage())) Q_EMIT softwareVersionRead(*text);
        break;
    case TDtaType::TYversion:
        if (const auto text = hardwareVersion(v, labelLanguage())) Q_EMIT hardwareVersionRead(*text);
        break;
    case TDtaType::Tbcd:
        if (const auto text = clock(v)) Q_EMIT clockRead(*text);
        break;
    case TDtaType::Tlogic:
        if (v.size() >= 8) Q_EMIT logicCommandRead(head.StartAddr, v.left(8));
        break;
    case TDtaType::TPanelDI:
        if (head.StartAddr == TRegisterMap::KeyInputs && !v.isEmpty()) Q_EMIT inputsRead(quint8(v[0]));
        break;
    case TDtaType::TPanelDO:
        // Only the block that starts at KeyOutputs drives the switches; other bindings of this
        // type are ignored.
        if (head.StartAddr == TRegisterMap::KeyOutputs && !v.isEmpty()) {
            // The product kind is looked up for each answer and decides how many bits count: eight
            // for the two TR8 kinds, four for any other.
            const int kind = processState().productKind();
            const bool eight = kind == TProcessState::KindTR8LW || kind == TProcessState::KindTR8LC;
            Q_EMIT outputsRead(quint8(v[0]), eight ? 8 : 4);
        }
        break;
    case TDtaType::TPanelAI: {
        // The arguments are byte offsets, not register numbers: the second register starts at byte
        // 2. Both must be present or neither is announced.
        const auto first = word(v, 0), second = word(v, 2);
        const quint16 start = head.StartAddr;
        const bool known = start == TRegisterMap::KeyTemperatures || start == TRegisterMap::KeyVoltages ||
                           start == TRegisterMap::KeyCurrents;
        if (known && first && second) Q_EMIT analogBlockRead(start, *first, *second);
        break;
    }
    case TDtaType::TLabel3: {
        const TLabelLanguage language = labelLanguage();
        if (language != TLabelLanguage::Unchanged) Q_EMIT deviceNameRead(deviceName(v, language));
        break;
    }
    case TDtaType::Tstring:
        // Text that is not valid UTF-8 empties the cell, whereas the numeric types leave the old
        // cell text when their data is too short.
        setCell(head.Row, 0, utf8Field(v).value_or(QString()));
        break;
    case TDtaType::Tdata:
        if (const auto w = word(v, 0)) setCell(head.Row, 0, QString::number(*w));
        break;
    case TDtaType::Tip:
        if (const auto text = ipv4(v)) setCell(head.Row, 0, *text);
        break;
    case TDtaType::Tchoice:
        // The choice is the low byte of the register: 00 02 shows "2", and the high byte is not
        // looked at.
        if (v.size() >= 2) setCell(head.Row, 0, QString::number(quint8(v[1])));
        break;
    case TDtaType::TRFC2217:
        if (const auto line = serialLine(v)) {
            setCell(head.Row, 0, QString::number(line->baud));
            // The parity cell keeps its text when the control byte gives no parity name; the other
            // three cells are always rewritten.
            if (line->parity) setCell(head.Row, 1, *line->parity);
            setCell(head.Row, 2, QString::number(line->dataBits));
            setCell(head.Row, 3, QString::number(line->stopBits));
        }
        break;
    case TDtaType::TCalibration: {
        const auto slope = word(v, 0), offset = word(v, 2);
        if (slope && offset) {
            setCell(head.Row, 0, QString::number(*slope));
            setCell(head.Row, 1, QString::number(*offset));
        }
        break;
    }
    case TDtaType::TTCPPort:
        if (const auto w = word(v, 0)) {
            setCell(head.Row, 0, QString::number(*w));
            // A read takes the same path as a write, so the cell, the process state and the signal
            // carry the same port.
            setTcpServerPort(*w);
        }
        break;
    default:
        // TLabel4, TLabel5, TButtons and the unused types show nothing.
        break;
    }
}
