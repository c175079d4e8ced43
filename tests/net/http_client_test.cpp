// The HTTP client against real servers on the loopback interface.
#include "common/test_servers.h"
#include "net/http_client.h"
#include "pck/memory_stream.h"

#include <httplib.h>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

namespace {

class HttpClient : public ::testing::Test {
 protected:
  THttpTestServer server;
  THttpClient client;
  TMemoryStream body;

  void SetUp() override {
    server.Routes().Get("/file", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100000, 'f'), "application/octet-stream");
    });
    server.Routes().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/file");
    });
    server.Routes().Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Accept") + "|" + req.get_header_value("User-Agent"), "text/plain");
    });
    server.Routes().Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "session=abc123; Path=/");
      res.set_content("set", "text/plain");
    });
    server.Routes().Get("/cookie", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server.Routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return sink.write(std::string(1000, 's').data(), 1000);
      });
    });
  }
};

}  // namespace

TEST_F(HttpClient, FetchesABodyAndReportsItsProgress) {
  int64_t expected = -1;
  std::vector<int64_t> blocks;
  THttpProgress progress;
  progress.begin = [&expected](int64_t total) { expected = total; };
  progress.block = [&blocks](int64_t received) { blocks.push_back(received); };
  const THttpOutcome outcome = client.Get(server.Url(QStringLiteral("file")), body, progress);
  ASSERT_TRUE(outcome.Ok()) << outcome.message.toStdString();
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(body.Bytes(), QByteArray(100000, 'f'));
  EXPECT_EQ(expected, 100000);
  ASSERT_FALSE(blocks.empty());
  EXPECT_TRUE(std::is_sorted(blocks.begin(), blocks.end()));
  EXPECT_EQ(blocks.back(), 100000);
}

TEST_F(HttpClient, SendsTheLaunchersHeadersAndKeepsCookies) {
  ASSERT_TRUE(client.Get(server.Url(QStringLiteral("headers")), body).Ok());
  EXPECT_EQ(body.Bytes(), QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8|"
                                     "Mozilla/5.0 (Windows NT 6.3; WOW64; rv:29.0) Gecko/20100101 Firefox/29.0"));
  TMemoryStream ignored;
  ASSERT_TRUE(client.Get(server.Url(QStringLiteral("set-cookie")), ignored).Ok());
  TMemoryStream cookie;
  std::thread other([&] { client.Get(server.Url(QStringLiteral("cookie")), cookie); });  // another worker thread
  other.join();
  EXPECT_EQ(cookie.Bytes(), QByteArray("session=abc123"));
}

TEST_F(HttpClient, FailuresFallIntoTheirKinds) {
  TRawServer silent(TRawServer::TBehaviour::CloseWithoutAnswer);
  TRawServer cut(TRawServer::TBehaviour::CloseMidBody);
  const struct {
    const char* what;
    QString url;
    THttpFailure failure;
    int status;
    QByteArray body;
  } cases[] = {
      {"missing file", server.Url(QStringLiteral("absent")), THttpFailure::HttpStatus, 404, {}},
      {"redirect", server.Url(QStringLiteral("moved")), THttpFailure::HttpStatus, 302, {}},
      {"closed without an answer", silent.Url(QStringLiteral("x")), THttpFailure::ConnectionClosed, 0, {}},
      {"closed in the middle of the body", cut.Url(QStringLiteral("x")), THttpFailure::ConnectionClosed, 200,
       QByteArray("0123456789")},
      {"nobody listening", QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedLoopbackPort()), THttpFailure::Other, 0,
       {}},
      {"scheme other than http", QStringLiteral("file:///etc/hostname"), THttpFailure::Other, 0, {}},
  };
  for (const auto& c : cases) {
    TMemoryStream out;
    const THttpOutcome outcome = client.Get(c.url, out);
    EXPECT_EQ(outcome.failure, c.failure) << c.what;
    EXPECT_EQ(outcome.status, c.status) << c.what;
    EXPECT_FALSE(outcome.message.isEmpty()) << c.what;
    EXPECT_EQ(out.Bytes(), c.body) << c.what;
  }
  TMemoryStream out;
  EXPECT_EQ(client.Get(server.Url(QStringLiteral("absent")), out).message, QStringLiteral("HTTP/1.1 404 Not Found"));
}

TEST_F(HttpClient, ConnectThatNeverCompletesEndsAtTheConnectTimeout) {
  TFullBacklogListener full;
  QElapsedTimer clock;
  clock.start();
  const THttpOutcome outcome = client.Get(full.Url(QStringLiteral("x")), body);
  EXPECT_EQ(outcome.failure, THttpFailure::ConnectTimeout) << outcome.message.toStdString();
  EXPECT_GE(clock.elapsed(), 1500);
}

TEST_F(HttpClient, SilentServerEndsAtTheReadTimeout) {
  TRawServer mute(TRawServer::TBehaviour::NeverAnswer);
  client.SetTimeouts(2000, 1000);
  const THttpOutcome outcome = client.Get(mute.Url(QStringLiteral("x")), body);
  EXPECT_EQ(outcome.failure, THttpFailure::Other) << outcome.message.toStdString();
}

TEST_F(HttpClient, StopRequestEndsATransferInTheMiddle) {
  THttpProgress progress;
  std::atomic<bool> stop{false};
  progress.block = [&stop](int64_t received) {
    if (received >= 3000) stop = true;
  };
  progress.shouldStop = [&stop] { return stop.load(); };
  const THttpOutcome outcome = client.Get(server.Url(QStringLiteral("slow")), body, progress);
  EXPECT_EQ(outcome.failure, THttpFailure::Stopped) << "a stop, not a broken connection";
  EXPECT_EQ(body.Size(), 3000);
}

TEST_F(HttpClient, BodyLongerThanTheLimitFailsKeepingExactlyTheLimit) {
  const THttpOutcome outcome = client.Get(server.Url(QStringLiteral("file")), body, {}, 65536);
  EXPECT_EQ(outcome.failure, THttpFailure::Other);
  EXPECT_EQ(body.Bytes(), QByteArray(65536, 'f'));
}
