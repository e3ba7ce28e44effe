#pragma once
#include <QByteArray>
#include <QLocale>
#include <QString>

// Windows locale numbers (LCIDs), which name the languages of the language
// file and the System/Locale setting, and their ANSI code pages.
namespace LocaleIds {
constexpr int English = 1033;
constexpr int ChineseSimplified = 2052;

// The locale number of `locale`: an exact match of language, script and
// territory, else the primary locale of its language; 1033 for a language the
// table does not know (the "C" locale among them).
int fromQLocale(const QLocale &locale);
// fromQLocale(QLocale::system()).
int systemDefault();
// The Qt locale of a locale number; the C locale for an unknown number.
QLocale toQLocale(int lcid);
bool isKnown(int lcid);
// The ANSI code page of the locale (936 for 2052), 0 for an unknown number.
int ansiCodePage(int lcid);
// The locale's name as the platform gives it, in its own language, e.g.
// "中文 (中国)"; the number itself for an unknown locale.
QString displayName(int lcid);
}  // namespace LocaleIds

// Texts in a Windows code page, converted by the C library's iconv.
namespace AnsiCodec {
// Code page 65001 and 0 mean UTF-8 (the system's ANSI code page on Linux).
// Undecodable bytes become U+FFFD; `ok` tells whether every byte was sound.
QString decode(const QByteArray &bytes, int codePage, bool *ok = nullptr);
// Characters the code page lacks are left out; `ok` tells whether none was.
QByteArray encode(const QString &text, int codePage, bool *ok = nullptr);
// Whether iconv can convert the code page at all.
bool isSupported(int codePage);
}  // namespace AnsiCodec
