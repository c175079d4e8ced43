#pragma once
// The engine's archive fixture with an update server on loopback that the
// launcher uses, a known server version and no position to resume from.

#include "common/client_server.h"
#include "engine/full_check_thread.h"
#include "engine_fixture.h"
#include "launcher/update_servers.h"
#include "pck/file_table.h"
#include "pck/memory_stream.h"
#include "pck/pck_members.h"
#include "pck/pck_stream.h"

#include <QMap>

class EngineRunTest : public EngineArchiveTest {
 protected:
  void SetUp() override {
    EngineArchiveTest::SetUp();
    UpdateUrl = server.Url();
    ServerVersion = 7;
    ResumeIndex = 0;
  }

  // Every member of an archive file with its content.
  static QMap<QString, QByteArray> Members(const QString& pckFile) {
    QMap<QString, QByteArray> members;
    atableentry table;
    TNameIndex index;
    uint32_t key1 = 0, key2 = 0;
    if (!LoadFileTable(pckFile, table, index, key1, key2)) return members;
    TPckStream pck(pckFile, fmOpenReadShared);
    for (const fileTableEntry& entry : table) {
      TMemoryStream content;
      members[entry.fileName] = ExtractPckFile(pck, entry, content) ? content.Bytes() : QByteArray("<unreadable>");
    }
    return members;
  }

  TClientServer server;
};
