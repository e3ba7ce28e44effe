#pragma once
#include "xmodem_receiver.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <memory>

// The controller's bootloader on the serial line: for a while after power-up and after a
// restart an "H" brings up its menu; "F" asks for confirmation, "Y" starts an XModem-CRC
// receive, announced by "C" about once a second until the first block arrives.
class Bootloader : public QObject {
    Q_OBJECT
public:
    struct Options {
        int windowMs = 4000;
        bool alwaysOpen = false;  // --bootloader
        int nakEvery = 0;
        // Like a USB adapter: the menu and the confirmation in pieces of this many bytes, with a pause.
        int textPiece = 0;
        int textPauseMs = 50;
        int dropAckEvery = 0;
        int cancelAtBlock = 0;
        bool cancelAtEot = false;
    };
    enum class State { Idle, Menu, Confirm, AwaitingFirstBlock, Receiving };

    static const QByteArray MenuText;
    static const QByteArray ConfirmText;

    explicit Bootloader(const Options &options, QObject *parent = nullptr);

    State state() const { return m_state; }
    // While active the line belongs to the bootloader: nothing goes to Modbus.
    bool isActive() const { return m_state != State::Idle; }
    bool windowOpen() const { return m_options.alwaysOpen || m_windowOpen; }

    void openWindow();
    void closeWindow();
    void abort();
    // An "H" in the window.
    void prompt();
    // Straight to "C", without the menu (--xmodem-now); it keeps asking until a sender comes.
    void startTransfer();
    // Takes received bytes; returns those that came after it handed the line back.
    QByteArray feed(const QByteArray &bytes);

Q_SIGNALS:
    void send(const QByteArray &bytes);
    // Output that nobody has read yet is stale: the line drops it before a fresh "C".
    void dropUnread();
    void imageReceived(const QByteArray &image);
    void aborted();

private:
    void setState(State s);
    void sendText(const QByteArray &text);
    void askForData();
    void finish(XModemReceiver::Outcome outcome);

    Options m_options;
    State m_state = State::Idle;
    bool m_windowOpen = false;
    bool m_keepAsking = false;
    int m_asks = 0;
    QTimer m_window;
    QTimer m_ask;        // the repeated "C"
    QTimer m_idle;       // no key or no data for too long
    QTimer m_blockRest;  // the rest of a block did not come
    QTimer m_textPause;  // between pieces of a text
    QByteArray m_textLeft;
    std::unique_ptr<XModemReceiver> m_receiver;
};
