#pragma once
// Errors that no handler of a UI event caught. They are not shown to the
// player: the event that failed simply ends, and in debug mode the message
// goes to launcher.log.

#include <QString>

#include <functional>

class TLauncherSession;

// Notes an uncaught error: written to launcher.log in debug mode.
void ApplicationEvents1Exception(const TLauncherSession& session, const QString& message);

// Runs the handler of a UI event; an exception that escapes it ends the
// handler and goes to ApplicationEvents1Exception.
void RunUiHandler(const TLauncherSession& session, const std::function<void()>& handler);
