#include "net/http_failure_text.h"

#include <algorithm>

namespace {

// A whole sentence with a capital letter. Where it ends a sentence already begun, its first letter
// is lowered: "Сообщите" becomes "сообщите".
const QString kTellTheProject = QStringLiteral("Сообщите об этом администрации проекта.");

// The advice depends on the status: 404 and 410 suggest another server, 500 and above waiting or
// another server. The rest, such as 403 or a redirect left unfollowed, go to the project alone.
QString AnswerText(const THttpOutcome& outcome) {
  const QString answer = QStringLiteral("Сервер ответил: %1. ").arg(outcome.statusText);
  if (outcome.status == 404 || outcome.status == 410)
    return answer + QStringLiteral("Этого файла нет на сервере обновлений: выберите другой сервер обновлений или ") +
           kTellTheProject.left(1).toLower() + kTellTheProject.mid(1);
  if (outcome.status >= 500)
    return answer + QStringLiteral("Сервер временно не может ответить: попробуйте позже или выберите другой "
                                   "сервер обновлений.");
  return answer + kTellTheProject;
}

// Fills %2 in the proxy texts. The advice in ProxyConnectionText says "из этих переменных" and so
// relies on the variables being named just before it.
const QString kProxyVariables = QStringLiteral("переменные окружения http_proxy, https_proxy и all_proxy");

// With a proxy from the environment the launcher connects to the proxy alone:
// a connection that fails is the proxy's. Empty when the failure is not about
// a connection or no proxy was used.
QString ProxyConnectionText(const THttpOutcome& outcome) {
  if (outcome.proxy.isEmpty()) return QString();
  // The leading space parts this from the sentence it is appended to.
  const QString advice = QStringLiteral(" Проверьте прокси-сервер или уберите его из этих переменных.");
  if (outcome.failure == THttpFailure::NoConnection)
    return QStringLiteral("Нет соединения с прокси-сервером %1 (%2): он не принимает соединения или недоступен.")
               .arg(outcome.proxy, kProxyVariables) +
           advice;
  if (outcome.failure == THttpFailure::ConnectTimeout)
    return QStringLiteral("Прокси-сервер %1 (%2) не ответил на попытку соединения: время ожидания истекло.")
               .arg(outcome.proxy, kProxyVariables) +
           advice;
  // Empty sends HttpFailureText on to ServerFailureText, even when a proxy was used.
  return QString();
}

// Through a proxy an error answer or a broken connection may be the proxy's
// own doing: the player is told which proxy the request went through.
QString ProxyHint(const THttpOutcome& outcome) {
  if (outcome.proxy.isEmpty()) return QString();
  // Begins with a space because it follows a finished sentence.
  return QStringLiteral(" Запрос шёл через прокси-сервер %1 (%2): причина может быть и в нём.")
      .arg(outcome.proxy, kProxyVariables);
}

// The failure told as the update server's.
QString ServerFailureText(const THttpOutcome& outcome) {
  const QString& server = outcome.server;
  switch (outcome.failure) {
    case THttpFailure::None:
      return {};
    case THttpFailure::HttpStatus:
      return AnswerText(outcome);
    case THttpFailure::NoConnection:
      return QStringLiteral("Нет соединения с сервером %1: он не принимает соединения или недоступен. Проверьте "
                            "подключение к интернету; если оно в порядке, попробуйте позже или выберите другой "
                            "сервер обновлений.")
          .arg(server);
    case THttpFailure::HostNotFound:
      return QStringLiteral("Имя сервера %1 не найдено. Проверьте подключение к интернету и адрес сервера в "
                            "launcher.ini.")
          .arg(server);
    case THttpFailure::ProxyNotFound:
      return QStringLiteral("Имя прокси-сервера не найдено. Проверьте подключение к интернету и прокси-сервер в "
                            "переменных окружения http_proxy и https_proxy.");
    case THttpFailure::CertificateUntrusted:
      return QStringLiteral("Сертификат сервера %1 не заслуживает доверия: защищённое соединение не установлено. "
                            "Проверьте дату и время на компьютере; если они верны, ")
                 .arg(server) +
             kTellTheProject.left(1).toLower() + kTellTheProject.mid(1);
    case THttpFailure::ConnectionClosed:
      return QStringLiteral("Соединение с сервером %1 прервано до конца ответа. Проверьте подключение к интернету и "
                            "повторите попытку.")
          .arg(server);
    case THttpFailure::ConnectTimeout:
      return QStringLiteral("Сервер %1 не ответил на попытку соединения: время ожидания истекло. Проверьте "
                            "подключение к интернету или выберите другой сервер обновлений.")
          .arg(server);
    case THttpFailure::ReadTimeout:
      return QStringLiteral("Сервер %1 перестал отвечать: время ожидания данных истекло. Повторите попытку позже.")
          .arg(server);
    case THttpFailure::RedirectLoop:
      return QStringLiteral("Сервер %1 перенаправляет запрос больше %2 раз подряд. ").arg(server).arg(MaxRedirects) +
             kTellTheProject;
    case THttpFailure::InsecureRedirect:
      return QStringLiteral("Сервер %1 перенаправляет защищённый запрос (https) на незащищённый адрес (http), и "
                            "лаунчер по такому перенаправлению не переходит. ")
                 .arg(server) +
             kTellTheProject;
    case THttpFailure::ForeignRedirect:
      return QStringLiteral("Сервер %1 перенаправляет запрос на адрес, который не начинается с http:// или "
                            "https://. ")
                 .arg(server) +
             kTellTheProject;
    case THttpFailure::TooLong:
      return QStringLiteral("Сервер %1 прислал больше данных, чем ожидалось: это не тот ответ, которого ждёт "
                            "лаунчер, и он не сохранён. ")
                 .arg(server) +
             kTellTheProject;
    case THttpFailure::WriteFailed:
      if (outcome.diskFull) return DiskFullText(outcome.expected);
      return QStringLiteral("Полученные данные не удалось записать на диск. Проверьте, есть ли место на диске и "
                            "можно ли писать в папку игры.");
    case THttpFailure::Unusable:
      return QStringLiteral("Сервер %1 прислал не то, что было запрошено: данные не распаковываются. ").arg(server) +
             kTellTheProject;
    case THttpFailure::Stopped:
      return QStringLiteral("Загрузка остановлена.");
    case THttpFailure::Other:
      break;
  }
  return QStringLiteral("Ошибка сети при обращении к серверу %1 (подробности в launcher.log). Повторите попытку "
                        "позже.")
      .arg(server);
}

}  // namespace

QString DiskFullText(int64_t bytesNeeded) {
  constexpr int64_t kMiB = 1024 * 1024;
  const int64_t megabytes = std::max<int64_t>(1, (bytesNeeded + kMiB - 1) / kMiB);
  return QStringLiteral("Не хватает места на диске с папкой игры: освободите не меньше %1 МБ и повторите попытку.")
      .arg(megabytes);
}

QString HttpFailureText(const THttpOutcome& outcome) {
  const QString viaProxy = ProxyConnectionText(outcome);
  // Must come before the server's text, which would blame a server the launcher never reached.
  if (!viaProxy.isEmpty()) return viaProxy;
  const QString text = ServerFailureText(outcome);
  // Only failures that a proxy in between could have caused get the hint. ProxyNotFound already
  // speaks of the proxy, and None must stay empty.
  switch (outcome.failure) {
    case THttpFailure::HttpStatus:
    case THttpFailure::ConnectionClosed:
    case THttpFailure::ReadTimeout:
    case THttpFailure::Other:
      return text + ProxyHint(outcome);
    default:
      return text;
  }
}

QString HttpFailureDetail(const THttpOutcome& outcome) {
  // Status 0 means no answer came, so the message stands alone; with 404 it ends in "(HTTP 404)".
  return outcome.status > 0 ? QStringLiteral("%1 (HTTP %2)").arg(outcome.message).arg(outcome.status)
                            : outcome.message;
}
