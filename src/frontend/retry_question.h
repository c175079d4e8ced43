#pragma once
// The question after a failed download: try again, perhaps on another server.

#include <QString>

// Asks through the error dialog whether a failed download is to be tried
// again; true means try again. Clears ServerSwitched first: afterwards it
// tells whether the dialog switched the update server meanwhile. Without a
// front end nobody can answer, and the answer is no.
bool AskRetry(const QString& message);
