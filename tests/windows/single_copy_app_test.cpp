#include "windows/single_copy_app.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QString FreshName() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Starts this test program as a second launcher copy under `name`; true when
// that copy was refused.
bool SecondCopyRefused(const QString& name) {
  QProcess copy;
  copy.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--second-copy=") + name});
  if (!copy.waitForStarted(10000)) return false;
  // The running copy answers through its event loop while the second one
  // waits. The copy may have ended before the first look (waitForFinished then
  // keeps returning false), so the loop asks for its state.
  QDeadlineTimer deadline(30000);
  while (copy.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    copy.waitForFinished(10);
    QApplication::processEvents();
  }
  return copy.state() == QProcess::NotRunning && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0;
}

TEST(SingleCopyAppTest, ASecondCopyIsRefusedAndBringsTheFirstForward) {
  const QString name = FreshName();
  TiaSingleCopyApp first;
  ASSERT_TRUE(first.Test(name, QStringLiteral("Mirvane launcher"), true, true, true));
  QWidget window;
  window.setWindowTitle(QStringLiteral("Mirvane Launcher"));
  window.showMinimized();
  QSignalSpy asked(&first, &TiaSingleCopyApp::ActivationRequested);

  EXPECT_TRUE(SecondCopyRefused(name));
  EXPECT_TRUE(asked.count() == 1 || asked.wait(5000));
  EXPECT_FALSE(window.windowState() & Qt::WindowMinimized) << "the running copy's window is restored";
  EXPECT_TRUE(window.isVisible());
}

TEST(SingleCopyAppTest, TheNameIsFreeAgainWhenTheFirstCopyEnds) {
  const QString name = FreshName();
  {
    TiaSingleCopyApp first;
    ASSERT_TRUE(first.Test(name, QStringLiteral("Mirvane launcher"), false, false, false));
  }
  EXPECT_FALSE(SecondCopyRefused(name));
  TiaSingleCopyApp again;
  EXPECT_TRUE(again.Test(name, QStringLiteral("Mirvane launcher"), false, false, false));
}

}  // namespace
