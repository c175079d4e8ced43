/*
 * Starts the game client or opens an address through the platform's shell, and tells the player
 * when the client could not be started. RunClient checks that the program exists, starts it, and
 * closes the launcher only after success; StartGame calls it with fixed arguments. The helpers
 * build the texts for its two failures, a missing file and a refused start.
 */
#include "operations/game_launch.h"

#include "frontend/dialogs.h"
#include "net/operation_context.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "settings/shell_values.h"

namespace {

// What a player on a system without Windows can do when the game did not start.
QString RunnerAdvice(const TLauncherOptions& options) {
  // The brackets show the current WineCommand, so the player sees which value was in force when
  // the start failed.
  return QStringLiteral(
             "\r\nДля запуска игры нужен Wine. Установите его или укажите "
             "программу запуска в "
             "launcher.ini: раздел [Options], ключ WineCommand (сейчас: ") +
         options.WineCommand + QStringLiteral(").");
}

QString MissingClientMessage(const QString& fileName, const QString& program) {
  return fileName + QStringLiteral(" не найден") + QStringLiteral("!") +
         QStringLiteral("\r\nЛаунчер искал его здесь: ") + platform::NativePath(program) +
         QStringLiteral("\r\nЛаунчер должен лежать в папке игры, рядом с папкой element.");
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The keys have gaps, so a lookup must cope with a code that has no text.
const QMap<int, QString>& ShellErrorTexts() {
  static const QMap<int, QString> texts = {
      {0, QStringLiteral("Операционной системе не хватает памяти или ресурсов.")},
      {2, QStringLiteral("Указаный файл не найден. (SE_ERR_FNF)")},
      {3, QStringLiteral("Указаный путь не найден. (SE_ERR_PNF)")},
      {5, QStringLiteral("Операционная система отказывает в доступе к "
                         "указаному файлу. (SE_ERR_ACCESSDENIED)")},
      {8, QStringLiteral("Не достаточно памяти для завершения операции. (SE_ERR_OOM)")},
      {11, QStringLiteral(".EXE файл не рабочий (не Win32 .EXE или ошибка в "
                          ".EXE образе). (ERROR_BAD_FORMAT)")},
      {26, QStringLiteral("Нарушение совместного доступа. (SE_ERR_SHARE)")},
      {27, QStringLiteral("Имя ассоциированного файла не полное или не "
                          "правильное. (SE_ERR_ASSOCINCOMPLETE)")},
      {28, QStringLiteral("Транзакция динамического обмена данными не может "
                          "быть завершена потому что истекло время "
                          "ожидания ответа. (SE_ERR_DDETIMEOUT)")},
      {29, QStringLiteral("Транзакция динамического обмена данными "
                          "провалилась. (SE_ERR_DDEFAIL)")},
      {30, QStringLiteral("Транзакция динамического обмена данными (DDE transaction) не "
                          "может быть завершена потому "
                          "что выпоняются другие DDE транзакции. (SE_ERR_DDEBUSY)")},
      {31, QStringLiteral("Нет приложений ассоциированных с данным расширением "
                          "файла. (SE_ERR_NOASSOC)")},
      {32, QStringLiteral("Указаная DLL библиотека не найдена. (SE_ERR_DLLNOTFOUND)")},
  };
  return texts;
}

// A code without an entry, such as 1, gets an empty text from value(): the message then ends after
// the number and the line break.
QString LaunchErrorMessage(int code) {
  return QStringLiteral("Ошибка запуска клиента игры: ") + QString::number(code) + QStringLiteral("\n\r") +
         ShellErrorTexts().value(code);
}

bool RunClient(const TLauncherSession& session, TOperationControl& control, const QString& fileName,
               const QString& params, bool closeAfterwards) {
  const QString clientDir = session.launcherDir + ClientFolder;
  // Joined without adding a separator: launcherDir and ClientFolder must each bring their own, or
  // the program is looked for under a wrong path.
  const QString program = clientDir + fileName;
  if (!platform::FileExists(program)) {
    ShowMessage(MissingClientMessage(fileName, program));
    return false;
  }
  const int result = platform::ShellOpen(program, params, clientDir, session.options.WineCommand);
  // Results up to and including LastShellError are error codes; anything above it means the
  // program started.
  if (result <= platform::LastShellError) {
    // The advice about Wine is added only when this program starts through a runner; otherwise the
    // text for the code stands alone.
    ShowMessage(LaunchErrorMessage(result) +
                (platform::StartsThroughRunner(program) ? RunnerAdvice(session.options) : QString()));
    return false;
  }
  // Only a game that started takes the launcher's place; otherwise the player
  // stays with the launcher and the message.
  if (closeAfterwards) CloseLauncher(control);
  return true;
}

bool StartGame(const TOperationContext& context) {
  return RunClient(context.session, context.control, QStringLiteral("elementclient.exe"),
                   QStringLiteral("startbypatcher game:cpw"), true);
}

bool OpenUrl(const QString& target) { return platform::ShellOpenDefault(target); }
