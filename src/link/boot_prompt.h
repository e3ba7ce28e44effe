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
// "C" (the XModem receiver asking for the first block) starts the transfer (mode 3).
TBootPromptStep bootPromptStep(const QByteArray &block);
