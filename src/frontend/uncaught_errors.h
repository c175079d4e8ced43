#pragma once
// Errors that no handler of a UI event caught. They are not shown to the
// player: the event that failed simply ends, and with DebugMode on the message
// goes to launcher.log.

#include <QString>

#include <functional>

// Notes an uncaught error: WriteLog(message) when DebugMode is on.
void ApplicationEvents1Exception(const QString& message);

// Runs the handler of a UI event; an exception that escapes it ends the
// handler and goes to ApplicationEvents1Exception.
void RunUiHandler(const std::function<void()>& handler);
