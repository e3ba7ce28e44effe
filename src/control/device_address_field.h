#pragma once
#include <QObject>
#include <QString>

class TProcessState;

// The typed address, read the way the address field reads it.
struct TDevAddrParse {
    qint64 typed = 0;         // the number the text starts with; 0 for none or an empty text
    bool outOfRange = false;  // typed is above 253 or below 0
    // The address that becomes current: the typed one, or 0 when out of
    // range. We refuse an out-of-range address so that no request goes to a
    // device the operator did not mean (its low 8 bits would name another one).
    int address = 0;
};
TDevAddrParse parseDeviceAddress(const QString &text);

// The device-address field of the top strip (serial mode): a text edit and the
// list of serial search results that shares its place. Holds what they show and
// sets the current device address.
class TDevAddrField : public QObject {
    Q_OBJECT
public:
    explicit TDevAddrField(TProcessState &state, QObject *parent = nullptr);

    static QString outOfRangeText() { return QStringLiteral("输入的数字超出了范围（1-253）！"); }

    QString text() const { return m_text; }
    bool lookupShown() const { return m_lookupShown; }
    QString counterText() const { return m_counterText; }

    // The text edit changed (typed or set).
    void cxTextEditUartPropertiesChange(const QString &text);
    // A key pressed in the search-result list: back to the text edit, a digit
    // becomes the whole text.
    void cxLookupUartSearchKeyPress(QChar key);
    // The selected entry of the search-result list changed.
    void cxLookupUartSearchPropertiesChange(const QString &text);
    // A serial address search finished: its results take the edit's place.
    void showLookup();
    void setCounterText(const QString &text);

Q_SIGNALS:
    void warning(const QString &text);  // for the serial link's console
    void textChanged(const QString &text);
    void lookupShownChanged(bool shown);
    void counterTextChanged(const QString &text);
    void focusEditRequested();
    void searchResultsCleared();

private:
    TProcessState &m_state;
    QString m_text;
    bool m_lookupShown = false;
    QString m_counterText = QStringLiteral("0");
};
