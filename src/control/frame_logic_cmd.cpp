/*
 * Holds what one logic row shows and converts it both ways between control state and an eight-byte
 * command. cxButtonLogicClick runs encode and emits the finished frame with its register key;
 * decode replays bytes read from the controller through the row's own setters. The chosen
 * condition decides the input list, which controls are open, and how input and threshold are
 * coded. The row queues nothing itself, it only emits writeRequested. An untick by the operator
 * also ends there, with an all-zero command.
 */
#include "control/frame_logic_cmd.h"

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "control/logic_lists.h"
#include "control/number_text.h"
#include "control/write_encoder.h"
#include "link/modbus_frame.h"

using namespace LogicLists;

namespace {
// Turns a position outside the list into -1, nothing chosen, so an unexpected byte from the
// controller clears a selection instead of indexing past the end.
int positionIn(const QStringList &items, int position) {
    return position >= 0 && position < items.size() ? position : -1;
}

// High byte first: 12550 is stored as 0x31 0x06.
void putWord(QByteArray &data, int offset, qint64 value) {
    data[offset] = char(quint8((value / 256) & 0xFF));
    data[offset + 1] = char(quint8((value % 256) & 0xFF));
}
}  // namespace

TFrameLogicCmd::TFrameLogicCmd(int n, int productKind, QObject *parent)
    : QObject(parent), m_tag(n), m_kind(productKind) {
    setObjectName(QStringLiteral("C%1").arg(n));
    m_buttonCaption = resStr(QStringLiteral("resCptButtonLogicSet"));
    m_actionItems = LogicLists::actionItems();
    m_conditionItems = LogicLists::conditionItems(productKind);
    m_outputItems = LogicLists::outputItems(productKind);
}

quint8 TFrameLogicCmd::devId() const { return quint8(processState().currentDevId() & 0xFF); }

// Cuts or zero-pads the data to exactly eight bytes, so the frame covers four registers whatever
// the caller passes.
QByteArray TFrameLogicCmd::commandFrame(quint8 devId, quint16 firstRegister, const QByteArray &data8) {
    return writeRegistersFrame(devId, firstRegister, data8.left(8).leftJustified(8, '\0'));
}

void TFrameLogicCmd::setListsEnabled(bool condition, bool input, bool output) {
    m_conditionEnabled = condition;
    m_inputEnabled = input;
    m_outputEnabled = output;
}

void TFrameLogicCmd::setActionEnabled(bool enabled) { m_actionEnabled = enabled; }

void TFrameLogicCmd::setThresholdEnabled(bool enabled) { m_thresholdEnabled = enabled; }

// A real change runs the click handler, so passing false here can request the erasing write.
void TFrameLogicCmd::setEnableChecked(bool checked) {
    if (m_enable == checked) return;
    m_enable = checked;
    Q_EMIT changed();
    cxCheckBoxEnableClick();
}

// Sets m_enable directly, because setEnableChecked would run the click handler and its erase.
void TFrameLogicCmd::showUnticked() {
    // A command read from the controller is only shown: the box unticks and
    // the lists close, but nothing is erased. Reading a command the tool does
    // not fully know must never wipe it on the device; only the operator's
    // own untick erases.
    m_enable = false;
    setListsEnabled(false, false, false);
    setActionEnabled(false);
    setThresholdEnabled(false);
    Q_EMIT changed();
}

void TFrameLogicCmd::cxCheckBoxEnableClick() {
    if (m_enable) {
        setListsEnabled(true, true, true);
        // Positions 0 and 1 make the output follow the input, so there is no action or threshold
        // to choose.
        const bool follow = m_conditionIndex == 0 || m_conditionIndex == 1;
        // With no condition chosen the action list is enabled too.
        setActionEnabled(!follow);
        if (TProcessState::isAnalogKind(m_kind)) setThresholdEnabled(!follow);
        Q_EMIT changed();
        return;
    }
    // Unticking erases the command; without a usable link the controls stay.
    if (!ready()) return;
    setListsEnabled(false, false, false);
    setActionEnabled(false);
    setThresholdEnabled(false);
    Q_EMIT changed();
    Q_EMIT writeRequested(key(), commandFrame(devId(), key(), QByteArray(8, '\0')));
}

// The handler runs before changed() is emitted, so listeners already find the new input list.
// Choosing the same position again keeps the input text.
void TFrameLogicCmd::setConditionIndex(int position) {
    position = positionIn(m_conditionItems, position);
    if (m_conditionIndex == position) return;
    m_conditionIndex = position;
    cxComboBoxConditionPropertiesChange();
    Q_EMIT changed();
}

// Resets the input on each condition change, since the old text may not be in the new list. Set
// the condition before the input, as decode does, or the input is lost.
void TFrameLogicCmd::cxComboBoxConditionPropertiesChange() {
    m_inputText = QStringLiteral("0");
    switch (conditionKind(m_kind, m_conditionIndex)) {
    case CondFollow:
        m_inputItems = LogicLists::inputItems(m_kind, m_conditionIndex);
        setActionEnabled(false);
        setThresholdEnabled(false);
        break;
    case CondThreshold:
        m_inputItems = LogicLists::inputItems(m_kind, m_conditionIndex);
        setActionEnabled(true);
        setThresholdEnabled(true);
        break;
    case CondButton:
        m_inputItems = LogicLists::inputItems(m_kind, m_conditionIndex);
        setActionEnabled(true);
        setThresholdEnabled(false);
        break;
    default:
        break;
    }
}

// The choice is kept as text, not as a position; encode finds the analog input again from that
// text.
void TFrameLogicCmd::setInputIndex(int position) {
    position = positionIn(m_inputItems, position);
    const QString text = position < 0 ? QString() : m_inputItems[position];
    if (m_inputText == text) return;
    m_inputText = text;
    Q_EMIT changed();
}

void TFrameLogicCmd::setInputText(const QString &text) {
    if (m_inputText == text) return;
    m_inputText = text;
    Q_EMIT changed();
}

void TFrameLogicCmd::setOutputIndex(int position) {
    position = positionIn(m_outputItems, position);
    if (m_outputIndex == position) return;
    m_outputIndex = position;
    Q_EMIT changed();
}

void TFrameLogicCmd::setActionIndex(int position) {
    position = positionIn(m_actionItems, position);
    if (m_actionIndex == position) return;
    m_actionIndex = position;
    Q_EMIT changed();
}

void TFrameLogicCmd::setThresholdText(const QString &text) {
    if (m_thresholdText == text) return;
    m_thresholdText = text;
    Q_EMIT changed();
}

void TFrameLogicCmd::setReservedText(const QString &text) {
    if (m_reservedText == text) return;
    m_reservedText = text;
    Q_EMIT changed();
}

// Byte 0 is the input, 1 the output, 2 the action, 3 the condition, 4-5 the threshold and 6-7 the
// reserved word. Only on SetQueued is data complete; on other outcomes it may be half filled, and
// warningText and target say what to report.
TFrameLogicCmd::TSetOutcome TFrameLogicCmd::encode(QByteArray &data, QString &warningText,
                                                   TConsoleTarget &target) const {
    data = QByteArray(8, '\0');
    const int p = m_conditionIndex;
    const int input = inputIndex();
    switch (conditionKind(m_kind, p)) {
    case CondNone:
    case CondFollow:
        // Input position 2 becomes 0x22, and no input becomes 0. Condition position -1 gives 0 in
        // byte 3.
        data[0] = char(input >= 0 ? 0x20 + input : 0);
        data[3] = char(p + 1);
        break;
    case CondButton:
        data[0] = char(input >= 0 ? 0x30 + input : 0);
        // A fixed code, not p + 1, because the button condition sits at a different position
        // depending on the product kind.
        data[3] = char(0xFF);
        break;
    case CondThreshold: {
        // The analog input is known by its text in the active language.
        const int analog = int(analogInputItems().indexOf(m_inputText));
        if (analog >= 0) {
            const auto x = parseDecimalNumber(m_thresholdText);
            if (!x) {
                warningText = conversionFailureText();
                target = TConsoleTarget::Main;
                return SetNotANumber;
            }
            qint64 value = 0;
            qint64 maximum = 0;
            QString rangeText;
            if (analog == 0) {
                // 25.5 becomes 12550; the limits -100 and 200 become 0 and 30000.
                value = truncateDecimal(*x * 100 + 10000);
                maximum = 30000;
                rangeText = temperatureRangeText();
            } else if (analog <= 2) {
                // 5.25 becomes 5250.
                value = truncateDecimal(*x * 1000);
                maximum = 10000;
                rangeText = voltageRangeText();
            } else {
                value = truncateDecimal(*x * 1000);
                maximum = 20000;
                rangeText = currentRangeText();
            }
            // The check is on the scaled, truncated number, the one that goes into the frame.
            if (value < 0 || value > maximum) {
                warningText = rangeText;
                target = TConsoleTarget::Main;
                return SetOutOfRange;
            }
            data[0] = char(AnalogInputCodes[analog]);
            putWord(data, 4, value);
        }
        data[3] = char(p + 1);
        break;
    }
    case CondUnknown:
        break;
    }
    // An unknown product kind leaves input, condition, threshold and output 0.
    if (conditionKind(m_kind, 0) != CondUnknown) data[1] = char(m_outputIndex >= 0 ? m_outputIndex : 0);

    // Reached only after the threshold has passed, so a threshold warning comes first when both
    // are wrong.
    if (m_actionEnabled && m_actionIndex < 0) {
        warningText = noActionText();
        target = TConsoleTarget::Serial;
        return SetNoAction;
    }
    // Actions are stored one above their list position; a closed action list writes 1.
    data[2] = char(m_actionEnabled ? m_actionIndex + 1 : 1);

    // Reserved text that is not a whole number is sent as 0.
    putWord(data, 6, parseWholeNumber(m_reservedText).value_or(0));
    return SetQueued;
}

TFrameLogicCmd::TSetOutcome TFrameLogicCmd::cxButtonLogicClick() {
    if (!m_enable) return SetIgnored;
    if (!ready()) return SetNotReady;
    QByteArray data;
    QString warningText;
    TConsoleTarget target = TConsoleTarget::Main;
    const TSetOutcome outcome = encode(data, warningText, target);
    // A refused command gives one warning and no write request.
    if (outcome != SetQueued) {
        Q_EMIT warning(warningText, target);
        return outcome;
    }
    Q_EMIT writeRequested(key(), commandFrame(devId(), key(), data));
    return SetQueued;
}

// Too few bytes are refused before any control changes.
bool TFrameLogicCmd::decode(const QByteArray &bytes) {
    if (bytes.size() < 8) return false;
    const auto b = [&](int i) { return quint8(bytes[i]); };
    const quint8 input = b(0);
    const quint8 condition = b(3);
    const int threshold = b(4) * 256 + b(5);

    setOutputIndex(b(1));
    setActionIndex(int(b(2)) - 1);
    // Ticking opens the lists by the condition still shown; setConditionIndex below corrects them
    // if the condition differs. Ticking never requests a write.
    setEnableChecked(true);

    const bool analogKind = TProcessState::isAnalogKind(m_kind);
    const bool eightKind = m_kind == TProcessState::KindTR8LW || m_kind == TProcessState::KindTR8LC;
    if (condition < 3) {
        // Code 0 becomes -1, no condition; codes 1 and 2 become positions 0 and 1.
        setConditionIndex(int(condition) - 1);
        if (input != 0) {
            setInputIndex(int(input) - 0x20);
        } else {
            setInputIndex(-1);
            showUnticked();
        }
    } else if ((condition == 3 || condition == 4) && analogKind) {
        setConditionIndex(int(condition) - 1);
        const int analog = [&] {
            for (int i = 0; i < 5; ++i)
                if (AnalogInputCodes[i] == input) return i;
            return -1;
        }();
        if (analog == 0) {
            setInputIndex(0);
            // The reverse of encode: 12550 shows as 25.5.
            setThresholdText(shortestDecimalText((threshold - 10000) / 100.0));
        } else if (analog > 0) {
            setInputIndex(analog);
            setThresholdText(shortestDecimalText(threshold / 1000.0));
        } else {
            setInputIndex(-1);
            // Without a known input there is no scale to apply, so the raw number is shown.
            setThresholdText(QString::number(threshold));
            // Comes after setConditionIndex, which may open the action and threshold controls that
            // this closes again.
            showUnticked();
        }
    } else if (condition == 0xFF && (analogKind || eightKind)) {
        // The button condition is at position 4 on analog kinds and at position 2 on the two eight
        // kinds.
        setConditionIndex(analogKind ? 4 : 2);
        if (input != 0) {
            setInputIndex(int(input) - 0x30);
        } else {
            setInputIndex(-1);
            showUnticked();
        }
    }
    // Bytes 0x01 0x02 show as 258, which encode turns back into the same two bytes.
    setReservedText(QString::number(b(6) * 256 + b(7)));
    return true;
}
