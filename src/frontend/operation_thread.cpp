#include "frontend/operation_thread.h"

#include "frontend/uncaught_errors.h"

#include <QCoreApplication>
#include <QMetaObject>

TOperationThread::~TOperationThread() {
  if (thread_.joinable()) thread_.join();
}

bool TOperationThread::Start(std::function<void()> operation, std::function<void()> finished) {
  if (running_.exchange(true)) return false;
  // The thread of the previous operation has ended its work; only its end
  // is waited for here.
  if (thread_.joinable()) thread_.join();
  thread_ = std::thread([this, operation = std::move(operation), finished = std::move(finished)] {
    RunUiHandler(session_, operation);
    running_ = false;
    if (finished && QCoreApplication::instance() != nullptr)
      QMetaObject::invokeMethod(QCoreApplication::instance(), finished, Qt::QueuedConnection);
  });
  return true;
}
