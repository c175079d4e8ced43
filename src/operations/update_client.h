#pragma once
// The update run: the launcher's main operation. In one pass it learns the
// newest versions from the update server, repairs archives whose last write
// was interrupted, replaces the launcher when a newer one is published,
// installs the whole client where it is not there, offers a full check to a
// first-time player and after an interrupted check, brings the guild icons up
// to date, and then fetches the lists of every update step the client is
// missing, merges them and hands them to the file engine.

#include "net/operation_context.h"

#include <QString>
#include <QStringList>

// What the run does when the server publishes a newer launcher.
enum class TLauncherSwapMode {
  StartSuccessor,  // the launcher program: it is replaced, the new one started
                   // and this one ends
  ReplaceOnly,     // another front end: the launcher in the game folder is
                   // replaced, and the run goes on
};

struct TLauncherSwap {
  QString executable;  // the launcher file to replace
  TLauncherSwapMode mode = TLauncherSwapMode::StartSuccessor;
};

// Runs the update on the operation's thread. True when the client is current
// at the end: nothing was needed, or every update was installed, or the
// first installation or the full check it offered ran to its end. Errors the
// steps do not handle end the run with the "Download." message box. The steps
// pause as the context's `pauses` say.
bool UpdateRun(const TOperationContext& context, const TLauncherSwap& swap);

// Updates the client (the update button, also pressed at start-up, and the
// terminal's `update`): clears the stop request, disables the commands, runs
// the update, and however it ended enables the commands again and hides the
// stop button. Returns UpdateRun's result.
bool UpdateClient(const TOperationContext& context, const TLauncherSwap& swap);
