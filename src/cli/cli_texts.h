#pragma once
#include <QString>

class QTextStream;

// The terminal's two streams: data on stdout, everything said to the
// operator on stderr, both UTF-8.
QTextStream &cliOut();
QTextStream &cliErr();
// A line to stderr, flushed at once (progress must show while waiting).
void cliSay(const QString &text);

// The language of captions and messages: "zh" or "en"; anything else takes
// the system locale's (Chinese locales give "zh").
void applyCliLanguage(const QString &lang);
bool cliLanguageIsChinese();
