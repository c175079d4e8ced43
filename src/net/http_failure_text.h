#pragma once
// What a player is told about a failed GET: what happened, in Russian words
// that name the kind of failure, and what to do about it. The library's own
// message (in English) is for launcher.log only.

#include "net/http_client.h"

#include <QString>

// The failure told for the player: "Сервер ответил: 404 Not Found. ..."; empty
// for a GET that did not fail.
QString HttpFailureText(const THttpOutcome& outcome);

// A full disk, told with what to do: free at least `bytesNeeded` (rounded up
// to whole MiB, at least 1).
QString DiskFullText(int64_t bytesNeeded);

// The failure as launcher.log keeps it: the library's message, with the HTTP
// status when an answer came.
QString HttpFailureDetail(const THttpOutcome& outcome);
