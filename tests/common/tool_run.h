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

inline TToolRun RunProgram(const QString& program, const QStringList& args) {
  QProcess tool;
  tool.start(program, args);
  tool.waitForFinished(120000);
  return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
          QString::fromUtf8(tool.readAllStandardError())};
}

// The MD5 of `bytes` as update lists write it: 32 upper-case hex digits.
inline QString Md5Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}
