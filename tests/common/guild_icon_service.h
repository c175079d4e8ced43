#pragma once
// A guild icon service on loopback: /klan/getfile.php answers f=1 with the
// atlas PNG, f=2 with its index text and f=3 with the current version text.
// Each answer can be changed, or replaced by an HTTP status, between
// requests; the requests are counted per kind and their r stamps kept.

#include "common/test_servers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <mutex>

#include <httplib.h>

class TGuildIconService {
 public:
  enum TKind { Atlas = 1, Index = 2, Version = 3 };

  TGuildIconService() {
    http_.Routes().Get("/klan/getfile.php", [this](const httplib::Request& request, httplib::Response& response) {
      const int kind = request.has_param("f") ? std::atoi(request.get_param_value("f").c_str()) : 0;
      if (kind < Atlas || kind > Version) {
        response.status = 400;
        return;
      }
      if (onRequest) onRequest(static_cast<TKind>(kind));
      std::lock_guard<std::mutex> hold(lock_);
      ++requests_[kind];
      stamps_.append(QString::fromStdString(request.get_param_value("r")));
      const TAnswer& answer = answers_[kind];
      response.status = answer.status;
      if (answer.status == 200)
        response.set_content(answer.body.constData(), static_cast<size_t>(answer.body.size()),
                             "application/octet-stream");
    });
  }

  // The address the GuildIconService setting names: scheme and host, no
  // trailing '/'.
  QString Url() const {
    QString url = http_.Url(QString());
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
  }

  // `kind` is answered with `body`.
  void Serve(TKind kind, const QByteArray& body) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_[kind] = {200, body};
  }

  // `kind` is answered with the HTTP status `status` and no body.
  void Fail(TKind kind, int status) {
    std::lock_guard<std::mutex> hold(lock_);
    answers_[kind] = {status, QByteArray()};
  }

  int Requests(TKind kind) const {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_[kind];
  }

  // Runs on the server's thread as each request arrives, before it is
  // answered; set before requests are made.
  std::function<void(TKind)> onRequest;

  // The r values of every request, in order.
  QStringList Stamps() const {
    std::lock_guard<std::mutex> hold(lock_);
    return stamps_;
  }

 private:
  struct TAnswer {
    int status = 404;
    QByteArray body;
  };

  mutable std::mutex lock_;
  std::array<TAnswer, 4> answers_{};
  std::array<int, 4> requests_{};
  QStringList stamps_;
  THttpTestServer http_;
};
