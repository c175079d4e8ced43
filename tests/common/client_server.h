#pragma once
// An update server for the engine's tests: a folder laid out as the update
// server keeps a client (each file zlib-packed under its encoded name below
// element/, md5files.list beside it), served on loopback. It counts the
// client files asked for and can run a step when the n-th is asked for.

#include "catalog/server_path.h"
#include "common/archive_fixture.h"
#include "common/test_servers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <functional>

#include <httplib.h>

class TClientServer {
 public:
  TClientServer() {
    http_.Routes().set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
      if (onRequest) onRequest(request.path);
      if (request.path.rfind("/element/", 0) == 0) {
        const int n = ++fileRequests;
        if (n == stepAt && step) step();
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    http_.Routes().set_mount_point("/", folder_.path().toStdString());
  }

  // The server's address, as launcher.ini names it.
  QString Url() const { return http_.Url(QString()); }

  // Serves `content` as the client file `name` (relative to element\).
  void Put(const QString& name, const QByteArray& content) { PutAsServed(name, fixture::Zlib(content, 9)); }

  // Serves `bytes` as they are where the client file `name` belongs: what a
  // server that lies sends in its place.
  void PutAsServed(const QString& name, const QByteArray& bytes) {
    const QString file = ServedPath(name);
    QDir().mkpath(QFileInfo(file).absolutePath());
    fixture::WriteAll(file, bytes);
  }

  // The client file `name` is no longer served (404).
  void Remove(const QString& name) { QFile::remove(ServedPath(name)); }

  // Serves `lines` packed as a file list under `name` (md5files.list, or an
  // update step's list).
  void PutList(const QStringList& lines, const QString& name = QStringLiteral("md5files.list")) {
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    PutRaw(name, fixture::Zlib(utf16));
  }

  // Serves `bytes` as they are under `path`.
  void PutRaw(const QString& path, const QByteArray& bytes) { fixture::WriteAll(FilePath(path), bytes); }

  // Where the server keeps what it serves under `path`.
  QString FilePath(const QString& path) const { return folder_.filePath(path); }

  // Runs on the server's thread for every request, with its path.
  std::function<void(const std::string&)> onRequest;
  std::atomic<int> fileRequests{0};
  // Runs on the server's thread when the `stepAt`-th client file is asked for.
  std::atomic<int> stepAt{0};
  std::function<void()> step;

 private:
  QString ServedPath(const QString& name) const {
    const QString encoded = EncodeServerPath(name.toLower()).replace(QLatin1Char('\\'), QLatin1Char('/'));
    return folder_.filePath(QStringLiteral("element/") + encoded);
  }

  QTemporaryDir folder_;
  THttpTestServer http_;
};

// A list line for `content`: "name=MD5" with the MD5 as the lists write it.
inline QString ListLine(const QString& name, const QByteArray& content) {
  return name + QLatin1Char('=') +
         QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper());
}
