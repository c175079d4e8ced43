#pragma once
// Reading back what an archive holds, for tests that check what was written.

#include "pck/file_table.h"
#include "pck/memory_stream.h"
#include "pck/pck_members.h"
#include "pck/pck_stream.h"

#include <QByteArray>
#include <QMap>
#include <QString>

enum class TMemberKey {
  Name,        // the member's name as the table reader gives it
  StoredPath,  // the path as the table stores it, in its own spelling
};

// Every member of the archive `path` with its content. A member that does not
// read shows as "<unreadable>"; a table that does not load gives no members.
inline QMap<QString, QByteArray> MembersOf(const QString& path, TMemberKey key = TMemberKey::Name) {
  QMap<QString, QByteArray> members;
  atableentry table;
  TNameIndex index;
  uint32_t key1 = 0, key2 = 0;
  if (!LoadFileTable(path, table, index, key1, key2)) return members;
  TPckStream pck(path, fmOpenReadShared);
  for (const fileTableEntry& entry : table) {
    TMemoryStream content;
    const QString name = key == TMemberKey::Name ? entry.fileName : GetCharName(entry.filePath);
    members[name] = ExtractPckFile(pck, entry, content) ? content.Bytes() : QByteArray("<unreadable>");
  }
  return members;
}
