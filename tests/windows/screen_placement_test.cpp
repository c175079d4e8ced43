// The launcher window at every display scale stays inside its screen's free
// area: its scale fitted to the screen before Qt starts, then placed.
#include "placement_check.h"
#include "windows/main_window.h"
#include "windows/screen_centre.h"
#include "windows/screen_fit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>

#include <gtest/gtest.h>

namespace {

struct TScreenCase {
  int dpi;
  QSize pixels;
};

// The screens a player may have (1024 × 768 the smallest) at the scales
// Windows offers.
const TScreenCase ScreenCases[] = {
    {96, {1024, 768}},   {120, {1024, 768}}, {144, {1024, 768}},  {192, {1024, 768}},
    {96, {1280, 800}},   {120, {1280, 800}}, {144, {1280, 800}},  {192, {1280, 800}},
    {144, {1366, 768}},  {120, {1920, 1080}}, {144, {1920, 1080}}, {192, {1920, 1080}},
    {192, {2560, 1440}}, {192, {3840, 2160}},
};

// The free area of a screen whose task bar, at the bottom, is 40 pixels at its scale.
QSize FreePixels(const TScreenCase& screen) {
  return screen.pixels - QSize(0, int(std::lround(40 * screen.dpi / 96.0)));
}

TEST(ScreenPlacement, TheFittedWindowLiesInsideEveryScreen) {
  const QSize window = TMirvaneLauncher::WindowSize;
  for (const TScreenCase& screen : ScreenCases) {
    SCOPED_TRACE(testing::Message() << screen.dpi << " DPI on " << screen.pixels.width() << "x"
                                    << screen.pixels.height());
    const TScreenSpace space{FreePixels(screen), screen.dpi / 96.0};
    const double fit = FitScaleFactor(window, space);
    const double scale = space.scale * fit;
    EXPECT_LE(std::ceil(window.width() * scale - 1e-9), space.availablePixels.width());
    EXPECT_LE(std::ceil(window.height() * scale - 1e-9), space.availablePixels.height());
    // A window that fits keeps the system's scale: it is never drawn smaller than needed.
    if (window.width() * space.scale <= space.availablePixels.width() &&
        window.height() * space.scale <= space.availablePixels.height())
      EXPECT_EQ(fit, 1.0);
    else
      EXPECT_TRUE(window.width() * scale > space.availablePixels.width() - 2 ||
                  window.height() * scale > space.availablePixels.height() - 2);

    // Placed in the free area, in Qt's device-independent pixels.
    const QRect free(QPoint(0, 0), (QSizeF(space.availablePixels) / scale).toSize());
    const QRect placed(CentredInside(QRect(QPoint(500, 500), window), free), window);
    EXPECT_TRUE(free.contains(placed)) << "placed at " << placed.x() << "," << placed.y();
  }
}

TEST(ScreenPlacement, AFrameLargerThanTheAreaKeepsItsCornerOnIt) {
  const QRect area(100, 50, 800, 500);
  EXPECT_EQ(CentredInside(QRect(0, 0, 1005, 590), area), QPoint(100, 50));
  EXPECT_EQ(CentredInside(QRect(0, 0, 400, 300), area), QPoint(300, 150));
}

#ifndef _WIN32  // the Windows SDK has no offscreen platform plug-in
// The whole way through Qt: an offscreen screen of 1280 × 800 at 144 DPI.
// Unfitted, the window does not fit there (which shows that the screen does
// scale); fitted, it lies inside.
TEST(ScreenPlacement, TheLauncherWindowFitsA1280By800ScreenAt144Dpi) {
  for (const bool fitted : {false, true}) {
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--placement-check=144:1280x800") +
                        (fitted ? QString() : QStringLiteral(":unfitted"))});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray said = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), fitted ? 0 : 1) << (fitted ? "fitted: " : "unfitted: ") << said.constData();
  }
}
#endif

}  // namespace

int RunPlacementCheck(const char* spec) {
  const QRegularExpression form(QStringLiteral("^(\\d+):(\\d+)x(\\d+)(:unfitted)?$"));
  const QRegularExpressionMatch match = form.match(QString::fromLatin1(spec));
  if (!match.hasMatch()) return 2;
  const TScreenCase screen{match.captured(1).toInt(), QSize(match.captured(2).toInt(), match.captured(3).toInt())};
  // Offscreen screens have no task bar: the screen is made the size of the free area.
  const QSize free = FreePixels(screen);
  QTemporaryDir folder;
  const QString config = folder.filePath(QStringLiteral("screen.json"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return 2;
  file.write(QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                            "\"logicalDpi\": %3, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                 .arg(free.width())
                 .arg(free.height())
                 .arg(screen.dpi)
                 .toUtf8());
  file.close();
  qputenv("QT_QPA_PLATFORM", (QStringLiteral("offscreen:configfile=") + config).toUtf8());
  if (!match.hasCaptured(4)) FitScaleToScreen(TMirvaneLauncher::WindowSize, TScreenSpace{free, screen.dpi / 96.0});

  int argc = 1;
  char name[] = "placement-check";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QWidget window(nullptr, Qt::FramelessWindowHint);
  window.setFixedSize(TMirvaneLauncher::WindowSize);
  window.show();
  CentreOnScreen(window);
  const QRect frame = window.frameGeometry();
  const QRect available = window.screen()->availableGeometry();
  std::printf("window %d,%d %dx%d in %d,%d %dx%d at scale %.3f\n", frame.x(), frame.y(), frame.width(),
              frame.height(), available.x(), available.y(), available.width(), available.height(),
              window.devicePixelRatioF());
  return available.contains(frame) ? 0 : 1;
}
