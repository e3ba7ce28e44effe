/*
 * Keeps the typed address, the search list's visibility and the counter text, and passes the
 * resulting address to the shared process state. Typing and list selection both set that address,
 * so the latest of them wins.
 */
#include "control/device_address_field.h"

#include "base/process_state.h"
#include "control/number_text.h"

TDevAddrParse parseDeviceAddress(const QString &text) {
    TDevAddrParse p;
    p.typed = text.isEmpty() ? 0 : leadingNumber(text);
    p.outOfRange = p.typed > 253 || p.typed < 0;
    // "300" is out of range and gives 0, while "12" gives 12.
    p.address = p.outOfRange ? 0 : int(p.typed);
    return p;
}

TDevAddrField::TDevAddrField(TProcessState &state, QObject *parent) : QObject(parent), m_state(state) {}

void TDevAddrField::cxTextEditUartPropertiesChange(const QString &text) {
    if (m_text != text) {
        m_text = text;
        Q_EMIT textChanged(text);
    }
    // Runs even when the text is unchanged, because a list selection may have set another address
    // since.
    const TDevAddrParse p = parseDeviceAddress(text);
    m_state.setCurrentDevId(p.address);
    if (p.outOfRange) Q_EMIT warning(outOfRangeText());
}

void TDevAddrField::cxLookupUartSearchKeyPress(QChar key) {
    if (m_lookupShown) {
        m_lookupShown = false;
        Q_EMIT lookupShownChanged(false);
    }
    setCounterText(QStringLiteral("0"));
    Q_EMIT focusEditRequested();
    // Other keys only return to the edit, leaving its text and the current address alone.
    if (key >= u'0' && key <= u'9') cxTextEditUartPropertiesChange(QString(key));
    Q_EMIT searchResultsCleared();
}

void TDevAddrField::cxLookupUartSearchPropertiesChange(const QString &text) {
    // Text that is not a whole number leaves the current address as it was.
    if (const auto value = parseWholeNumber(text)) m_state.setCurrentDevId(int(*value));
}

void TDevAddrField::showLookup() {
    if (m_lookupShown) return;
    m_lookupShown = true;
    Q_EMIT lookupShownChanged(true);
}

void TDevAddrField::setCounterText(const QString &text) {
    if (m_counterText == text) return;
    m_counterText = text;
    Q_EMIT counterTextChanged(text);
}
