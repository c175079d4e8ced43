#pragma once
// The program's one HTTP client, shared by every transfer.

#include "net/http_client.h"

THttpClient& LauncherHttpClient();
