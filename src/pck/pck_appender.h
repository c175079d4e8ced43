#pragma once
// Storing members into an archive: the one protocol every writer follows.
//
//   1. load the table (LoadFileTable), keeping table, index and keys;
//   2. open the archive writable; its end of data is the table offset the
//      load found (TTableFacts::tableOffset), kept in
//      the stream's FileTableOffset;
//   3. before the first member, cut the old table off (PrepareForAppend);
//      from here until step 5 the archive has no valid table on disk, which is
//      what the .fileTable backup is for;
//   4. per member: append its stored bytes at the end of data
//      (AppendMemberData) and record its entry (RecordMember); a member whose
//      name exists already (in any letter case) takes over that entry, and its
//      old bytes stay behind as unused space;
//   5. write table and tail at the end of data (FinishAppend).
//
// TPckWriter bundles the steps; every writer uses it: the update engine, the
// guild icons and pcktool.

#include "pck/file_table.h"

#include <memory>

// Each writing step refuses, before it writes a byte, a member that would not
// leave room below the format's 4 GiB for the table and tail that must follow
// it: `size` stored bytes at the end of data, the records of `table` plus one
// for a new member, and the tail. The refusal is an EStreamError naming the
// archive; the archive is then as it was before the step.

// Whether `size` stored bytes still fit at the end of data with the table and
// tail behind them, as the writing steps below require.
bool HasRoomForMember(const TPckStream& pck, const atableentry& table, int64_t size);

// Step 3: cuts the old table off before the first member, of `size` stored
// bytes, goes in; does nothing more once the archive is cut.
void PrepareForAppend(TPckStream& pck, const atableentry& table, int64_t size);

// Appends `size` stored bytes read from `stored` at the end of data and moves
// the end of data behind them. Returns the offset where they begin. Raises
// when the source runs short or the disk refuses the write (the end of data
// then stays where it was).
uint32_t AppendMemberData(TPckStream& pck, const atableentry& table, TStream& stored, int64_t size);

// Gives the member `path` its new data: the existing entry of that name is
// reused (keeping its stored path unless `rewritePath`), otherwise a new entry
// is appended. Returns the entry's index.
int32_t RecordMember(atableentry& table, TNameIndex& index, const QString& path, uint32_t offset, uint32_t dsize,
                     uint32_t csize, bool rewritePath);

// Writes the table and tail at the end of data of a changed archive and makes
// the archive durable on disk (its data, and its folder, where a .pkx may
// have come or gone), so its backup may be removed afterwards. False when
// that failed: the archive then still needs its backup.
bool FinishAppend(TPckStream& pck, const atableentry& table, uint32_t key1, uint32_t key2);

// The archive's file table cannot be read: the archive is damaged, or is no
// archive at all.
class EPckDamaged : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

class TPckWriter {
 public:
  // What becomes of the table backup once Finish has written the table.
  enum class TBackupAfterFinish {
    Remove,  // nothing needs it any more
    Keep,    // the caller removes it, after work of its own that it guards
  };

  // Loads the archive's table and opens it for writing. With a `backupPath`,
  // the table is first saved there; an interrupted writer leaves it for
  // RestoreFileTable. Raises EPckDamaged when the table cannot be read,
  // EFOpenError when the archive cannot be opened, EInOutError when the disk
  // fails to read, and what saving the backup raises; nothing is written then.
  explicit TPckWriter(const QString& archivePath, const QString& backupPath = {},
                      uint16_t mode = fmOpenReadWriteExclusive,
                      TBackupAfterFinish afterFinish = TBackupAfterFinish::Remove);
  ~TPckWriter();

  // What loading the table found.
  const TTableFacts& Facts() const { return facts_; }
  // The table as it stands, members stored since included.
  const atableentry& Table() const { return table_; }
  // Position in Table() of the member whose key (MemberKey) is `key`; -1
  // when there is none.
  int32_t Find(const QString& key) const { return index_.value(key, -1); }
  // The open archive, to read members from; Finish closes it.
  TPckStream& Stream();
  // Whether `storedSize` more bytes fit below 4 GiB with table and tail.
  bool HasRoomFor(int64_t storedSize) const;
  // Whether anything was stored since the table was last written.
  bool Changed() const { return pck_ && pck_->Changed(); }

  // Stores `size` bytes of `content` (read from its position) under `path`,
  // packed at zlib level 9 when that is smaller than the content.
  void AddContent(const QString& path, TStream& content, int64_t size);
  // Stores a member delivered zlib-packed: as delivered when that is smaller
  // than its content, otherwise inflated and stored raw.
  void AddPacked(const QString& path, TStream& packed, int64_t packedSize, int64_t contentSize);
  // Stores `storedSize` bytes of `stored` (from its position) as they are,
  // for a member of `contentSize` bytes: the entry of that name takes them
  // (keeping its stored path unless `rewritePath`), or a new one is added.
  // Raises, before anything is written, when they would not fit, and when
  // the write fails (the end of data then stays where it was).
  void Store(const QString& path, TStream& stored, int64_t storedSize, int64_t contentSize,
             bool rewritePath = false);
  // Writes the table and tail, makes them durable and only then removes the
  // backup (unless it is kept); false when that failed (the backup is kept).
  bool Finish();

 private:
  QString path_;
  QString backupPath_;
  TBackupAfterFinish afterFinish_;
  std::unique_ptr<TPckStream> pck_;
  atableentry table_;
  TNameIndex index_;
  TTableFacts facts_;
  uint32_t key1_ = 0;
  uint32_t key2_ = 0;
};
