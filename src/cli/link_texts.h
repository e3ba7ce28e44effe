#pragma once
#include <QString>

// The network link logs a few fixed texts of its own ("错误:10061",
// "已连接:192.168.1.7"): on the terminal they are said in the language chosen
// and in words, with the socket code kept for the maker's support.
QString terminalLinkText(const QString &logged);
// Whether a logged text only says the link connected (said with --verbose only).
bool isConnectedNote(const QString &logged);
