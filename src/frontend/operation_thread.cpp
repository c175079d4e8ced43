#include "frontend/operation_thread.h"

#include "frontend/uncaught_errors.h"

#include <QCoreApplication>
#include <QMetaObject>

TOperationThread::~TOperationThread() {
  if (thread_) thread_->wait();
}

bool TOperationThread::Start(std::function<void()> operation, std::function<void()> finished) {
  if (running_.exchange(true)) return false;
  // The thread of the previous operation has ended its work; only its end
  // is waited for here.
  if (thread_) thread_->wait();
  thread_.reset(QThread::create([this, operation = std::move(operation), finished = std::move(finished)] {
    RunUiHandler(session_, operation);
    running_ = false;
    if (finished && QCoreApplication::instance() != nullptr)
      QMetaObject::invokeMethod(QCoreApplication::instance(), finished, Qt::QueuedConnection);
  }));
  thread_->start();
  return true;
}
