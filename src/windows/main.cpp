// The launcher program: one copy per user session, the launcher window with
// its error dialog, and the event loop.
//
// main owns what the launcher's operations share: the session (the launcher
// folder, launcher.ini's options and update servers, the versions), the
// control of the running operation (its stop request) and the HTTP client.
// The window is given them and hands them to every operation it starts.

#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "frontend/operation_pauses.h"
#include "net/http_client.h"
#include "net/operation_context.h"
#include "platform/file_system.h"
#include "platform/single_copy_lock.h"
#include "settings/launcher_session.h"
#include "settings/shell_values.h"
#include "update/self_update.h"
#include "update/stranded_launcher.h"
#include "windows/launcher_application.h"
#include "windows/main_window.h"
#include "windows/screen_centre.h"
#include "windows/screen_fit.h"
#include "windows/single_copy_app.h"

#include <QDir>
#include <QLoggingCategory>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  // `launcher --version` names the version and ends, before any window or
  // display is needed: mirvane-cli asks the game folder's launcher this way.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Mirvane Launcher %s\n", LauncherVersion.toUtf8().constData());
      return 0;
    }
  }

  SettleRuntimeFolder();
  // The embedded browser describes its graphics set-up at every start: a
  // player has no use for it on the terminal. QT_LOGGING_RULES still turns
  // it back on.
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
  TLauncherSession session;
  // A window too large for a small screen at a large scale is drawn smaller;
  // Qt takes its scale when the application object is made. The programs
  // the launcher starts (the game, a new launcher) get the environment it was given.
  const bool scaleGiven = qEnvironmentVariableIsSet("QT_SCALE_FACTOR");
  const QByteArray givenScale = qgetenv("QT_SCALE_FACTOR");
  if (const auto space = PrimaryScreenSpace()) FitScaleToScreen(TMirvaneLauncher::WindowSize, *space);
  // The embedded browser needs this before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TLauncherApplication app(argc, argv, session);
  if (scaleGiven)
    qputenv("QT_SCALE_FACTOR", givenScale);
  else
    qunsetenv("QT_SCALE_FACTOR");
  // The window ends the program itself, once no operation runs any more.
  app.setQuitOnLastWindowClosed(false);

  TiaSingleCopyApp singleCopy;
  if (!singleCopy.Test(InstanceMutexName, QStringLiteral("Mirvane launcher"), true, true, true)) return 0;

  THttpClient::InitLibrary();
  session.launcherDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
  // A launcher that a cut-off self-update left as ".old" is back in place
  // before anything reads the folder; unless that ".old" is this very
  // program, started by hand, which goes on under the name it was started by.
  if (platform::PathIdentity(QDir::toNativeSeparators(QCoreApplication::applicationFilePath())) !=
      platform::PathIdentity(OldLauncherPath(InstalledLauncherPath(session))))
    RestoreStrandedLauncher(session);
  if (!singleCopy.HoldGameFolder(session.launcherDir)) return 0;
  TOperationControl control;
  THttpClient http;
  // The pauses the launcher's operations have always made.
  const TOperationContext context{session, control, http, TOperationPauses()};

  TMirvaneLauncher window(context);
  if (!window.FormCreate()) return 0;
  // Started by the launcher it replaced: the player sees what it became.
  if (QCoreApplication::arguments().contains(ReplacedPredecessorArgument))
    AddLog(QStringLiteral("Лаунчер обновлён до версии ") + LauncherVersion, UpToDateColor, true);
  CentreOnScreen(window);
  window.show();
  return app.exec();
}
