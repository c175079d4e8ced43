#pragma once
// Running one of our command-line programs as a user would, for the tests of
// the tools.

#include <QCryptographicHash>
#include <QProcess>
#include <QString>
#include <QStringList>

struct TToolRun {
  int exitCode = -1;
  QString out;
  QString err;
};

// What a program wrote, with its line breaks as "\n": a Windows program's
// standard streams end lines with "\r\n".
inline QString ProgramText(const QByteArray& bytes) {
  QString text = QString::fromUtf8(bytes);
#ifdef _WIN32
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
  return text;
}

inline TToolRun RunProgram(const QString& program, const QStringList& args) {
  QProcess tool;
  tool.start(program, args);
  tool.waitForFinished(120000);
  return {tool.exitCode(), ProgramText(tool.readAllStandardOutput()), ProgramText(tool.readAllStandardError())};
}

// The MD5 of `bytes` as update lists write it: 32 upper-case hex digits.
inline QString Md5Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}
