#pragma once
// What the tests of mirvane-cli share: a game folder the real program runs
// in, an update server that mirvane-publish made from a client folder, and
// that server on loopback.

#include "catalog/server_path.h"
#include "cli/client_folder.h"
#include "common/test_servers.h"
#include "common/tool_run.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

inline const QString kCli = QStringLiteral(CLI_PATH);

// A copy of mirvane-cli that changes a game folder takes the one-copy lock of
// the user's session, kept in XDG_RUNTIME_DIR. Test programs run side by side,
// so each gets a session folder of its own, which the copies it starts inherit.
inline const bool kOwnSessionFolder = [] {
  static QTemporaryDir folder;
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder.path()));
  return true;
}();

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

inline QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// launcher.ini of the game folder `game`, naming `servers` (host addresses)
// as its update servers, and the client folder element beside it.
inline void WriteGameSettings(const QString& game, const QStringList& servers,
                              const QByteArray& options = "Version=1\r\n") {
  QByteArray ini = "[Options]\r\n" + options + "GameServerAddress=127.0.0.1\r\n[UpdateServers]\r\n";
  ini += "ServerCount=" + QByteArray::number(servers.size()) + "\r\nCurrentServer=1\r\n";
  for (qsizetype i = 0; i < servers.size(); ++i) {
    const QByteArray n = QByteArray::number(i + 1);
    ini += "UpdateServerHost_" + n + "=" + servers[i].toLatin1() + "\r\n";
    ini += "UpdateServerName_" + n + "=Server" + n + "\r\n";
  }
  WriteBytes(game + QStringLiteral("/launcher.ini"), ini);
  QDir().mkpath(game + QStringLiteral("/element"));
}

// mirvane-publish makes (or grows) the update server `server` from the game
// client in `client`.
inline void PublishClient(const QString& client, const QString& server) {
  const TToolRun publish = RunProgram(QStringLiteral(PUBLISH_PATH), {server, client});
  EXPECT_EQ(publish.exitCode, 0) << publish.err.toStdString();
}

// mirvane-publish grows the update server `server` over updates 1 to `steps`,
// the client in `client` written as each update leaves it
// (`writeClient(client, step)`) before it is published; `firstClient`, when
// given, receives a copy of the client as update 1 leaves it.
inline void PublishSteps(const QString& client, const QString& server, int steps,
                         const std::function<void(const QString&, int)>& writeClient,
                         const QString& firstClient = {}) {
  for (int step = 1; step <= steps; ++step) {
    writeClient(client, step);
    PublishClient(client, server);
    if (step == 1 && !firstClient.isEmpty()) CopyFolder(client, firstClient);
  }
}

// mirvane-publish publishes the program `launcher` (a file) as the launcher
// of version `version` on the update server `server`, beside the client in
// `client`.
inline void PublishLauncher(const QString& server, const QString& client, const QString& launcher,
                            const QString& version) {
  const TToolRun publish =
      RunProgram(QStringLiteral(PUBLISH_PATH), {server, client, QStringLiteral("--launcher"), launcher,
                                                QStringLiteral("--launcher-version"), version});
  EXPECT_EQ(publish.exitCode, 0) << publish.err.toStdString();
}

// The arguments that run mirvane-cli in the game folder `game`.
inline QStringList CliArguments(const QString& game, const QStringList& args) {
  return QStringList{QStringLiteral("--dir"), game} + args;
}

inline TToolRun RunCli(const QString& game, const QStringList& args) {
  return RunProgram(kCli, CliArguments(game, args));
}

// The address path under which the update server keeps the client file
// `path` (lower case, as launchers ask for it).
inline QString ServerFilePath(const QString& path) {
  return QStringLiteral("/element/") + EncodeServerPath(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// What a run printed, both streams, for a failing expectation.
inline std::string Output(const TToolRun& run) {
  return (run.out + QStringLiteral("\n--- stderr:\n") + run.err).toStdString();
}

// Serves a published server folder on loopback.
class TPublishedServer {
 public:
  explicit TPublishedServer(const QString& folder) { http_.Routes().set_mount_point("/", folder.toStdString()); }
  QString Url() const { return http_.Url(QString()); }
  // For a test that watches or holds requests before they are served.
  httplib::Server& Routes() { return http_.Routes(); }

 private:
  THttpTestServer http_;
};

// Holds the first request handed to it, on the server's thread, until the
// test lets it go: the file is on its way when the player stops. Later
// requests pass at once.
class TRequestHold {
 public:
  ~TRequestHold() { Release(); }

  void HoldFirst() {
    std::unique_lock<std::mutex> lock(lock_);
    if (holding_) return;
    holding_ = true;
    changed_.wait(lock, [this] { return released_; });
  }
  bool Holding() {
    const std::lock_guard guard(lock_);
    return holding_;
  }
  void Release() {
    const std::lock_guard guard(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool released_ = false;
};
