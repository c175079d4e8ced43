#include "windows/main_window.h"
#include "windows/news_panel.h"
#include "windows/text_news_view.h"

#include "common/no_pauses.h"
#include "common/test_servers.h"
#include "gui_test_env.h"
#include "pck/pck_backup.h"
#include "platform/codepage.h"
#include "settings/shell_values.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QTextDocument>
#include <QSignalSpy>

#if MIRVANE_EMBEDDED_BROWSER
#include "windows/news_page.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineView>
#endif

#include <httplib.h>

namespace {

// Generous: a page on loopback loads and paints within a second or two.
constexpr int PageDeadlineMs = 60000;

// The middle of the news area of the launcher window.
const QPoint NewsAreaMiddle(500, 240);

const char* const Utf8Html = "text/html; charset=utf-8";

class NewsPanelTest : public GuiTest {
 protected:
  // The launcher window on screen with `address` as its news page; its client
  // is there (one archive, empty), so its update run asks nothing of a first
  // installation while the page loads.
  std::unique_ptr<TMirvaneLauncher> WindowWithNews(const QString& address) {
    EXPECT_TRUE(CreateEmptyPckFile(session.launcherDir + ClientFolder + QStringLiteral("configs.pck")));
    WriteSettings(1, "NewsPageUrl=" + address.toUtf8() + "\r\n");
    auto window = std::make_unique<TMirvaneLauncher>(context);
    EXPECT_TRUE(window->FormCreate());
    window->show();
    return window;
  }

  // Serves `html` at `path` with the HTTP `status`.
  void Serve(const std::string& path, const std::string& html, int status = 200) {
    site_.Routes().Get(path, [html, status](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(html, Utf8Html);
    });
  }

  // Whether a click in the middle of the news area reaches the page rather
  // than the window's artwork.
  static bool PageUnderNewsArea(const TMirvaneLauncher& window) {
    const QWidget* hit = window.childAt(NewsAreaMiddle);
    return hit != nullptr && window.Panel1->isAncestorOf(hit);
  }

  static bool WaitForLoadEnd(QSignalSpy& finished) {
    return QTest::qWaitFor([&] { return finished.count() > 0; }, PageDeadlineMs);
  }

  THttpTestServer site_;
};

// The embedded browser, where this build has it (not on Windows).
#if MIRVANE_EMBEDDED_BROWSER
TEST_F(NewsPanelTest, TheNewsShowAsSoonAsThePagePaintsNotWhenItsLastPictureArrives) {
  TRawServer pictures(TRawServer::TBehaviour::NeverAnswer);
  Serve("/launcher.php",
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
        "<h1>Новости</h1><img src=\"" +
            pictures.Url(QStringLiteral("slow.png")).toStdString() + "\" width=\"50\" height=\"50\"></body></html>");
  const auto window = WindowWithNews(site_.Url(QStringLiteral("launcher.php")));
  QSignalSpy finished(window->Web->page(), &QWebEnginePage::loadFinished);
  EXPECT_FALSE(PageUnderNewsArea(*window)) << "the artwork shows until the page paints";

  ASSERT_TRUE(QTest::qWaitFor([&] { return window->Panel1->IsShown(); }, PageDeadlineMs));
  EXPECT_EQ(finished.count(), 0) << "the picture is still on its way";
  EXPECT_TRUE(PageUnderNewsArea(*window));
}

TEST_F(NewsPanelTest, AFailedLoadLeavesTheArtwork) {
  Serve("/missing.php", "<!DOCTYPE html><html><body><h1>Not Found</h1></body></html>", 404);
  const struct {
    const char* name;
    QString address;
    bool paintsItsDocument;  // the server's own page for the error is painted
                             // after the failure
  } cases[] = {
      {"page not found", site_.Url(QStringLiteral("missing.php")), true},
      {"connection refused", QStringLiteral("http://127.0.0.1:%1/launcher.php").arg(ClosedLoopbackPort()), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto window = WindowWithNews(c.address);
    QSignalSpy finished(window->Web->page(), &QWebEnginePage::loadFinished);
    ASSERT_TRUE(WaitForLoadEnd(finished));
    EXPECT_FALSE(finished.at(0).at(0).toBool());
    if (c.paintsItsDocument) {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !window->Web->page()->contentsSize().isEmpty(); }, PageDeadlineMs));
    }
    EXPECT_FALSE(window->Panel1->IsShown());
    EXPECT_FALSE(PageUnderNewsArea(*window));
  }
}

TEST_F(NewsPanelTest, OnlyWebPagesAreShown) {
  WriteFile(QStringLiteral("local.html"), "<html><body>local</body></html>");
  const QString address = QStringLiteral("file://") + PathOf(QStringLiteral("local.html"));
  const auto window = WindowWithNews(address);
  EXPECT_TRUE(window->Web->url().isEmpty()) << "a local file is never loaded";
  // Nor does the page open one, whoever asks it to.
  QSignalSpy finished(window->Web->page(), &QWebEnginePage::loadFinished);
  window->Web->load(QUrl(address));
  ASSERT_TRUE(WaitForLoadEnd(finished));
  EXPECT_FALSE(finished.at(0).at(0).toBool());
  EXPECT_FALSE(window->Panel1->IsShown());
}

// A request for a new window, as the browser makes one.
class TNewWindowRequest : public QWebEngineNewWindowRequest {
 public:
  TNewWindowRequest(const QUrl& address, bool byThePlayer)
      : QWebEngineNewWindowRequest(InNewTab, QRect(), address, byThePlayer, nullptr) {}
};

TEST(NewsPageTest, NewWindowsOpenInThePlayersBrowserForWebPagesOnly) {
  TNewsPage page(nullptr);
  QSignalSpy opened(&page, &TNewsPage::OpenInBrowser);
  const struct {
    const char* address;
    bool byThePlayer;  // a click, as opposed to a script on its own
    bool opened;
  } cases[] = {{"https://127.0.0.1/news/1", true, true},
               {"HTTP://127.0.0.1:8080/forum?topic=2", true, true},
               {"https://127.0.0.1/advert", false, false},
               {"file:///etc/passwd", true, false},
               {"javascript:alert(1)", true, false},
               {"mailto:support@127.0.0.1", true, false},
               {"ftp://127.0.0.1/client.zip", true, false},
               {"data:text/html,<b>x</b>", true, false},
               {"about:blank", true, false},
               {"", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    opened.clear();
    const QUrl address(QString::fromUtf8(c.address));
    TNewWindowRequest request(address, c.byThePlayer);
    emit page.newWindowRequested(request);
    ASSERT_EQ(opened.count(), c.opened ? 1 : 0);
    if (c.opened) {
      EXPECT_EQ(opened.at(0).at(0).toUrl(), address);
    }
  }
}

TEST_F(NewsPanelTest, AClickOnALinkToANewWindowReachesThePlayersBrowser) {
  // The whole page is the link; a script also tries to open a window by itself.
  Serve("/launcher.php",
        "<!DOCTYPE html><html><body>"
        "<a href=\"http://127.0.0.1:9/news/1\" target=\"_blank\" "
        "style=\"position:fixed;left:0;top:0;right:0;bottom:0;background:#"
        "333\">News</a>"
        "<script>window.open('http://127.0.0.1:9/advert');</script></body></"
        "html>");
  QWebEngineView view;
  auto* page = new TNewsPage(&view);
  view.setPage(page);
  view.resize(393, 177);
  view.show();
  QSignalSpy opened(page, &TNewsPage::OpenInBrowser);
  QSignalSpy finished(page, &QWebEnginePage::loadFinished);
  view.load(QUrl(site_.Url(QStringLiteral("launcher.php"))));
  ASSERT_TRUE(WaitForLoadEnd(finished));
  ASSERT_TRUE(finished.at(0).at(0).toBool());
  // A click lands once the page can be hit; until then it is clicked again.
  QDeadlineTimer deadline(PageDeadlineMs);
  while (opened.isEmpty() && !deadline.hasExpired()) {
    if (QWidget* surface = view.focusProxy()) QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
    (void)QTest::qWaitFor([&] { return !opened.isEmpty(); }, 1000);
  }
  ASSERT_FALSE(opened.isEmpty());
  for (const QList<QVariant>& address : opened)
    EXPECT_EQ(address.at(0).toUrl(), QUrl(QStringLiteral("http://127.0.0.1:9/news/1")));
}
#endif

// Where the embedded browser cannot run, the page shows as rich text: its
// own charset honoured, its pictures fetched from the web, nothing local read.
TEST_F(NewsPanelTest, WithoutTheBrowserThePageShowsAsRichText) {
  QImage dot(4, 4, QImage::Format_RGB32);
  dot.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  dot.save(&buffer, "PNG");
  site_.Routes().Get("/dot.png", [png](const httplib::Request&, httplib::Response& res) {
    res.set_content(png.toStdString(), "image/png");
  });
  const QByteArray page = WideToCodePage(QStringLiteral(
      "<html><head><meta charset=\"windows-1251\"></head><body><h1>Новости недели</h1>"
      "<img src=\"dot.png\"><img src=\"file:///etc/hostname\"><a href=\"forum\">Форум</a></body></html>"),
      CP_CYRILLIC);
  site_.Routes().Get("/news", [page](const httplib::Request&, httplib::Response& res) {
    res.set_content(page.toStdString(), "text/html");
  });
  QWidget window;
  TNewsPanel panel(QRect(0, 0, 393, 177), &window, false);
  ASSERT_EQ(panel.Web, nullptr);
  ASSERT_NE(panel.Text, nullptr);
  panel.Load(QUrl(site_.Url(QStringLiteral("news"))));
  ASSERT_TRUE(QTest::qWaitFor([&panel] { return panel.IsShown(); }, PageDeadlineMs));
  EXPECT_TRUE(panel.Text->toPlainText().contains(QStringLiteral("Новости недели")))
      << panel.Text->toPlainText().toStdString();
  const QUrl picture = QUrl(site_.Url(QStringLiteral("dot.png")));
  const auto resource = [&panel](const QUrl& address) {
    return panel.Text->document()->resource(QTextDocument::ImageResource, address);
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return resource(picture).value<QImage>().size() == QSize(4, 4); },
                              PageDeadlineMs))
      << "the picture did not arrive";
  const QVariant local = resource(QUrl(QStringLiteral("file:///etc/hostname")));
  EXPECT_TRUE(local.value<QImage>().isNull() && local.toByteArray().isEmpty()) << "a local file was read";

  TNewsPanel nowhere(QRect(0, 0, 393, 177), &window, false);
  QSignalSpy loaded(nowhere.Text, &TTextNewsView::Loaded);
  nowhere.Load(QUrl(QStringLiteral("file:///etc/hostname")));
  ASSERT_EQ(loaded.count(), 1);
  EXPECT_FALSE(loaded[0][0].toBool());
  EXPECT_FALSE(nowhere.IsShown());
}

}  // namespace
