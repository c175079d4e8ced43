// The launcher program: one copy per user session, the launcher window with
// its error dialog, and the event loop.

#include "frontend/operation_pauses.h"
#include "net/http_client.h"
#include "settings/shell_values.h"
#include "windows/launcher_application.h"
#include "windows/main_window.h"
#include "windows/screen_centre.h"
#include "windows/single_copy_app.h"

#include <QDir>

int main(int argc, char** argv) {
  // The embedded browser needs this before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TLauncherApplication app(argc, argv);
  // The window ends the program itself, once no operation runs any more.
  app.setQuitOnLastWindowClosed(false);

  TiaSingleCopyApp singleCopy;
  if (!singleCopy.Test(InstanceMutexName, QStringLiteral("Mirvane launcher"), true, true, true)) return 0;

  THttpClient::InitLibrary();
  LauncherDir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + QLatin1Char('/'));

  // The pauses the launcher's operations have always made.
  const TOperationPauses pauses;
  TMirvaneLauncher window(pauses);
  if (!window.FormCreate()) return 0;
  CentreOnScreen(window);
  window.show();
  return app.exec();
}
