#pragma once
// Swapping two files' names in one step, so that a crash at any moment leaves
// each name holding one of the two whole files.

#include <QString>

namespace platform {

enum class TExchangeResult {
  Exchanged,    // each name now holds what the other held
  Unsupported,  // the system or its file system has no such step: nothing moved
  Failed,       // the step exists but was refused (a name missing, another
                // file system, no permission): nothing moved
};

// Exchanges the files named `a` and `b`, both of which must exist, in one
// step that no crash can cut in two.
TExchangeResult ExchangeFiles(const QString& a, const QString& b);

}  // namespace platform
