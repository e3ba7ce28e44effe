/*
 * Keeps a text and a choice list for each serial control, moves the texts to and from the property
 * store and turns them into the typed parameters of an open. The texts are the only state: parity,
 * data bits and stop bits are read from their names again at each use. Both setters emit only on a
 * real change, so restoring or refreshing with equal values stays silent.
 */
#include "app/serial_fields.h"

#include "app/property_store.h"

namespace {
const QString kText = QStringLiteral("Text");

}  // namespace

// The port gets neither list nor text here: its list comes from refreshPorts, its text from
// restore or setText.
TSerialFields::TSerialFields(QObject *parent) : QObject(parent) {
    m_items[Baud] = baudItems();
    m_items[Parity] = parityNames();
    m_items[ByteSize] = byteSizeNames();
    m_items[StopBits] = stopBitsNames();
    m_items[FlowControl] = flowControlItems();
    m_texts[Baud] = defaultBaud();
    m_texts[Parity] = parityName(TParity::None);
    m_texts[ByteSize] = byteSizeName(TByteSize::_8);
    m_texts[StopBits] = stopBitsName(TStopBits::_1);
    m_texts[FlowControl] = m_items[FlowControl].first();
}

// These names are also the keys restore and store use; renaming one loses the value remembered
// under the old name.
QString TSerialFields::controlName(TField field) {
    switch (field) {
    case CommName: return QStringLiteral("dxBarComboCommName");
    case Baud: return QStringLiteral("dxBarComboBaud");
    case Parity: return QStringLiteral("dxBarComboParity");
    case ByteSize: return QStringLiteral("dxBarComboByteSize");
    case StopBits: return QStringLiteral("dxBarComboStopBits");
    case FlowControl: return QStringLiteral("dxBarComboFC");
    default: return QString();
    }
}

QStringList TSerialFields::baudItems() {
    return {QStringLiteral("300"),   QStringLiteral("600"),   QStringLiteral("1200"),   QStringLiteral("2400"),
            QStringLiteral("4800"),  QStringLiteral("9600"),  QStringLiteral("14400"),  QStringLiteral("19200"),
            QStringLiteral("38400"), QStringLiteral("43000"), QStringLiteral("56000"),  QStringLiteral("57600"),
            QStringLiteral("115200"), QStringLiteral("230400")};
}

QStringList TSerialFields::flowControlItems() {
    // Flow control stays off at every open; the list only remembers a choice.
    return {QStringLiteral("ftNone"), QStringLiteral("ftRtcCts"), QStringLiteral("ftXonXoff")};
}

void TSerialFields::setText(TField field, const QString &text) {
    // The range check guards the array index, since FieldCount is itself a TField.
    if (field < 0 || field >= FieldCount || m_texts[field] == text) return;
    m_texts[field] = text;
    Q_EMIT textChanged(field, text);
}

void TSerialFields::setItems(TField field, const QStringList &items) {
    if (m_items[field] == items) return;
    // Only the list changes; a current text that the new list lacks is kept.
    m_items[field] = items;
    Q_EMIT itemsChanged(field);
}

void TSerialFields::restore(const TPropertyStore &store, const QString &defaultPort) {
    const QString comm = controlName(CommName);
    // A remembered port is taken even when its text is empty; only a missing entry gives way to
    // defaultPort.
    setText(CommName, store.has(comm, kText) ? store.value(comm, kText) : defaultPort);
    setText(Baud, store.value(controlName(Baud), kText, defaultBaud()));
    setText(FlowControl, store.value(controlName(FlowControl), kText, flowControlItems().first()));

    // Going through the enum brings a remembered name back in the list's own spelling, and an
    // unknown or missing one becomes the default. Baud and flow control above are taken as they
    // stand.
    const TParity parity = parityFromName(store.value(controlName(Parity), kText)).value_or(TParity::None);
    const TByteSize byteSize = byteSizeFromName(store.value(controlName(ByteSize), kText)).value_or(TByteSize::_8);
    const TStopBits stopBits = stopBitsFromName(store.value(controlName(StopBits), kText)).value_or(TStopBits::_1);
    // The lists are set before the texts, so a slot on textChanged already finds the full list.
    setItems(Parity, parityNames());
    setItems(ByteSize, byteSizeNames());
    setItems(StopBits, stopBitsNames());
    setText(Parity, parityName(parity));
    setText(ByteSize, byteSizeName(byteSize));
    setText(StopBits, stopBitsName(stopBits));
}

void TSerialFields::store(TPropertyStore &store) const {
    for (int f = 0; f < FieldCount; ++f) store.setValue(controlName(TField(f)), kText, m_texts[f]);
}

void TSerialFields::refreshPorts(const QStringList &ports) { setItems(CommName, ports); }

// The leading :: picks the free function; without it the member would call itself.
quint32 TSerialFields::baudFromText(const QString &text) { return ::baudFromText(text); }

TrOpenCom TSerialFields::openParams() const {
    TrOpenCom p;
    p.sComName = m_texts[CommName].toLocal8Bit();
    p.BaudRate = baudFromText(m_texts[Baud]);
    // The operator may have typed any text, so an unknown name falls back here just as in restore.
    p.Parity = parityFromName(m_texts[Parity]).value_or(TParity::None);
    p.ByteSize = byteSizeFromName(m_texts[ByteSize]).value_or(TByteSize::_8);
    p.StopBits = stopBitsFromName(m_texts[StopBits]).value_or(TStopBits::_1);
    return p;
}
