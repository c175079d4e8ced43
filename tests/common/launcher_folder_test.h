#pragma once
// Test fixture: a launcher folder of its own (a fresh temporary folder, never
// the real one), a fresh session and stop control, as a program's main makes
// them, and a recording front end installed in place of the window.

#include "common/recording_front_end.h"
#include "frontend/operation_control.h"
#include "platform/file_system.h"
#include "settings/launcher_session.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

class LauncherFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    session.launcherDir = folder_.path() + QLatin1Char('/');
    // No test's game is another's: test programs run side by side (under
    // Wine all in one prefix, where one of them starts elementclient.exe),
    // and a game seen running would make an update ask to close it.
    session.gameImageName = QStringLiteral("mirvane-no-game-%1.exe").arg(QCoreApplication::applicationPid());
    SetFrontEnd(&ui);
  }

  void TearDown() override {
    SetFrontEnd(nullptr);
    EXPECT_EQ(ui.callsOffUiThread, 0) << "the front end was called from a worker thread";
  }

  // Path of a file in the launcher folder.
  QString PathOf(const QString& name) const { return platform::NativePath(session.launcherDir + name); }

  void WriteFile(const QString& name, const QByteArray& bytes) const {
    QFile file(PathOf(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  QByteArray ReadFile(const QString& name) const {
    QFile file(PathOf(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // launcher.log as text (it is UTF-16LE).
  QString LogFileText() const {
    const QByteArray bytes = ReadFile(QStringLiteral("launcher.log"));
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
  }

  // Runs `work` on a thread of its own, as an operation runs, while the UI
  // thread handles events (and with them the front-end calls of `work`).
  static void RunWorkerAndWait(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
      work();
      done = true;
    }));
    worker->start();
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker->wait();
  }

  TRecordingFrontEnd ui;
  TLauncherSession session;
  TOperationControl control;

 private:
  QTemporaryDir folder_;
};
