#include "frontend/log_output.h"

#include "common/launcher_folder_test.h"
#include "frontend/dialogs.h"
#include "frontend/operation_control.h"
#include "frontend/uncaught_errors.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

using LogOutputTest = LauncherFolderTest;

// The last argument says whether a piece opens a line. "версия 12" is added with false, so it
// joins the line before it, and five pieces give four lines while each keeps its own colour.
TEST_F(LogOutputTest, PiecesKeepTheirColoursAndBuildLines) {
  AddLog(QStringLiteral("Добро пожаловать на проект Mirvane"), WelcomeColor, false);
  AddLog(QStringLiteral("Проверка обновлений..."), NoteColor, true);
  AddLog(QStringLiteral("версия 12"), NumberColor, false);
  AddLog(QStringLiteral("отменено"), ErrorColor, true);
  AddLog(QStringLiteral("Продолжаем проверку..."), TextColor, true);
  EXPECT_EQ(ui.LogLines(), (QStringList{QStringLiteral("Добро пожаловать на проект Mirvane"),
                                        QStringLiteral("Проверка обновлений...версия 12"), QStringLiteral("отменено"),
                                        QStringLiteral("Продолжаем проверку...")}));
  EXPECT_EQ(ui.logPieces[3].color, ErrorColor);
  EXPECT_EQ(ui.logPieces[4].color, TextColor);
}

// A transfer that is stopped says so on its step's line; the operation it
// ended does not say it a second time there, but does on a line of its own.
TEST_F(LogOutputTest, AStopIsToldOncePerLine) {
  AddLog(QStringLiteral("Получение списка md5 файлов..."), TextColor, true);
  AddStopNote(ErrorColor);
  AddStopNote(CheckErrorColor);
  AddLog(QStringLiteral("Проверка файлов клиента..."), TextColor, true);
  AddStopNote(ErrorColor);
  AddLog(QStringLiteral("отменено"), TextColor, true);
  AddStopNote(ErrorColor);
  // A step that is done keeps its "готово" apart from the stop after it.
  AddLog(QStringLiteral("Загрузка списка файлов 1 из 2..."), NoteColor, true);
  AddLog(QStringLiteral("готово"), DoneColor, false);
  AddStopNote(ErrorColor);
  EXPECT_EQ(ui.LogLines(), (QStringList{QStringLiteral("Получение списка md5 файлов...отменено"),
                                        QStringLiteral("Проверка файлов клиента...отменено"),
                                        QStringLiteral("отменено"),
                                        QStringLiteral("Загрузка списка файлов 1 из 2...готово"),
                                        QStringLiteral("отменено")}));
  EXPECT_EQ(ui.logPieces[1].color, ErrorColor);
  EXPECT_FALSE(ui.logPieces[1].newLine);
}

// What the bar counted stops with the operation: a full bar would read as
// done.
TEST_F(LogOutputTest, AStopEmptiesTheProgressBar) {
  SetProgressTotal(618);
  SetProgressCompleted(618);
  AddStopNote(ErrorColor);
  EXPECT_EQ(ui.progressTotal, 0);
  EXPECT_EQ(ui.progressCompleted, 0);
}

TEST_F(LogOutputTest, TheVersionLabelShowsBothVersions) {
  RefreshVersionLabel(session);
  session.clientVersion = 27;
  RefreshVersionLabel(session);
  EXPECT_EQ(ui.statusTexts, (QStringList{QStringLiteral("Текущие версии: лаунчер - 6, обновление - 1"),
                                         QStringLiteral("Текущие версии: лаунчер - 6, обновление - 27")}));
}

TEST_F(LogOutputTest, WithoutFrontEndNothingIsShownAndNoQuestionIsAccepted) {
  // Detaching leaves `ui` alive as a plain object, so its empty list shows that the piece reached
  // nobody; both questions then count as declined.
  SetFrontEnd(nullptr);
  AddLog(QStringLiteral("lost"), TextColor, true);
  EXPECT_FALSE(AskOkCancel(QStringLiteral("Обновить значки кланов?")));
  EXPECT_FALSE(AskYesNo(QStringLiteral("Продолжить проверку с места остановки?")));
  EXPECT_TRUE(ui.logPieces.isEmpty());
}

TEST_F(LogOutputTest, AnUncaughtErrorIsLoggedOnlyInDebugMode) {
  const auto failingHandler = [] { throw std::runtime_error("Unable to write to launcher.ini"); };
  RunUiHandler(session, failingHandler);
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("launcher.log"))));
  session.debugMode = true;
  RunUiHandler(session, failingHandler);
  const QByteArray log = ReadFile(QStringLiteral("launcher.log"));
  // The file holds UTF-16, two bytes a character, hence the halved size. Only the end is compared,
  // because other text comes before the message.
  EXPECT_TRUE(QString::fromUtf16(reinterpret_cast<const char16_t*>(log.constData()), log.size() / 2)
                  .endsWith(QStringLiteral(" Unable to write to launcher.ini\r\n")));
  EXPECT_TRUE(ui.messages.isEmpty());
}

}  // namespace
