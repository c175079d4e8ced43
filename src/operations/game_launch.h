#pragma once
// Starting the game client and handing addresses to the system.

#include <QMap>
#include <QString>

class TLauncherSession;
struct TOperationContext;
struct TOperationControl;

// Texts for the results of a failed program start, by the shell's numbering;
// a code missing from the table has no text.
const QMap<int, QString>& ShellErrorTexts();

// "Ошибка запуска клиента игры: <code>", a line feed, a carriage return and
// the code's text.
QString LaunchErrorMessage(int code);

// Starts the session's "element\" + `fileName` with `params`, in the client
// folder (a Windows program through options.WineCommand on other systems).
// A missing file is told with the full path that was looked for, a failed
// start with the shell's reason (and, for a program started through Wine,
// how to get or name Wine). With `closeAfterwards` the launcher closes once
// the program has started, never after a failure. True when it started.
bool RunClient(const TLauncherSession& session, TOperationControl& control, const QString& fileName,
               const QString& params, bool closeAfterwards);

// Starts the game (the play button, the terminal's `play`) the way its
// patcher does and closes when it started; true when the game was started.
bool StartGame(const TOperationContext& context);

// Hands an address (or a file) to the system's default handler. False when
// there is none, or it could not be started; whether it then shows the
// address is not known.
bool OpenUrl(const QString& target);
