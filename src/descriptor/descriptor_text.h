#pragma once
// The update server's version descriptor, version.ini, as text: lines
// "key=value" of one byte per character, telling the latest client update,
// the newest launcher and the update servers. This is the one reading of its
// lines and values; the launcher and the publishing tool build what they need
// on top of it.
//
// Keys are matched in any letter case and the first line of a key counts;
// nothing is trimmed, so "Version =1" defines the key "Version ". Lines
// without "=" are ignored.

#include <QByteArray>
#include <QList>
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

// The descriptor's keys.
inline const QString VersionKey = QStringLiteral("Version");
inline const QString LauncherVerKey = QStringLiteral("LauncherVer");
inline const QString ServersCountKey = QStringLiteral("UpdateServersCount");
// "UpdateServerHost_n" and "UpdateServerName_n" of server n (from 1).
QString ServerHostKey(int n);
QString ServerNameKey(int n);

// A value meant as a number is something else.
class EVersionValueError : public std::runtime_error {
 public:
  EVersionValueError(const QString& badKey, const QString& badValue);
  QString key;
  QString value;
};

// Lines of text: they end at CR LF, a lone LF or a lone CR.
QStringList SplitDescriptorLines(const QString& text);

class TDescriptorText {
 public:
  TDescriptorText() = default;
  // `text` holds one character per byte of the answer.
  explicit TDescriptorText(const QString& text);
  // The bytes of a version.ini file, one character per byte.
  static TDescriptorText FromBytes(const QByteArray& bytes);

  const QStringList& Lines() const { return lines_; }

  // The value of `key`; none when no line defines it.
  std::optional<QString> Value(const QString& key) const;
  // The decimal value of `key`; 0 when it is missing or empty. Raises
  // EVersionValueError when the value is not a number.
  int Number(const QString& key) const;
  // Whether a line defines UpdateServerHost_n or UpdateServerName_n (any
  // letter case) for an n outside 1 ... count; a suffix that is no number
  // counts as 0.
  bool NamesServerOutside(int count) const;

 private:
  QStringList lines_;
};
