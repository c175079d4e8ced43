#pragma once
// The minisign program (Debian's package), run as an operator runs it: for
// the tests that check our keys and signatures against it both ways.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

inline bool MinisignInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("minisign")).isEmpty(); }

// Runs minisign in `folder` with `input` on its standard input; its exit
// status (-1 when it did not run to its end), and what it printed in `output`.
inline int RunMinisign(const QString& folder, const QStringList& arguments, const QByteArray& input = {},
                       QByteArray* output = nullptr) {
  QProcess minisign;
  minisign.setWorkingDirectory(folder);
  minisign.setProcessChannelMode(QProcess::MergedChannels);
  minisign.start(QStringLiteral("minisign"), arguments);
  if (!minisign.waitForStarted()) return -1;
  minisign.write(input);
  minisign.closeWriteChannel();
  if (!minisign.waitForFinished(120000)) return -1;
  if (output != nullptr) *output = minisign.readAll();
  return minisign.exitStatus() == QProcess::NormalExit ? minisign.exitCode() : -1;
}

// A key pair made by `minisign -G` in `folder` as key.pub and key.sec,
// protected by `password` unless it is empty.
inline int MakeMinisignKeys(const QString& folder, const QByteArray& password = {}) {
  QStringList arguments{"-G", "-f", "-p", "key.pub", "-s", "key.sec"};
  if (password.isEmpty()) arguments << "-W";
  return RunMinisign(folder, arguments, password.isEmpty() ? QByteArray() : password + "\n" + password + "\n");
}
