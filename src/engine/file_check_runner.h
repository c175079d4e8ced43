#pragma once
// The one door to the engine: the full check, the update run and the manual
// installation each hand their list to RunFileCheck.

#include "engine/file_engine.h"

#include <QString>
#include <QStringList>

// Refuses, with a message, a run that cannot mean anything (the server's
// version unknown, no list, an empty list); otherwise runs the engine on the
// calling thread (the operation's own) with `finalText` and the source folder
// of a manual installation (empty: the update server), showing the stop
// button meanwhile, and returns when the engine has closed and swept every
// archive. NotStarted when refused.
// A completed run records `recorded` as the client's version.
TEngineOutcome RunFileCheck(const TOperationContext& context, const QString& finalText, const QStringList* list,
                            const QString& sourceFolder, const TRecordedVersion& recorded = {});
