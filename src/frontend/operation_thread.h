#pragma once
// The thread an operation runs on, from its start to its end. A front end
// starts each operation here and goes on handling events: the operation
// fetches, hashes and writes on this thread, and shows or asks through the
// seam, which hands each of those calls to the UI thread. One operation at a
// time. A QThread, so that Qt objects an operation uses (a process it starts,
// for one) have their thread's Qt state made and ended with the thread: on
// Windows that state of a thread Qt did not start outlived it and crashed the
// program at its end.

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class TLauncherSession;

class TOperationThread {
 public:
  // Uncaught errors of the operations go to `session`'s launcher.log.
  explicit TOperationThread(const TLauncherSession& session) : session_(session) {}
  // Waits for a running operation; the owner asks it to stop first, and its
  // front-end calls must still be answered (the UI thread's event loop is
  // still running, or the front end has been removed).
  ~TOperationThread();
  TOperationThread(const TOperationThread&) = delete;
  TOperationThread& operator=(const TOperationThread&) = delete;

  // Starts `operation` on the thread unless one is running (then false and
  // nothing happens). An exception that leaves the operation ends it and is
  // noted as an uncaught error. `finished` runs on the UI thread once the
  // operation has ended.
  bool Start(std::function<void()> operation, std::function<void()> finished = {});

  bool Running() const { return running_; }

 private:
  const TLauncherSession& session_;
  std::unique_ptr<QThread> thread_;
  std::atomic<bool> running_{false};
};
