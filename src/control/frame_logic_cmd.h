#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "control/console_target.h"

// One row of the logic-command panel: the state of its enable box, lists and
// fields, with the rules that tie them together, the "Set" encoding and the
// decoding of a command read from the controller. Its widget only shows it.
class TFrameLogicCmd : public QObject {
    Q_OBJECT
public:
    // Row n (0..7) for a product kind: named "C<n>", tagged n, registered under
    // the command's first register 142 + 4n.
    TFrameLogicCmd(int n, int productKind, QObject *parent = nullptr);

    static constexpr quint16 firstRegister(int n) { return quint16(142 + 4 * n); }
    static constexpr quint8 FunCodeW = 16;

    int tag() const { return m_tag; }
    quint16 key() const { return firstRegister(m_tag); }
    int productKind() const { return m_kind; }

    // cxCheckBoxEnable
    bool enableChecked() const { return m_enable; }
    // cxComboBoxCondition, cxComboBoxInput, cxComboBoxOutput, cxComboBoxOutputAction:
    // positions are -1 when nothing is chosen.
    const QStringList &conditionItems() const { return m_conditionItems; }
    int conditionIndex() const { return m_conditionIndex; }
    const QStringList &inputItems() const { return m_inputItems; }
    // The input list shows a text, which need not be one of its items ("0"
    // after a condition change); its position is that of the text.
    QString inputText() const { return m_inputText; }
    int inputIndex() const { return int(m_inputItems.indexOf(m_inputText)); }
    const QStringList &outputItems() const { return m_outputItems; }
    int outputIndex() const { return m_outputIndex; }
    const QStringList &actionItems() const { return m_actionItems; }
    int actionIndex() const { return m_actionIndex; }
    // cxTextEditThreshold, cxTextEditReserved
    QString thresholdText() const { return m_thresholdText; }
    QString reservedText() const { return m_reservedText; }
    // cxButtonLogic
    QString buttonCaption() const { return m_buttonCaption; }

    bool conditionEnabled() const { return m_conditionEnabled; }
    bool inputEnabled() const { return m_inputEnabled; }
    bool outputEnabled() const { return m_outputEnabled; }
    bool actionEnabled() const { return m_actionEnabled; }
    bool thresholdEnabled() const { return m_thresholdEnabled; }
    bool reservedEnabled() const { return false; }  // never editable

    // The send-readiness check of writes; none set counts as ready.
    void setReadinessCheck(std::function<bool()> check) { m_ready = std::move(check); }

    // The enable box changed state (operator or decoder). Ticked enables the
    // lists; unticked, after the readiness check, disables them and erases the
    // command on the controller.
    void setEnableChecked(bool checked);
    // The condition changed (operator or decoder): cxComboBoxConditionPropertiesChange.
    void setConditionIndex(int position);
    void setInputIndex(int position);
    void setInputText(const QString &text);
    void setOutputIndex(int position);
    void setActionIndex(int position);
    void setThresholdText(const QString &text);
    void setReservedText(const QString &text);

    enum TSetOutcome { SetIgnored, SetNotReady, SetOutOfRange, SetNotANumber, SetNoAction, SetQueued };
    // "Set": encodes the row into a write of the command's four registers.
    TSetOutcome cxButtonLogicClick();
    // The eight data bytes "Set" would write now, or nothing with the reason.
    // No readiness check and no signal.
    TSetOutcome encode(QByteArray &data, QString &warningText, TConsoleTarget &target) const;

    // A command read from the controller (its eight data bytes). False when
    // fewer than eight bytes are given.
    bool decode(const QByteArray &bytes);

    // Write-multiple-registers of the command's four registers.
    static QByteArray commandFrame(quint8 devId, quint16 firstRegister, const QByteArray &data8);

    static QString temperatureRangeText() { return QStringLiteral("温度范围为-100~200，请重新输入"); }
    static QString voltageRangeText() { return QStringLiteral("电压范围为0~10V，请重新输入"); }
    static QString currentRangeText() { return QStringLiteral("电流范围为0~20mA，请重新输入"); }
    static QString noActionText() { return QStringLiteral("请先选择输出动作"); }

Q_SIGNALS:
    // Any change of what the row shows.
    void changed();
    // A write for the send queue, readiness already checked: "Set" or an erase.
    void writeRequested(quint16 key, const QByteArray &frame);
    void warning(const QString &text, TConsoleTarget target);

private:
    void cxComboBoxConditionPropertiesChange();
    void cxCheckBoxEnableClick();
    // The decoder's untick: shown, never written.
    void showUnticked();
    void setListsEnabled(bool condition, bool input, bool output);
    void setActionEnabled(bool enabled);
    void setThresholdEnabled(bool enabled);
    bool ready() const { return !m_ready || m_ready(); }
    quint8 devId() const;

    int m_tag;
    int m_kind;
    bool m_enable = false;
    QStringList m_conditionItems;
    int m_conditionIndex = -1;
    QStringList m_inputItems;
    QString m_inputText;
    QStringList m_outputItems;
    int m_outputIndex = -1;
    QStringList m_actionItems;
    int m_actionIndex = -1;
    QString m_thresholdText;
    QString m_reservedText;
    QString m_buttonCaption;
    bool m_conditionEnabled = false;
    bool m_inputEnabled = false;
    bool m_outputEnabled = false;
    bool m_actionEnabled = false;
    bool m_thresholdEnabled = false;
    std::function<bool()> m_ready;
};
