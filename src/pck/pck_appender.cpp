/*
 * Adds members to an archive by writing their bytes over the place of the old file table and
 * putting a new table behind them. The free functions do the single steps and share the stream's
 * end of data and its changed flag; TPckWriter holds the stream, table, index and keys between
 * them. AddContent and AddPacked choose the form to store and pass it to Store, which cuts,
 * appends and records. The new entries reach the disk only through Finish.
 */
#include "pck/pck_appender.h"

#include "pck/memory_stream.h"
#include "pck/pck_backup.h"
#include "pck/zlib_codec.h"
#include "platform/durable_file.h"
#include "platform/file_system.h"

namespace {

QString TooBig(const QString& archive) {
  return QStringLiteral("\"%1\" would reach 4 GiB, more than the archive format can hold").arg(archive);
}

void RequireRoomForMember(TPckStream& pck, const atableentry& table, int64_t size) {
  if (!HasRoomForMember(pck, table, size)) throw EStreamError(TooBig(pck.PckFileName()));
}

}  // namespace

// Counts the table as it may be written: every record at its longest, and
// one more in case the member is new.
bool HasRoomForMember(const TPckStream& pck, const atableentry& table, int64_t size) {
  const int64_t records = static_cast<int64_t>(table.size()) + 1;
  const int64_t tableAndTail = records * PckMaxRecordSize + PckTailSize;
  // A negative size is refused outright, since in the sum it would pass for extra room.
  return size >= 0 && pck.FileTableOffset() + size + tableAndTail <= PckMaxArchiveSize;
}

void PrepareForAppend(TPckStream& pck, const atableentry& table, int64_t size) {
  RequireRoomForMember(pck, table, size);
  // The flag stays set until FinishAppend has succeeded, so later members only append.
  if (pck.Changed()) return;
  pck.SetSize(pck.FileTableOffset());
  pck.SetChanged(true);
}

uint32_t AppendMemberData(TPckStream& pck, const atableentry& table, TStream& stored, int64_t size) {
  RequireRoomForMember(pck, table, size);
  const int64_t offset = pck.FileTableOffset();
  pck.SetPosition(offset);
  if (pck.CopyFromStream(stored, size) != size)
    throw EReadError(QStringLiteral("the data for \"%1\" ended early").arg(pck.PckFileName()));
  // Moved only after a full copy: after a short one, the next member or the table starts at the
  // same offset and overwrites the partial bytes.
  pck.SetFileTableOffset(pck.Position());
  return static_cast<uint32_t>(offset);
}

int32_t RecordMember(atableentry& table, TNameIndex& index, const QString& path, uint32_t offset, uint32_t dsize,
                     uint32_t csize, bool rewritePath) {
  const QString key = MemberKey(path);
  const auto found = index.constFind(key);
  const bool exists = found != index.constEnd();
  // A new entry's index is the table size before it is added: with 3 entries it becomes 3.
  const int32_t at = exists ? found.value() : static_cast<int32_t>(table.size());
  if (!exists) {
    table.emplace_back();
    index.insert(key, at);
  }
  // Taken after emplace_back, which may move the entries and would leave an earlier reference
  // dangling.
  fileTableEntry& entry = table[static_cast<size_t>(at)];
  if (!exists || rewritePath) SetCharName(path, entry.filePath);
  entry.fileName = key;
  entry.fileDataOffset = offset;
  entry.fileDataDecompressedSize = dsize;
  entry.fileDataCompressedSize = csize;
  return at;
}

bool FinishAppend(TPckStream& pck, const atableentry& table, uint32_t key1, uint32_t key2) {
  if (!pck.Changed()) return true;
  if (!WriteFileTable(pck, table, pck.FileTableOffset(), key1, key2)) return false;
  try {
    pck.FlushToDisk();
  } catch (const std::exception&) {
    return false;
  }
  if (!platform::FlushFolderToDisk(platform::ExtractFileDir(pck.PckFileName()))) return false;
  // Cleared last, so after any failure above Finish can be called again and rewrites the table at
  // the same offset.
  pck.SetChanged(false);
  return true;
}

TPckWriter::TPckWriter(const QString& archivePath, const QString& backupPath, uint16_t mode,
                       TBackupAfterFinish afterFinish)
    : path_(archivePath), backupPath_(backupPath), afterFinish_(afterFinish) {
  const auto damaged = [&archivePath] {
    return EPckDamaged(
        QStringLiteral("\"%1\": the archive is damaged or missing, its file table cannot be read").arg(archivePath));
  };
  bool loaded = false;
  try {
    loaded = LoadFileTable(archivePath, table_, index_, key1_, key2_, &facts_);
  } catch (const EFOpenError&) {
    throw;  // held by another program or not readable: not damaged
  } catch (const EInOutError&) {
    throw;  // the disk failed, not the archive
  } catch (const std::exception&) {
    throw damaged();
  }
  if (!loaded) throw damaged();
  // Saved before the archive is opened for writing, because the backup opens it by itself and the
  // default mode is exclusive.
  if (!backupPath_.isEmpty()) SaveFileTableBackup(backupPath_, archivePath, facts_.archiveSize, facts_.tableOffset);
  pck_ = std::make_unique<TPckStream>(archivePath, mode);
  pck_->SetFileTableOffset(facts_.tableOffset);
}

// Writes no table: members stored without a successful Finish leave the archive to be restored
// from its backup.
TPckWriter::~TPckWriter() = default;

TPckStream& TPckWriter::Stream() {
  if (!pck_) throw EStreamError(QStringLiteral("\"%1\" is already closed").arg(path_));
  return *pck_;
}

bool TPckWriter::HasRoomFor(int64_t storedSize) const { return pck_ && HasRoomForMember(*pck_, table_, storedSize); }

void TPckWriter::Store(const QString& path, TStream& stored, int64_t storedSize, int64_t contentSize,
                       bool rewritePath) {
  TPckStream& pck = Stream();
  // The room check sees only the stored size, while the entry keeps the content size in 32 bits
  // too.
  if (contentSize > PckMaxArchiveSize) throw EStreamError(TooBig(path_));
  PrepareForAppend(pck, table_, storedSize);
  const uint32_t offset = AppendMemberData(pck, table_, stored, storedSize);
  // Recorded after the bytes are in, so a failed append leaves an existing entry pointing at its
  // old data.
  RecordMember(table_, index_, path, offset, static_cast<uint32_t>(contentSize), static_cast<uint32_t>(storedSize),
               rewritePath);
}

void TPckWriter::AddContent(const QString& path, TStream& content, int64_t size) {
  const int64_t start = content.Position();
  TMemoryStream packed;
  if (size > 0 && DeflateWithin(content, size, packed, size)) {
    packed.SetPosition(0);
    Store(path, packed, packed.Size(), size);
    return;
  }
  // The packing attempt may have read from the content, so storing it raw starts again from the
  // remembered position.
  content.SetPosition(start);
  Store(path, content, size, size);
}

void TPckWriter::AddPacked(const QString& path, TStream& packed, int64_t packedSize, int64_t contentSize) {
  // Equal sizes count as no gain: 100 packed bytes for 100 of content are inflated and stored raw.
  if (packedSize < contentSize) {
    Store(path, packed, packedSize, contentSize);
    return;
  }
  TMemoryStream content;
  UnzipToStream(packed, content, packedSize);
  content.SetPosition(0);
  // Both sizes come from the inflated bytes, not from the contentSize passed in.
  Store(path, content, content.Size(), content.Size());
}

bool TPckWriter::Finish() {
  if (!pck_) return true;
  if (!FinishAppend(*pck_, table_, key1_, key2_)) return false;
  // Reached only once the table is durable; on failure the stream stays open and the backup stays
  // in place.
  pck_.reset();
  if (!backupPath_.isEmpty() && afterFinish_ == TBackupAfterFinish::Remove) platform::DeleteFileAt(backupPath_);
  return true;
}
