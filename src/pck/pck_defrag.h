#pragma once
// Rewriting an archive compactly: every member's stored bytes copied, in
// table order, right behind the header, with a new table and tail; space that
// no entry covered (left by replaced members) and duplicate records are gone.
//
// The new archive is written beside the old one as <path>-defrag.pck (and
// <path>-defrag.pkx when it needs a continuation), flushed to disk, and only
// then switched in by renames, so that a complete archive is under the real
// name at every moment:
//   - new archive without continuation: the new .pck replaces the old one in
//     one rename; an old .pkx goes afterwards (a .pck below the split never
//     reads its .pkx, so it is harmless until then);
//   - new continuation, old archive without one: the new .pkx is renamed in
//     first (the old short .pck ignores it), then the new .pck replaces the old;
//   - both with continuations: no rename order switches two files at once.
//     The .pck goes first; should the run end before the .pkx follows, the
//     new .pck stands beside <path>-defrag.pkx alone, which
//     CompleteInterruptedDefrag recognises and completes.

#include <QString>

#include <cstdint>
#include <functional>

// Progress of a rewrite: `lastIndex` is the number of entries - 1; Step is
// called for entry `index` at most every 500 ms, and for the last entry.
struct TDefragProgress {
  std::function<void(int64_t lastIndex)> Started;
  std::function<void(int64_t index, int64_t lastIndex)> Step;
};

// The names of the rewrite's new archive beside `pckPath`.
QString DefragPckPath(const QString& pckPath);
QString DefragPkxPath(const QString& pckPath);

// Rewrites the archive at `pckPath` compactly. True when the rewritten
// archive has taken the old one's place (`failure` then may note an old
// .pkx that could not be removed; the archive is sound either way). False, with the reason in `failure`,
// when the archive is missing or damaged, has no members, or any step fails;
// the old archive then stays as it was and the new files are removed. The
// one exception is a failure of the very last rename of a two-part archive:
// the new .pck is then in place and `failure` says so; the next call of
// CompleteInterruptedDefrag (DefragArchive makes it first) finishes the switch.
bool DefragArchive(const QString& pckPath, QString& failure, const TDefragProgress& progress = {});

// Finishes a two-part switch that ended between its two renames: when the
// archive under `pckPath` does not load, its .pck is full and its size field
// is exactly what <path>-defrag.pkx completes, that file becomes the .pkx.
// A <path>-defrag.pkx left without its .pck otherwise is removed. True when
// the archive was completed.
bool CompleteInterruptedDefrag(const QString& pckPath);
