#pragma once
// An INI text file in the ANSI code page (1251), read and changed the way the
// launcher's settings file has always been handled on Windows:
//
//   [Section]          a line whose first non-blank character is '[' opens a section
//   Key = value        the key is the text before the first '=', the value the
//                      text after it; both lose surrounding blanks
//
// Section and key names match without regard to letter case; the first
// matching section and the first matching key in it count. A value is read up
// to 2047 characters. Writing a key replaces its value in place, or adds the
// key at the end of its section, or adds the section at the end of the file;
// every other line keeps its bytes exactly.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

// A settings file that could not be written ("Unable to write to <path>").
class EIniFileError : public std::runtime_error {
 public:
  explicit EIniFileError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString Message() const { return QString::fromStdString(what()); }
};

inline constexpr int IniValueMaxLength = 2047;

// Reads an integer the way the settings file allows: decimal, or hexadecimal
// after "0x", "0X" or "$", with an optional sign; 32 bits. Empty when the text
// is no such number.
std::optional<int> ParseIniInteger(const QString& text);

// The first character of `text` that the file's code page cannot hold (it
// would be written as another character, '?' mostly, and read back so);
// none when the whole text comes back as it is.
std::optional<char32_t> FirstCharacterIniCannotHold(const QString& text);

class TIniFile {
 public:
  // Reads `path` (launcher form). A missing or unreadable file reads as empty;
  // Readable() tells the two apart.
  explicit TIniFile(const QString& path);

  // False when the file exists but could not be read.
  bool Readable() const { return readable_; }

  QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
  // The key's value as an integer; `defaultValue` when the key is absent or
  // its value is not an integer.
  int ReadInteger(const QString& section, const QString& key, int defaultValue) const;

  // Changes the key in memory only; Save puts the file on disk. Line breaks
  // in `value` become blanks: a value is one line.
  void SetString(const QString& section, const QString& key, const QString& value);

  // Replaces the file on disk with the lines in memory: they are written to a
  // temporary file next to it, flushed to disk and renamed over the old file,
  // so a crash at any moment leaves either the old or the new file whole.
  // Raises EIniFileError when the file cannot be written (also when it is
  // read-only or was not readable, so nothing of it is lost).
  void Save() const;

  const QString& Path() const { return path_; }

 private:
  struct TLine {
    QByteArray text;  // the line's bytes without its line break
    QByteArray eol;   // the line break as found ("\r\n", "\n", "\r" or none at the end)
    QString decoded;  // `text` in the code page, for matching names and reading values
  };
  struct TKeyLine {
    qsizetype index = -1;  // line index, -1 when absent
    QString value;
  };

  qsizetype FindSection(const QString& section) const;
  qsizetype SectionEnd(qsizetype header) const;
  TKeyLine FindKey(const QString& section, const QString& key) const;
  QByteArray Content() const;
  void InsertLine(qsizetype index, const QByteArray& text);
  [[noreturn]] void FailWrite() const;

  QString path_;
  QList<TLine> lines_;
  bool readable_ = true;
};
