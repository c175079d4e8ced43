#include "frontend/uncaught_errors.h"

#include "settings/log_file.h"
#include "settings/shell_values.h"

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
