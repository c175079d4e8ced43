/*
 * Builds the client at first use, once even across threads.
 */
#include "net/launcher_http.h"

THttpClient& LauncherHttpClient() {
  static THttpClient client;
  return client;
}
