// Test entry of the window tests: a widget application on the offscreen
// platform (on Windows its own, under Wine on a virtual display). Started
// with --second-copy=<name> it is instead a second launcher copy that tries
// to start under <name>: exit code 0 when it was refused; with
// --placement-check=... the child of the placement test (placement_check.h).
#include "placement_check.h"
#include "windows/single_copy_app.h"

#include <QApplication>

#include <cstring>

#include <gtest/gtest.h>

namespace {

constexpr const char* SecondCopyOption = "--second-copy=";
constexpr const char* PlacementCheckOption = "--placement-check=";

}  // namespace

int main(int argc, char** argv) {
  // The placement check makes its own application, on a screen of its own.
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], PlacementCheckOption, std::strlen(PlacementCheckOption)) == 0)
      return RunPlacementCheck(argv[i] + std::strlen(PlacementCheckOption));
  // Set for this test program only: no display, and the browser's sandbox
  // cannot run as root.
#ifdef Q_OS_WIN
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "windows");
#else
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], SecondCopyOption, std::strlen(SecondCopyOption)) == 0) {
      TiaSingleCopyApp copy;
      const QString name = QString::fromLocal8Bit(argv[i] + std::strlen(SecondCopyOption));
      return copy.Test(name, QStringLiteral("Mirvane launcher"), true, true, false) ? 1 : 0;
    }
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
