#pragma once
// The question after a failed download: try again, perhaps on another server.

#include <QString>

// Asks through the error dialog whether a failed download is to be tried
// again; true means try again. Clears ServerSwitched first: afterwards it
// tells whether the dialog switched the update server meanwhile. Without a
// front end nobody can answer, and the answer is no; while a TRetryDeclined
// exists the answer is no without asking.
bool AskRetry(const QString& message);

// For as long as it lives, failed downloads are not offered again: for a step
// whose failure must not hold up the operation it belongs to (the guild icons
// inside an update run), so the download calls give up at the first failure.
class TRetryDeclined {
 public:
  TRetryDeclined();
  ~TRetryDeclined();
  TRetryDeclined(const TRetryDeclined&) = delete;
  TRetryDeclined& operator=(const TRetryDeclined&) = delete;
};
