#pragma once
#include <QString>

// How long the send step waits before its next tick. On the serial line the
// wait follows the baud rate, so that three ticks are a fair time-out at any
// speed; on the network it is fixed.

inline constexpr int kNetworkSendIntervalMs = 1500;
// The least tick while searching addresses, where no answer is waited for.
inline constexpr int kSearchMinIntervalMs = 100;

// The baud figure of the send step, from the text of the baud list "波特率".
// The list can be typed into while the port is open: a text that is no whole
// number counts as the open takes it (kFallbackBaud), and so does a rate below
// 300, so the interval stays positive and sensible.
int sendStepBaud(const QString &baudText);

// The interval after a run that looked at a request whose frame has function
// code `funCode` and whose binding spans `len` registers.
//  serial, read (1, 2, 3): while searching (link mode 0) 2000 div (baud div 300),
//      at least 100 ms; otherwise 52 * 15000 div baud + 2020 ms;
//  serial, anything else: (len + 83) * 15000 div baud + 2210 ms;
//  network: 1500 ms.
int sendIntervalMs(bool serialMode, int linkMode, int funCode, int len, int baud);
