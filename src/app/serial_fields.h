#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include "link/serial_settings.h"

class TPropertyStore;

// The serial settings of the port button's drop-down: port, baud rate,
// parity, data bits, stop bits and flow control, each a list with a text the
// operator may also type. The texts are remembered by the property store.
class TSerialFields : public QObject {
    Q_OBJECT
public:
    enum TField { CommName, Baud, Parity, ByteSize, StopBits, FlowControl, FieldCount };

    // What an open takes when the baud text is not a number; the send step
    // times its requests for the same rate.
    static constexpr quint32 FallbackBaud = kFallbackBaud;

    explicit TSerialFields(QObject *parent = nullptr);

    // The control's name in the window and in the property store.
    static QString controlName(TField field);
    static QStringList baudItems();
    static QString defaultBaud() { return QStringLiteral("9600"); }
    static QStringList flowControlItems();

    QString text(TField field) const { return m_texts[field]; }
    QStringList items(TField field) const { return m_items[field]; }
    // The operator typed or picked a text.
    void setText(TField field, const QString &text);

    // Takes the remembered texts. Parity, data bits and stop bits select the
    // value their text names (letter case ignored), or None, _8 and _1. A port
    // that was never remembered takes `defaultPort`.
    void restore(const TPropertyStore &store, const QString &defaultPort);
    void store(TPropertyStore &store) const;

    // The port list's drop-down: the system's ports, the text kept.
    void refreshPorts(const QStringList &ports);

    // The settings "打开串口" uses: the baud text as a whole number,
    // FallbackBaud when it is not one.
    TrOpenCom openParams() const;
    static quint32 baudFromText(const QString &text);

Q_SIGNALS:
    void textChanged(TSerialFields::TField field, const QString &text);
    void itemsChanged(TSerialFields::TField field);

private:
    void setItems(TField field, const QStringList &items);

    QString m_texts[FieldCount];
    QStringList m_items[FieldCount];
};
