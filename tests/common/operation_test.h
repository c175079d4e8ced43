#pragma once
// Test fixture of the network layer and those above it: a launcher folder of
// its own with a fresh session and stop control (see launcher_folder_test.h),
// an HTTP client, and the context an operation is given, with no pauses.

#include "common/launcher_folder_test.h"
#include "common/no_pauses.h"
#include "net/operation_context.h"

class OperationTest : public LauncherFolderTest {
 protected:
  THttpClient http;
  const TOperationContext context{session, control, http, NoPauses};

  // The client keeps its connections open; a loopback server of the test,
  // gone before the client, would otherwise wait for them to time out.
  void TearDown() override {
    http.CloseConnections();
    LauncherFolderTest::TearDown();
  }
};
