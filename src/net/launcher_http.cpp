#include "net/launcher_http.h"

THttpClient& IdHTTP() {
  static THttpClient client;
  return client;
}
