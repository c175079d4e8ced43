// The HTTP client against real servers on the loopback interface.
#include "common/test_servers.h"
#include "net/http_client.h"
#include "pck/memory_stream.h"

#include <httplib.h>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {

// Runs the client against servers the tests start themselves and compares what it stores, the
// failure kind it reports and what the servers saw. Each TEST_F gets a fresh server, client and
// body, with the shared routes added in SetUp before the first request; several tests add routes
// or servers of their own. Route handlers run on the server's threads, so whatever they change for
// a test to read is atomic or held under a mutex. The TLS and resume tests stand outside the
// fixture and build their own servers and clients.
class HttpClient : public ::testing::Test {
 protected:
  THttpTestServer server;
  THttpClient client;
  TMemoryStream body;

  void SetUp() override {
    server.Routes().Get("/file", [](const httplib::Request&, httplib::Response& res) {
      // Longer than the 65536 bytes that BodyLongerThanTheLimitFailsKeepingExactlyTheLimit allows,
      // so the same file serves there too.
      res.set_content(std::string(100000, 'f'), "application/octet-stream");
    });
    server.Routes().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/file");
    });
    // No Location header goes with the status, so there is nowhere to follow it to and the 302
    // itself becomes the failure.
    server.Routes().Get("/nowhere", [](const httplib::Request&, httplib::Response& res) { res.status = 302; });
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
      // The provider never calls done, so this body has no end: 1000 bytes follow each 50 ms pause
      // until the client leaves.
      res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return sink.write(std::string(1000, 's').data(), 1000);
      });
    });
  }
};

}  // namespace

TEST_F(HttpClient, FetchesABodyAndReportsItsProgress) {
  // -1 is no possible size, so a begin that is never called cannot pass for one that reported the
  // length.
  int64_t expected = -1;
  std::vector<int64_t> blocks;
  THttpProgress progress;
  progress.begin = [&expected](int64_t total) { expected = total; };
  // received is the running total, not the size of the block, which is why the values must not
  // fall and the last equals the body's length.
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
  // The cookie belongs to the client, not to the thread that received it. The join comes before
  // the stream is read.
  std::thread other([&] { client.Get(server.Url(QStringLiteral("cookie")), cookie); });  // another worker thread
  other.join();
  EXPECT_EQ(cookie.Bytes(), QByteArray("session=abc123"));
}

TEST_F(HttpClient, FailuresFallIntoTheirKinds) {
  TRawServer silent(TRawServer::TBehaviour::CloseWithoutAnswer);
  TRawServer cut(TRawServer::TBehaviour::CloseMidBody);
  // One client runs through the whole table, so a failure must leave it usable. The status stays 0
  // where no status line arrived; the body cut short has 200, since its headers came first, and
  // the ten bytes received stay in the stream.
  const struct {
    const char* what;
    QString url;
    THttpFailure failure;
    int status;
    QByteArray body;
  } cases[] = {
      {"missing file", server.Url(QStringLiteral("absent")), THttpFailure::HttpStatus, 404, {}},
      {"redirect that names no target", server.Url(QStringLiteral("nowhere")), THttpFailure::HttpStatus, 302, {}},
      {"closed without an answer", silent.Url(QStringLiteral("x")), THttpFailure::ConnectionClosed, 0, {}},
      {"closed in the middle of the body", cut.Url(QStringLiteral("x")), THttpFailure::ConnectionClosed, 200,
       QByteArray("0123456789")},
      {"nobody listening", QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedLoopbackPort()),
       THttpFailure::NoConnection, 0, {}},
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
  const THttpOutcome missing = client.Get(server.Url(QStringLiteral("absent")), out);
  EXPECT_EQ(missing.message, QStringLiteral("HTTP/1.1 404 Not Found"));
  EXPECT_EQ(missing.statusText, QStringLiteral("404 Not Found"));
  EXPECT_EQ(missing.server, QStringLiteral("127.0.0.1:%1").arg(server.Port()));
}

TEST_F(HttpClient, ConnectThatNeverCompletesEndsAtTheConnectTimeout) {
  TFullBacklogListener full;
  QElapsedTimer clock;
  clock.start();
  const THttpOutcome outcome = client.Get(full.Url(QStringLiteral("x")), body);
  EXPECT_EQ(outcome.failure, THttpFailure::ConnectTimeout) << outcome.message.toStdString();
  // The lower bound shows that the client waited; a refused connection would end almost at once.
  EXPECT_GE(clock.elapsed(), 1500);
}

TEST_F(HttpClient, SilentServerEndsAtTheReadTimeout) {
  // The connection itself is made here, so the wait for an answer is what has to end the request.
  TRawServer mute(TRawServer::TBehaviour::NeverAnswer);
  client.SetTimeouts(2000, 1000);
  const THttpOutcome outcome = client.Get(mute.Url(QStringLiteral("x")), body);
  EXPECT_EQ(outcome.failure, THttpFailure::ReadTimeout) << outcome.message.toStdString();
}

TEST_F(HttpClient, StopRequestEndsATransferInTheMiddle) {
  THttpProgress progress;
  std::atomic<bool> stop{false};
  // Blocks of 1000 bytes bring the total to 1000, 2000 and 3000, and the third sets the flag. The
  // exact size expected below means shouldStop is asked after a block is stored and before the
  // next one: a later check would leave 4000 bytes.
  progress.block = [&stop](int64_t received) {
    if (received >= 3000) stop = true;
  };
  progress.shouldStop = [&stop] { return stop.load(); };
  const THttpOutcome outcome = client.Get(server.Url(QStringLiteral("slow")), body, progress);
  EXPECT_EQ(outcome.failure, THttpFailure::Stopped) << "a stop, not a broken connection";
  EXPECT_EQ(body.Size(), 3000);
}

TEST_F(HttpClient, BodyLongerThanTheLimitFailsKeepingExactlyTheLimit) {
  // The Content-Length of 100000 already exceeds the limit, yet the first 65536 bytes must still
  // be stored before the request fails. The empty progress has no callbacks to call.
  const THttpOutcome outcome = client.Get(server.Url(QStringLiteral("file")), body, {}, 65536);
  EXPECT_EQ(outcome.failure, THttpFailure::TooLong);
  EXPECT_EQ(body.Bytes(), QByteArray(65536, 'f'));
}

TEST_F(HttpClient, RedirectsAreFollowedToHttpAndHttpsAtMostFiveTimes) {
  THttpTestServer other;
  std::atomic<int> otherAsked{0};
  other.Routes().Get("/file", [&otherAsked](const httplib::Request&, httplib::Response& res) {
    ++otherAsked;
    res.set_content("moved here", "application/octet-stream");
  });
  const std::string otherFile = other.Url(QStringLiteral("file")).toStdString();
  server.Routes().Get("/to-other", [otherFile](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(otherFile, 301);
  });
  // /hop/N redirects N times before it reaches the file.
  server.Routes().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    // hop/4 leads to hop/3, hop/2, hop/1, hop/0 and then /file: five redirects, the most that are
    // followed. hop/5 needs a sixth and fails without the file.
    const int left = std::stoi(req.matches[1]);
    res.set_redirect(left == 0 ? "/file" : "/hop/" + std::to_string(left - 1), 302);
  });
  server.Routes().Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 301); });
  server.Routes().Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("ftp://127.0.0.1/file", 301);
  });
  // Gone before the server it keeps a connection to.
  THttpClient follower;
  const struct {
    const char* what;
    QString path;
    THttpFailure failure;
    QByteArray body;
  } cases[] = {
      {"301 to another port", QStringLiteral("to-other"), THttpFailure::None, "moved here"},
      {"five redirects", QStringLiteral("hop/4"), THttpFailure::None, QByteArray(100000, 'f')},
      {"six redirects", QStringLiteral("hop/5"), THttpFailure::RedirectLoop, {}},
      {"a loop", QStringLiteral("loop"), THttpFailure::RedirectLoop, {}},
      {"to a scheme other than http and https", QStringLiteral("to-ftp"), THttpFailure::ForeignRedirect, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream out;
    const THttpOutcome outcome = follower.Get(server.Url(c.path), out);
    EXPECT_EQ(outcome.failure, c.failure) << outcome.message.toStdString();
    EXPECT_EQ(out.Bytes(), c.body) << "a redirect's own body is never stored";
  }
  EXPECT_EQ(otherAsked, 1);
}

// The Windows tests have no HTTPS server of their own.
#if MIRVANE_TEST_TLS
TEST(HttpsClient, TrustsItsAuthoritiesAndNeverLeavesHttpsForHttp) {
  TTestAuthority authority;
  THttpTestServer secure(authority);
  THttpTestServer plain;
  std::atomic<int> plainAsked{0};
  const auto serveFile = [](httplib::Server& server, std::atomic<int>* asked) {
    server.Get("/file", [asked](const httplib::Request&, httplib::Response& res) {
      if (asked) ++*asked;
      res.set_content("the file", "application/octet-stream");
    });
  };
  serveFile(secure.Routes(), nullptr);
  serveFile(plain.Routes(), &plainAsked);
  const std::string plainFile = plain.Url(QStringLiteral("file")).toStdString();
  const std::string secureFile = secure.Url(QStringLiteral("file")).toStdString();
  secure.Routes().Get("/down", [plainFile](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plainFile, 301);
  });
  plain.Routes().Get("/up", [secureFile](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(secureFile, 301);
  });

  // Never given the test authority, so it must refuse the certificate that the next client
  // accepts.
  THttpClient stranger;
  TMemoryStream refused;
  EXPECT_EQ(stranger.Get(secure.Url(QStringLiteral("file")), refused).failure, THttpFailure::CertificateUntrusted)
      << "an authority the system does not know";

  THttpClient client;
  client.TrustAuthorities(authority.CertificateFile());
  const struct {
    const char* what;
    QString url;
    THttpFailure failure;
    QByteArray body;
  } cases[] = {
      {"https", secure.Url(QStringLiteral("file")), THttpFailure::None, "the file"},
      {"http moved to https", plain.Url(QStringLiteral("up")), THttpFailure::None, "the file"},
      {"https moved to http", secure.Url(QStringLiteral("down")), THttpFailure::InsecureRedirect, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStream out;
    EXPECT_EQ(client.Get(c.url, out).failure, c.failure);
    EXPECT_EQ(out.Bytes(), c.body);
  }
  // The counter sits in the plain server's /file alone. The request for /up is also plain http but
  // is allowed, since it comes before https, and does not count.
  EXPECT_EQ(plainAsked, 0) << "nothing is asked over plain http after https";
}
#endif

TEST_F(HttpClient, OneConnectionServesFileAfterFile) {
  std::mutex lock;
  std::set<int> ports;  // the client's end of each connection a request came on
  // The five paths make six requests, as /moved leads on to /file. A server limit below six would
  // close the connection from its side, and the test would see a second port.
  server.Routes().set_keep_alive_max_count(100);
  // Noted before the answer goes out, so all are noted once the last answer
  // is in.
  server.Routes().set_pre_routing_handler([&](const httplib::Request& req, httplib::Response&) {
    std::lock_guard<std::mutex> guard(lock);
    ports.insert(req.remote_port);
    // Unhandled passes the request on to its ordinary route; this handler just takes note.
    return httplib::Server::HandlerResponse::Unhandled;
  });
  for (const char* path : {"file", "absent", "moved", "headers", "file"}) {
    TMemoryStream out;
    client.Get(server.Url(QString::fromLatin1(path)), out);
  }
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(ports.size(), 1u) << "an error answer and a redirect keep the connection too";
}

TEST_F(HttpClient, ThreadsFetchingAtOnceEachGetTheirWholeBody) {
  std::atomic<int> whole{0};
  // Both threads use the same client. A fetch that fails or brings wrong bytes is left out of the
  // count, so 2 threads of 5 fetches reach 10 only when all are whole.
  const auto fetchSome = [&] {
    for (int i = 0; i < 5; ++i) {
      TMemoryStream out;
      if (client.Get(server.Url(QStringLiteral("file")), out).Ok() && out.Bytes() == QByteArray(100000, 'f')) ++whole;
    }
  };
  std::thread first(fetchSome);
  std::thread second(fetchSome);
  first.join();
  second.join();
  EXPECT_EQ(whole, 10);
}

// A body that broke off after its first 60,000 bytes goes on from there when
// the server gives ranges, and comes whole again when it does not.
TEST(HttpClientResume, ARangeContinuesTheBodyOrItStartsOver) {
  QByteArray content(150000, '\0');
  // The pattern repeats after 251 bytes, and 60000 is no multiple of that: byte 0 is 0 while byte
  // 60000 is 77. A body wrongly continued from its start therefore shows in the comparison.
  for (qsizetype i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 % 251);
  const struct {
    const char* what;
    TRangeServer::TRanges ranges;
    bool startsOver;
    // One entry per request: the range asked for, a bar, then the entity tag sent with it. An
    // ignored range needs no second request, because that answer already carries the whole body; a
    // range from the wrong byte is useless, so the file is asked for again without one.
    std::vector<std::string> requests;
  } cases[] = {
      {"ranges honoured", TRangeServer::TRanges::Honoured, false, {"bytes=60000-|\"v1\""}},
      {"ranges ignored", TRangeServer::TRanges::Ignored, true, {"bytes=60000-|\"v1\""}},
      {"range from the wrong byte", TRangeServer::TRanges::Misplaced, true, {"bytes=60000-|\"v1\"", "|"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TRangeServer server(content, c.ranges);
    THttpClient client;
    TMemoryStream kept;
    kept.WriteBuffer(content.constData(), 60000);
    int startedOver = 0;
    // The callback must empty the stream before the new body's first byte is written, or 150000
    // bytes would land behind the old 60000. Get receives the address of resume, so it has to live
    // until Get returns.
    THttpResume resume{60000, "\"v1\"", [&] {
                         ++startedOver;
                         kept.Clear();
                       }};
    int64_t lastBlock = 0;
    THttpProgress progress;
    // The total includes the kept bytes: after an honoured range the last value is 150000, not the
    // 90000 that were transferred.
    progress.block = [&lastBlock](int64_t received) { lastBlock = received; };
    const THttpOutcome outcome = client.Get(server.Url(QStringLiteral("f")), kept, progress, INT64_MAX, &resume);
    ASSERT_TRUE(outcome.Ok()) << outcome.message.toStdString();
    EXPECT_EQ(outcome.resumed, !c.startsOver);
    EXPECT_EQ(startedOver, c.startsOver ? 1 : 0);
    EXPECT_EQ(kept.Bytes(), content);
    EXPECT_EQ(lastBlock, content.size()) << "progress counts the whole body";
    EXPECT_EQ(server.Requests(), c.requests);
  }
}
