#include "platform/file_exchange.h"

namespace platform {

// Windows has no call that swaps two names in one step. ReplaceFile is two
// renames inside and can itself end between them (with the replaced file gone
// and the replacement under its own name), so it is no safer than the
// caller's own renames. Saying so sends the caller down the path whose crash
// a later start repairs.
TExchangeResult ExchangeFiles(const QString& a, const QString& b) {
  (void)a;
  (void)b;
  return TExchangeResult::Unsupported;
}

}  // namespace platform
