#pragma once
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <functional>

#include "link/serial_settings.h"

// A serial port that only listens: opened read-only, so no byte can leave
// the tool through it whatever else goes wrong. It is a port of its own,
// beside the window's link, and refuses a port someone else holds.
class TListenPort : public QObject {
    Q_OBJECT
public:
    enum class TState { Closed, Open };

    explicit TListenPort(QObject *parent = nullptr);
    ~TListenPort() override;

    // Who holds a port as the front end tells it, a sentence for the
    // operator (the window asks its own link, the terminal says it in its own
    // words); empty when it knows of none. Any other program holding the port
    // is then found and named by the port itself.
    using THolderLookup = std::function<QString(const QString &port)>;
    void setHolderLookup(THolderLookup lookup) { m_holder = std::move(lookup); }

    // False with errorText() set when the port is held, missing or refused.
    bool open(const TrOpenCom &settings);
    void close();
    TState state() const { return m_state; }
    // Reads at once what the system holds for the port: before the line is
    // judged quiet, bytes that came while the loop was busy are counted in.
    void pull();
    QString portName() const { return m_port.portName(); }
    QString errorText() const { return m_error; }
    // The bits of one character on the line: start, data, parity, stop.
    static int bitsPerChar(const TrOpenCom &settings);

Q_SIGNALS:
    // Bytes as they came, at busNowUs().
    void received(const QByteArray &bytes, qint64 us);
    // The port went away while listening (adapter unplugged).
    void lost(const QString &why);

private:
    void readAll();
    QSerialPort m_port;
    THolderLookup m_holder;
    TState m_state = TState::Closed;
    QString m_error;
};
