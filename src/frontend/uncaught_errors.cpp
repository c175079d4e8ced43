/*
 * Runs a handler and turns an escaping std::exception into a trace line of the session; exceptions
 * of other types pass on to the caller.
 */
#include "frontend/uncaught_errors.h"

#include "settings/launcher_session.h"

#include <exception>

void ApplicationEvents1Exception(const TLauncherSession& session, const QString& message) { session.Trace(message); }

void RunUiHandler(const TLauncherSession& session, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ApplicationEvents1Exception(session, QString::fromUtf8(error.what()));
  }
}
