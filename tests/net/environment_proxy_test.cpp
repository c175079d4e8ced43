// The proxy the environment names, and how failures through it are told: the
// player must learn that a proxy of their own is in the way, not be sent to
// the update server's operator.
#include "net/environment_proxy.h"

#include "common/operation_test.h"
#include "common/test_servers.h"
#include "net/download_calls.h"
#include "net/http_failure_text.h"

#include <QUrl>

#include <initializer_list>
#include <utility>

namespace {

// Checks which proxy is chosen for an address from the process's environment, and how the failure
// texts and the player's question name it. The variables belong to the whole process, so a guard
// object clears the eight listed here, sets those of the case and puts the earlier values back in
// its destructor. The tests climb from the choice alone, through the text made from a filled-in
// outcome, to a download that ends in a question. A variable that the choice reads but this list
// lacks would leak in from the machine running the tests.
constexpr const char* kProxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                           "ALL_PROXY",  "no_proxy",    "NO_PROXY",    "HTTP_PROXY"};

// Sets the proxy variables of one case; the test program's own come back after.
class TProxyEnvironment {
 public:
  explicit TProxyEnvironment(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const char* name : kProxyVariables) {
      // Saved before it is unset, or the value would be lost. On Windows http_proxy and HTTP_PROXY
      // are one variable: it is saved under the first spelling and is already gone when the second
      // comes up.
      if (qEnvironmentVariableIsSet(name)) saved_.append({name, qgetenv(name)});
      qunsetenv(name);
    }
    for (const auto& [name, value] : values) qputenv(name, value);
  }
  ~TProxyEnvironment() {
    // Cleared before restoring, so a variable that the case set and the program did not have does
    // not outlive the case.
    for (const char* name : kProxyVariables) qunsetenv(name);
    for (const auto& [name, value] : saved_) qputenv(name, value);
  }

 private:
  QList<std::pair<const char*, QByteArray>> saved_;
};

TEST(EnvironmentProxy, IsChosenByTheAddressesSchemeAndBypassedByNoProxy) {
  // "ample" ends updates.example too, but not after a dot, so it must not count as a parent domain
  // the way ".example" does.
  const struct {
    const char* what;
    std::initializer_list<std::pair<const char*, const char*>> environment;
    const char* address;
    const char* proxy;
  } cases[] = {
      {"none set", {}, "http://updates.example/", ""},
      {"http", {{"http_proxy", "http://p:3128"}}, "http://updates.example/", "http://p:3128"},
#ifndef _WIN32  // Windows' environment ignores the case of its names
      {"upper-case HTTP_PROXY is not taken", {{"HTTP_PROXY", "http://p:3128"}}, "http://updates.example/", ""},
#endif
      {"http_proxy is not for https", {{"http_proxy", "http://p:3128"}}, "https://updates.example/", ""},
      {"https, upper case", {{"HTTPS_PROXY", "http://s:3128"}}, "https://updates.example/", "http://s:3128"},
      {"all_proxy for both", {{"all_proxy", "socks5://a:1080"}}, "https://updates.example/", "socks5://a:1080"},
      {"the scheme's own first", {{"all_proxy", "http://a:1"}, {"http_proxy", "http://p:2"}}, "http://u.example/",
       "http://p:2"},
      {"no_proxy names the host", {{"http_proxy", "http://p:3128"}, {"no_proxy", "localhost, updates.example"}},
       "http://updates.example/", ""},
      {"no_proxy names a parent domain", {{"http_proxy", "http://p:3128"}, {"NO_PROXY", ".example"}},
       "http://updates.example/", ""},
      {"a longer name is no parent", {{"http_proxy", "http://p:3128"}, {"no_proxy", "ample"}},
       "http://updates.example/", "http://p:3128"},
      {"no_proxy=*", {{"all_proxy", "http://a:1"}, {"no_proxy", "*"}}, "http://updates.example/", ""},
      {"a password is never shown", {{"http_proxy", "http://user:secret@p:3128"}}, "http://u.example/",
       "http://p:3128"},
      {"nor without a scheme", {{"http_proxy", "user:secret@p:3128"}}, "http://u.example/", "p:3128"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built inside the loop, so it is destroyed between cases and no case sees the variables of
    // the one before.
    const TProxyEnvironment environment(c.environment);
    EXPECT_EQ(EnvironmentProxyFor(QUrl(QString::fromLatin1(c.address))).toStdString(), c.proxy);
  }
}

TEST(EnvironmentProxy, FailuresThroughAProxySayWhichProxy) {
  const QString variables = QStringLiteral("переменные окружения http_proxy, https_proxy и all_proxy");
  THttpOutcome refused;
  refused.failure = THttpFailure::NoConnection;
  refused.server = QStringLiteral("updates.example");
  refused.proxy = QStringLiteral("http://p:3128");
  EXPECT_EQ(HttpFailureText(refused),
            QStringLiteral("Нет соединения с прокси-сервером http://p:3128 (%1): он не принимает соединения или "
                           "недоступен. Проверьте прокси-сервер или уберите его из этих переменных.")
                .arg(variables));
  // An HTTP status may come from the server or from the proxy on the way, so the text gives the
  // answer first and adds the proxy as a possible cause.
  THttpOutcome forbidden = refused;
  forbidden.failure = THttpFailure::HttpStatus;
  forbidden.status = 403;
  forbidden.statusText = QStringLiteral("403 Forbidden");
  EXPECT_EQ(HttpFailureText(forbidden),
            QStringLiteral("Сервер ответил: 403 Forbidden. Сообщите об этом администрации проекта. Запрос шёл через "
                           "прокси-сервер http://p:3128 (%1): причина может быть и в нём.")
                .arg(variables));
  // With no proxy in the outcome the same failure loses its last sentence; the rest stays word for
  // word.
  forbidden.proxy.clear();
  EXPECT_EQ(HttpFailureText(forbidden), QStringLiteral("Сервер ответил: 403 Forbidden. Сообщите об этом "
                                                       "администрации проекта."));
}

using ProxyDownloadTest = OperationTest;

// A proxy that nobody runs, named by the environment: the download names it.
TEST_F(ProxyDownloadTest, AProxyThatDoesNotAnswerIsNamed) {
  const QString proxy = QStringLiteral("http://127.0.0.1:%1").arg(ClosedLoopbackPort());
  const TProxyEnvironment environment({{"http_proxy", proxy.toLatin1().constData()}});
  ui.ScriptAnswer(false);
  EXPECT_FALSE(DownloadFile(context, false, QStringLiteral("http://127.0.0.1:9/version.ini"),
                            session.launcherDir + QStringLiteral("v.ini"), false, MaxServerFileBytes));
  ASSERT_EQ(ui.questions.size(), 1);
  EXPECT_TRUE(ui.questions[0].text.contains(QStringLiteral("Нет соединения с прокси-сервером ") + proxy))
      << ui.questions[0].text.toStdString();
}

}  // namespace
