#pragma once
// The two ways a publishing run ends early. Both carry a message for the
// operator that names the file or argument and says what is wrong.

#include <QString>

// The run could not be completed (exit status 1). Nothing that the server
// already publishes has been replaced by half-written data.
struct TPublishFailure {
  QString message;
};

// The command line asks for something the tool cannot do (exit status 2).
struct TUsageError {
  QString message;
};
