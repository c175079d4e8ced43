#pragma once
// The update server's version descriptor, version.ini: lines "key=value" of
// one byte per character, telling the latest client update, the newest
// launcher and the update servers.
//
// Keys are matched in any letter case and the first line of a key counts;
// nothing is trimmed, so "Version =1" defines the key "Version ". Lines
// without "=" are ignored.

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A valid descriptor holds 1 to this many characters; anything longer (a web
// server's error page, say) is not a descriptor.
inline constexpr int MaxDescriptorLength = 399;

// The most update servers a server list may name, in a descriptor or in
// launcher.ini. A larger count can only come from damaged or hostile data, and
// would cost minutes of work and unbounded memory.
inline constexpr int MaxServerCount = 1000;

// A value meant as a number is something else.
class EVersionValueError : public std::runtime_error {
 public:
  explicit EVersionValueError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The descriptor's lines: they end at CR LF, a lone LF or a lone CR.
QStringList SplitDescriptorLines(const QString& text);

// The value of `key` in a descriptor's lines; none when no line defines it.
std::optional<QString> DescriptorValue(const QStringList& lines, const QString& key);
// The decimal value of `key`; 0 when it is missing or empty. Raises
// EVersionValueError when the value is not a number.
int DescriptorInt(const QStringList& lines, const QString& key);
