#pragma once
#include <QByteArray>
#include <optional>

// What the serial link does with a block received while the firmware window
// waits for the bootloader (link modes 2 and 4): the answer it sends and the
// link mode it moves to.
struct TBootPromptStep {
    QByteArray reply;                 // empty: nothing is sent
    std::optional<quint8> linkMode;   // none: the mode stays
};

// The bootloader's menu gets "F" (mode 4), its confirmation "Y", and a lone
// "C" (the XModem receiver asking for the first block) starts the transfer
// (mode 3). Adapters hand the texts over in pieces, so they are looked for in
// what has arrived since the last answer, not in one block alone.
class TBootPrompt {
public:
    // Enough for either text split anywhere; older bytes cannot be part of one.
    static constexpr qsizetype TailSize = 256;

    TBootPromptStep feed(const QByteArray &block);
    // A new dialogue: nothing seen yet.
    void reset() { m_tail.clear(); }
    const QByteArray &tail() const { return m_tail; }

private:
    QByteArray m_tail;
};
