// What the player reads about the kinds of failure a loopback server cannot
// bring about, or that the download tests do not show (their test shows the
// others as the player sees them): each names what happened, in Russian, and
// what to do, and never repeats the library's English.
#include "net/http_failure_text.h"

#include <gtest/gtest.h>

TEST(HttpFailureText, NamesWhatHappenedAndWhatToDo) {
  const struct {
    THttpFailure failure;
    int status;
    const char* statusText;
    QString text;
  } cases[] = {
      {THttpFailure::HttpStatus, 403, "403 Forbidden",
       QStringLiteral("Сервер ответил: 403 Forbidden. Сообщите об этом администрации проекта.")},
      {THttpFailure::HostNotFound, 0, "",
       QStringLiteral("Имя сервера updates.example.org не найдено. Проверьте подключение к интернету и адрес сервера "
                      "в launcher.ini.")},
      {THttpFailure::ProxyNotFound, 0, "",
       QStringLiteral("Имя прокси-сервера не найдено. Проверьте подключение к интернету и прокси-сервер в переменных "
                      "окружения http_proxy и https_proxy.")},
      {THttpFailure::ConnectTimeout, 0, "",
       QStringLiteral("Сервер updates.example.org не ответил на попытку соединения: время ожидания истекло. "
                      "Проверьте подключение к интернету или выберите другой сервер обновлений.")},
      {THttpFailure::ForeignRedirect, 301, "301 Moved Permanently",
       QStringLiteral("Сервер updates.example.org перенаправляет запрос на адрес, который не начинается с http:// или "
                      "https://. Сообщите об этом администрации проекта.")},
      {THttpFailure::TooLong, 200, "200 OK",
       QStringLiteral("Сервер updates.example.org прислал больше данных, чем ожидалось: это не тот ответ, которого "
                      "ждёт лаунчер, и он не сохранён. Сообщите об этом администрации проекта.")},
      {THttpFailure::WriteFailed, 200, "200 OK",
       QStringLiteral("Полученные данные не удалось записать на диск. Проверьте, есть ли место на диске и можно ли "
                      "писать в папку игры.")},
      {THttpFailure::Other, 0, "",
       QStringLiteral("Ошибка сети при обращении к серверу updates.example.org (подробности в launcher.log). "
                      "Повторите попытку позже.")},
  };
  for (const auto& c : cases) {
    THttpOutcome outcome;
    outcome.failure = c.failure;
    outcome.status = c.status;
    outcome.statusText = QString::fromLatin1(c.statusText);
    outcome.server = QStringLiteral("updates.example.org");
    outcome.message = QStringLiteral("the library's own words");
    EXPECT_EQ(HttpFailureText(outcome), c.text) << static_cast<int>(c.failure);
    const QString detail = c.status > 0 ? QStringLiteral("the library's own words (HTTP %1)").arg(c.status)
                                        : QStringLiteral("the library's own words");
    EXPECT_EQ(HttpFailureDetail(outcome), detail);
  }
  EXPECT_EQ(HttpFailureText(THttpOutcome{}), QString()) << "no failure, nothing to tell";
}

// A full disk says how much to free, in whole MiB rounded up, never "0 МБ":
// the player must free at least what the file still needs.
TEST(HttpFailureText, AFullDiskSaysWhatToFree) {
  constexpr int64_t kMiB = 1024 * 1024;
  const struct {
    int64_t needed;
    const char* megabytes;
  } cases[] = {{0, "1"}, {1, "1"}, {kMiB, "1"}, {kMiB + 1, "2"}, {int64_t{3} * 1024 * kMiB, "3072"}};
  for (const auto& c : cases) {
    THttpOutcome outcome;
    outcome.failure = THttpFailure::WriteFailed;
    outcome.diskFull = true;
    outcome.expected = c.needed;
    EXPECT_EQ(HttpFailureText(outcome),
              QStringLiteral("Не хватает места на диске с папкой игры: освободите не меньше %1 МБ и повторите "
                             "попытку.")
                  .arg(QLatin1String(c.megabytes)))
        << c.needed;
  }
}
