#pragma once
// The engine's digests, taken on every core. While the engine works through
// its list, what the coming entries name (archive members, and loose files
// of up to a few MiB) is read here, on the operation's thread and in list
// order, and inflated and hashed on a small pool of threads; the engine
// takes each digest when it comes to its entry, so what it shows, asks and
// writes, and in which order, does not change. What is read ahead and not
// yet taken is bounded in bytes (a few MiB beyond the largest item among
// it); a member or loose file larger than a few MiB is not read ahead but
// hashed, as it is read, when the engine comes to it.
//
// Nothing is read ahead that the engine would not read itself: a member only
// once the engine has opened its archive, a loose file only under a name the
// engine acts on, inside the client folder, and only a plain file.
//
// What was read must still be what the engine finds when it comes to the
// entry. Of members only bytes below an archive's end of data are read ahead:
// the run appends behind that point and never changes what lies before it; a
// member whose table entry changed meanwhile (stored again under the same
// name) is hashed afresh. A loose file the engine replaced after it was read
// ahead (Replacing) is hashed afresh too.

#include "engine/engine_run.h"
#include "platform/ordered_pool.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <optional>

class TDigestReadAhead {
 public:
  // Reads what `list` names from `run`'s archives and from the client folder
  // whose RealFolderPath is `realClientFolder`; run and list outlive this.
  TDigestReadAhead(TEngineRun& run, const QStringList& list, QString realClientFolder);

  // The digest of the content of member `position` of archive `archive`
  // (open for the run), which list entry `entry` names; none when the member
  // cannot be read or does not unpack. Reads on ahead meanwhile. Entries come
  // in list order; what the engine passed by without asking is dropped.
  std::optional<QString> MemberDigest(int entry, int archive, int32_t position);

  // The digest of the loose file `path` (LooseFilePath of the name entry
  // `entry` lists), as FileMD5 gives it; raises what FileMD5 raises when the
  // file cannot be read. Reads on ahead meanwhile.
  QString LooseFileDigest(int entry, const QString& path);

  // The engine is about to replace the loose file `path`: what was read of it
  // before is not its content any more.
  void Replacing(const QString& path);

 private:
  // What was read ahead for an entry and given to the pool.
  struct TAhead {
    int entry = 0;
    int archive = -1;  // -1: a loose file
    int32_t position = 0;
    uint32_t offset = 0;
    uint32_t dsize = 0;
    uint32_t csize = 0;
    QString path;       // a loose file's path
    int64_t bytes = 0;  // what it holds while it waits
    int64_t given = 0;  // how many items were given before it
  };
  // What an entry of the list is to the reading ahead.
  enum class TLook { Skip, Wait, Member, LooseFile };

  TEngineRun& run_;
  const QStringList& list_;
  QString realClientFolder_;
  platform::TOrderedPool<QString> pool_;
  // What has been given to the pool, oldest first.
  std::deque<TAhead> ahead_;
  // The next entry to look at.
  int next_ = 0;
  int64_t given_ = 0;
  // Loose files the engine replaced, with given_ at that moment.
  QHash<QString, int64_t> replaced_;

  std::optional<TAhead> Reach(int entry);
  void ReadAhead();
  TLook Look(int entry, TAhead& ahead);
  TLook LookAtLooseFile(const QString& listed, TAhead& ahead) const;
  void ReadMember(TAhead ahead);
  void ReadLooseFile(TAhead ahead);
  void Give(TAhead ahead, platform::TOrderedPool<QString>::TWork work);
  void DropBefore(int entry);
  std::optional<QString> MemberDigestInPlace(int archive, int32_t position);
};
