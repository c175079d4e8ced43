#pragma once
// The engine's archive fixture with an update server on loopback that the
// launcher uses, a known server version and no position to resume from.

#include "common/client_server.h"
#include "engine/full_check_thread.h"
#include "engine_fixture.h"
#include "launcher/update_servers.h"

class EngineRunTest : public EngineArchiveTest {
 protected:
  void SetUp() override {
    EngineArchiveTest::SetUp();
    UpdateUrl = server.Url();
    ServerVersion = 7;
    ResumeIndex = 0;
  }

  TClientServer server;
};
