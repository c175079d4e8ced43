#pragma once
// The engine's member digests, taken on every core. While the engine works
// through its list, the members the coming entries name are read here, on
// the operation's thread and in list order, and inflated and hashed on a
// small pool of threads; the engine takes each digest when it comes to its
// entry, so what it shows, asks and writes, and in which order, does not
// change. What is read ahead and not yet taken is bounded in bytes (a few
// MiB beyond the largest member among it).
//
// Only bytes below an archive's end of data are read ahead: the run appends
// behind that point and never changes what lies before it, so they are
// still the member's bytes when the engine comes to it. A member whose table
// entry changed meanwhile (stored again under the same name) is read once
// more then.

#include "engine/engine_run.h"
#include "platform/ordered_pool.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <optional>

class TMemberReadAhead {
 public:
  // Reads the members `list` names from `run`'s archives; both outlive this.
  TMemberReadAhead(TEngineRun& run, const QStringList& list);

  // The digest of the content of member `position` of archive `archive`
  // (open for the run), which list entry `entry` names; none when the member
  // cannot be read or does not unpack. Reads on ahead meanwhile. Entries come
  // in list order; an entry the engine passed by without asking is dropped.
  std::optional<QString> Digest(int entry, int archive, int32_t position);

 private:
  // A member read ahead: the entry that names it and where it was found.
  struct TAhead {
    int entry = 0;
    int archive = 0;
    int32_t position = 0;
    uint32_t offset = 0;
    uint32_t dsize = 0;
    uint32_t csize = 0;
  };
  // What an entry of the list is to the reading ahead.
  enum class TLook { Skip, Wait, Member };

  TEngineRun& run_;
  const QStringList& list_;
  platform::TOrderedPool<std::optional<QString>> pool_;
  // What has been given to the pool, oldest first.
  std::deque<TAhead> ahead_;
  // The next entry to look at.
  int next_ = 0;

  void ReadAhead();
  TLook Look(int entry, TAhead& member);
  void DropBefore(int entry);
  std::optional<QString> DigestInPlace(int archive, int32_t position);
};
