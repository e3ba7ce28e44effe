/*
 * Plays the bootloader dialogue as a state machine driven by received bytes and timers. Bytes
 * enter through feed, which reads them as menu keys or passes them to the XModem receiver,
 * depending on the state. State changes go through setState, which also decides which timers run.
 * Output, the finished image and an abandoned dialogue leave as signals, so the owner has to
 * connect these and pass on whatever feed returns.
 */
#include "bootloader.h"

#include "sim_log.h"

namespace {

constexpr int AskIntervalMs = 1000;
constexpr int MaxAsks = 60;
constexpr int MenuIdleMs = 30000;
constexpr int TransferIdleMs = 10000;
constexpr int BlockRestMs = 1000;

}  // namespace

const QByteArray Bootloader::MenuText = QByteArrayLiteral(
    "\r\n"
    "========== Bootloader V1.0 ==========\r\n"
    "'H': show this menu\r\n"
    "'F': update firmware\r\n"
    "'R': run the application\r\n"
    "=====================================\r\n"
    ">");
const QByteArray Bootloader::ConfirmText = QByteArrayLiteral("Sure to update, 'Y' or 'N'\r\n>");

Bootloader::Bootloader(const Options &options, QObject *parent) : QObject(parent), m_options(options) {
    m_window.setSingleShot(true);
    connect(&m_window, &QTimer::timeout, this, [this] { m_windowOpen = false; });
    m_ask.setInterval(AskIntervalMs);
    connect(&m_ask, &QTimer::timeout, this, [this] {
        // The first "C" comes from askForData and 59 more from here; the 60th tick gives up, about
        // a minute after the start. With m_keepAsking set, the count is not even advanced.
        if (!m_keepAsking && ++m_asks >= MaxAsks) {
            simlog::note(QStringLiteral("bootloader: no XModem sender came, back to the application"));
            abort();
            return;
        }
        Q_EMIT dropUnread();
        Q_EMIT send(QByteArray(1, 'C'));
    });
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        if (m_state == State::Receiving) {
            // XModem senders take two CAN bytes in a row as a cancel, since a single one could be
            // line noise.
            Q_EMIT send(QByteArray(2, XModemReceiver::CAN));
            simlog::note(QStringLiteral("bootloader: transfer stalled, cancelled"));
        }
        abort();
    });
    m_textPause.setInterval(m_options.textPauseMs);
    connect(&m_textPause, &QTimer::timeout, this, [this] {
        Q_EMIT send(m_textLeft.left(m_options.textPiece));
        m_textLeft.remove(0, m_options.textPiece);
        if (m_textLeft.isEmpty()) m_textPause.stop();
    });
    m_blockRest.setSingleShot(true);
    connect(&m_blockRest, &QTimer::timeout, this, [this] {
        // feed restarts this timer with each arrival inside a block, so it fires only after a
        // second without any byte.
        if (m_receiver && m_receiver->inBlock()) Q_EMIT send(m_receiver->blockTimedOut());
    });
}

void Bootloader::openWindow() {
    m_windowOpen = true;
    m_window.start(m_options.windowMs);
}

void Bootloader::closeWindow() {
    m_windowOpen = false;
    m_window.stop();
}

// Stops the timers of the old state before starting those of the new one, so none can fire into a
// state it was not meant for. Entering the same state again restarts its timeout. Text still
// waiting survives a change between Menu and Confirm, and new text is queued behind it.
void Bootloader::setState(State s) {
    m_state = s;
    m_ask.stop();
    m_blockRest.stop();
    m_idle.stop();
    if (s != State::Menu && s != State::Confirm) {
        // The rest of a text is not sent once the dialogue has moved on.
        m_textPause.stop();
        m_textLeft.clear();
    }
    switch (s) {
    // This destroys the receiver, so anything needed from it must be copied before going to Idle.
    case State::Idle: m_receiver.reset(); break;
    case State::Menu:
    case State::Confirm: m_idle.start(MenuIdleMs); break;
    case State::AwaitingFirstBlock: m_asks = 0; m_ask.start(); break;
    case State::Receiving: m_idle.start(TransferIdleMs); break;
    }
}

// Does nothing when idle, so aborted is emitted once per dialogue. The state changes before the
// signal, and a slot already sees isActive() as false.
void Bootloader::abort() {
    if (m_state == State::Idle) return;
    setState(State::Idle);
    m_keepAsking = false;
    Q_EMIT aborted();
}

void Bootloader::prompt() {
    setState(State::Menu);
    sendText(MenuText);
}

// The first piece goes out at once and the timer sends the others. With pieces of 10 bytes, the 29
// bytes of ConfirmText leave as 10, 10 and 9. While the timer runs, new text only joins the queue,
// which keeps the order.
void Bootloader::sendText(const QByteArray &text) {
    if (m_options.textPiece <= 0) {
        Q_EMIT send(text);
        return;
    }
    m_textLeft += text;
    if (m_textPause.isActive()) return;
    Q_EMIT send(m_textLeft.left(m_options.textPiece));
    m_textLeft.remove(0, m_options.textPiece);
    if (!m_textLeft.isEmpty()) m_textPause.start();
}

// Each attempt gets a new receiver, so nothing carries over from an earlier transfer. The first
// "C" is sent here because m_ask waits a full interval before its first tick.
void Bootloader::askForData() {
    m_receiver = std::make_unique<XModemReceiver>(XModemReceiver::Faults{
        m_options.nakEvery, m_options.dropAckEvery, m_options.cancelAtBlock, m_options.cancelAtEot});
    setState(State::AwaitingFirstBlock);
    Q_EMIT dropUnread();
    Q_EMIT send(QByteArray(1, 'C'));
}

void Bootloader::startTransfer() {
    m_keepAsking = true;
    askForData();
}

// Bytes that arrive together are split where the dialogue changes hands: those after "Y" go to the
// receiver, those after "R" back to the caller. Other keys are ignored and do not extend the
// menu's timeout.
QByteArray Bootloader::feed(const QByteArray &bytes) {
    switch (m_state) {
    case State::Idle: return bytes;
    case State::Menu:
    case State::Confirm:
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char key = bytes[i];
            if (key == 'H' || key == 'h' || ((key == 'N' || key == 'n') && m_state == State::Confirm)) {
                prompt();
            } else if ((key == 'F' || key == 'f') && m_state == State::Menu) {
                setState(State::Confirm);
                sendText(ConfirmText);
            } else if ((key == 'Y' || key == 'y') && m_state == State::Confirm) {
                askForData();
                // The state is now AwaitingFirstBlock, so this call does not come back here and
                // recurses only once.
                return feed(bytes.mid(i + 1));
            } else if ((key == 'R' || key == 'r') && m_state == State::Menu) {
                setState(State::Idle);
                return bytes.mid(i + 1);
            }
        }
        return {};
    case State::AwaitingFirstBlock:
    case State::Receiving: {
        QByteArray reply;
        const auto outcome = m_receiver->feed(bytes, &reply);
        if (m_receiver->hasStarted() && m_state == State::AwaitingFirstBlock) {
            // Senders are timed from here to the end of the transfer.
            simlog::note(QStringLiteral("bootloader: first block"));
            setState(State::Receiving);
        }
        if (m_state == State::Receiving) m_idle.start(TransferIdleMs);
        if (m_receiver->inBlock()) m_blockRest.start(BlockRestMs);
        else m_blockRest.stop();
        // The reply has to leave before finish, whose signals may make the owner move on from the
        // transfer.
        if (!reply.isEmpty()) Q_EMIT send(reply);
        if (outcome != XModemReceiver::Outcome::Continue) finish(outcome);
        return {};
    }
    }
    return {};
}

void Bootloader::finish(XModemReceiver::Outcome outcome) {
    // Image and count are copied first, since setState(Idle) below deletes the receiver.
    const QByteArray image = m_receiver->image();
    const int refusals = m_receiver->refusals();
    m_keepAsking = false;
    setState(State::Idle);
    if (outcome == XModemReceiver::Outcome::Complete) {
        simlog::note(QStringLiteral("bootloader: received %1 bytes (%2 blocks refused)").arg(image.size()).arg(refusals));
        Q_EMIT imageReceived(image);
    } else {
        simlog::note(QStringLiteral("bootloader: transfer cancelled"));
        Q_EMIT aborted();
    }
}
