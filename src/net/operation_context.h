#pragma once
// What an operation is given to work with: the program's session (folder,
// settings, versions, update servers), the control it reads for a stop, the
// HTTP client every transfer goes through, and its pauses. Each program's
// main creates the session, the control and the client, and hands them to
// every operation it starts; a test builds its own.

#include "frontend/operation_control.h"
#include "frontend/operation_pauses.h"
#include "net/http_client.h"
#include "settings/launcher_session.h"

struct TOperationContext {
  TLauncherSession& session;
  TOperationControl& control;
  THttpClient& http;
  TOperationPauses pauses;
};
