/*
 * Completes a web base address with its final slash, matching the scheme in any letter case.
 */
#include "descriptor/server_address.h"

QString CompleteServerAddress(const QString& address) {
  const bool web = address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                   address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
  return web && !address.endsWith(QLatin1Char('/')) ? address + QLatin1Char('/') : address;
}
