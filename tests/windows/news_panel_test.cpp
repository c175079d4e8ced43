#include "windows/main_window.h"

#include "gui_test_env.h"

#include <QWebEngineView>

namespace {

class NewsPanelTest : public GuiTest {
 protected:
  std::unique_ptr<TMirvaneLauncher> WindowWithNews(const QString& address) {
    WriteSettings(1, "NewsPageUrl=" + address.toUtf8() + "\r\n");
    auto window = std::make_unique<TMirvaneLauncher>();
    EXPECT_TRUE(window->FormCreate());
    return window;
  }
};

TEST_F(NewsPanelTest, OnlyWebPagesAreShown) {
  WriteFile(QStringLiteral("local.html"), "<html><body>local</body></html>");
  const auto window = WindowWithNews(QStringLiteral("file://") + PathOf(QStringLiteral("local.html")));
  EXPECT_TRUE(window->Web->url().isEmpty()) << "a local file is never loaded";
  QTest::qWait(200);  // a load, had one started, would report meanwhile
  EXPECT_TRUE(window->Panel1->isHidden());
}

}  // namespace
