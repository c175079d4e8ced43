#pragma once
// The table backup target takes an archive and a backup in one input: the
// archive's length (u32, little-endian), the archive, then the backup. A
// length beyond the input gives the archive whatever follows it.

#include <QByteArray>
#include <QtEndian>

#include <cstdint>

namespace fuzz {

struct TBackupInput {
  QByteArray archive;
  QByteArray backup;
};

inline QByteArray JoinBackupInput(const QByteArray& archive, const QByteArray& backup) {
  uchar length[4];
  qToLittleEndian(static_cast<uint32_t>(archive.size()), length);
  return QByteArray(reinterpret_cast<const char*>(length), 4) + archive + backup;
}

inline TBackupInput SplitBackupInput(const QByteArray& input) {
  if (input.size() < 4) return {};
  const QByteArray rest = input.mid(4);
  const uint32_t length = qFromLittleEndian<uint32_t>(reinterpret_cast<const uchar*>(input.constData()));
  const qsizetype archiveLength = length < static_cast<uint64_t>(rest.size()) ? static_cast<qsizetype>(length) : rest.size();
  return {rest.left(archiveLength), rest.mid(archiveLength)};
}

}  // namespace fuzz
