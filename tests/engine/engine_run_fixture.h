#pragma once
// The engine's archive fixture with an update server on loopback that the
// launcher uses, a known server version and no position to resume from.

#include "common/archive_members.h"
#include "common/client_server.h"
#include "engine/file_engine.h"
#include "engine_fixture.h"
#include "pck/file_table.h"
#include "pck/memory_stream.h"
#include "pck/pck_members.h"
#include "pck/pck_stream.h"
#include "settings/update_servers.h"

#include <QMap>

class EngineRunTest : public EngineArchiveTest {
 protected:
  void SetUp() override {
    EngineArchiveTest::SetUp();
    session.servers.SetUrl(server.Url());
    session.serverVersion = 7;
    control.resumeIndex = 0;
  }

  // Every member of an archive file with its content.
  static QMap<QString, QByteArray> Members(const QString& pckFile) { return MembersOf(pckFile); }

  TClientServer server;
};
