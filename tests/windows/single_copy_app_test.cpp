#include "windows/single_copy_app.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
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

// Counts the paint events a widget gets.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

// A question the launcher asks carries the window's title too; brought
// forward, it stays in front of the window it belongs to, and is painted.
TEST(SingleCopyAppTest, ASecondCopyBringsAnOpenQuestionForwardWithItsWindow) {
  const QString name = FreshName();
  TiaSingleCopyApp first;
  ASSERT_TRUE(first.Test(name, QStringLiteral("Mirvane launcher"), true, true, true));
  QWidget window;
  window.setWindowTitle(QStringLiteral("Mirvane Launcher"));
  window.show();
  QMessageBox question(QMessageBox::Question, QStringLiteral("Mirvane Launcher"),
                       QStringLiteral("Обновить значки кланов?"), QMessageBox::Ok | QMessageBox::Cancel, &window);
  question.setWindowModality(Qt::ApplicationModal);
  question.show();
  // Minimised, the way a window manager takes a window's dialogs along.
  window.showMinimized();
  question.showMinimized();
  QApplication::processEvents();
  const TPaintCounter painted(question);
  QSignalSpy asked(&first, &TiaSingleCopyApp::ActivationRequested);

  EXPECT_TRUE(SecondCopyRefused(name));
  EXPECT_TRUE(asked.count() == 1 || asked.wait(5000));
  QTest::qWait(100);
  EXPECT_FALSE(window.windowState() & Qt::WindowMinimized) << "the window is restored";
  EXPECT_FALSE(question.windowState() & Qt::WindowMinimized) << "its question is restored";
  EXPECT_TRUE(question.isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), &question);
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &question; }, 2000))
      << "the question, not the window under it, has the focus";
  EXPECT_GT(painted.count, 0) << "the question is painted again";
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
