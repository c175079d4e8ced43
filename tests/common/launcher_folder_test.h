#pragma once
// Test fixture: a launcher folder of its own (a fresh temporary folder, never
// the real one), the shared globals at their start values, and a recording
// front end installed in place of the window.

#include "common/recording_front_end.h"
#include "frontend/operation_control.h"
#include "platform/file_system.h"
#include "settings/shell_values.h"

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
    LauncherDir = folder_.path() + QLatin1Char('/');
    ResetFolderGlobals();
    SetFrontEnd(&ui);
  }

  void TearDown() override {
    SetFrontEnd(nullptr);
    EXPECT_EQ(ui.callsOffUiThread, 0) << "the front end was called from a worker thread";
  }

  static void ResetFolderGlobals() {
    Cancelled = false;
    AppClosing = false;
    DebugMode = false;
    ClientVersion = 1;
    Options = TLauncherOptions();
    ServerVersion = -1;
    ServerLauncherVer = 0;
  }

  // Path of a file in the launcher folder.
  static QString PathOf(const QString& name) { return platform::NativePath(LauncherDir + name); }

  static void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(PathOf(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  static QByteArray ReadFile(const QString& name) {
    QFile file(PathOf(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

 private:
  QTemporaryDir folder_;
};
