#include "frontend/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <exception>

bool IsUiThread() {
  const QCoreApplication* application = QCoreApplication::instance();
  return application == nullptr || QThread::currentThread() == application->thread();
}

void RunOnUiThread(const std::function<void()>& step) {
  if (IsUiThread()) {
    step();
    return;
  }
  // An exception must not unwind through Qt's event dispatch; carry it back
  // to the worker instead.
  std::exception_ptr failure;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&step, &failure] {
        try {
          step();
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (failure) std::rethrow_exception(failure);
}
