#pragma once
// The question after a failed download: try again, perhaps on another server.

#include <QString>

class TServerList;

// Asks through the error dialog whether a failed download is to be tried
// again; true means try again. Clears the server list's `switched` first:
// afterwards it tells whether the dialog switched the update server meanwhile.
// Without a front end nobody can answer, and the answer is no.
bool AskRetry(TServerList& servers, const QString& message);
