/*
 * Runs a handler so that a std::exception ends there, logged only in DebugMode; other thrown types
 * still reach the caller.
 */
#include "ui/uncaught_errors.h"

#include "launcher/shell_globals.h"
#include "ui/log_file.h"

#include <exception>

void ApplicationEvents1Exception(const QString& message) {
  if (DebugMode) WriteLog(message);
}

void RunUiHandler(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ApplicationEvents1Exception(QString::fromUtf8(error.what()));
  }
}
