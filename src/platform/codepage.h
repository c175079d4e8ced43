#pragma once
// Conversions between the launcher's wide strings and 8-bit code page text.
//
// Archive member paths are stored in code page 936; the settings file uses
// code page 1251. Decoding stops at the first zero byte. Encoding composes
// characters first and writes every character the code page lacks as '?',
// the code page's default character.

#include <QByteArray>
#include <QString>

inline constexpr int CP_GBK = 936;
inline constexpr int CP_CYRILLIC = 1251;

QString CodePageToWide(const QByteArray& text, int codePage);
QByteArray WideToCodePage(const QString& text, int codePage);

// Lower-cases every character that has a lower-case form, one UTF-16 unit at a
// time, so the length never changes (the way the game's host system does it).
QString LowerCaseWide(const QString& text);
