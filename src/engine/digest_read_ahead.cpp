#include "engine/digest_read_ahead.h"

#include "catalog/file_list.h"
#include "catalog/md5.h"
#include "engine/archive_set.h"
#include "engine/list_names.h"
#include "engine/loose_files.h"
#include "pck/file_stream.h"
#include "pck/pck_members.h"
#include "platform/file_system.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace {

// Enough read ahead to keep every core busy while the engine's own thread
// reads, opens archives and compares; a large member passes alone beside it.
// A loose file larger than this is hashed when the engine comes to it.
constexpr int64_t kReadAheadBytes = 16 * 1024 * 1024;
constexpr size_t kReadAheadItems = 2048;

QString DigestOf(const QByteArray& content) {
  TMd5Stream digest;
  digest.WriteBuffer(content.constData(), content.size());
  return digest.Digest();
}

// Work that raises, in its place among the others, what reading raised.
platform::TOrderedPool<QString>::TWork Raising(std::exception_ptr error) {
  return [error]() -> QString { std::rethrow_exception(error); };
}

const fileTableEntry& MemberOf(TEngineRun& run, int archive, int32_t position) {
  return run.archives.at(static_cast<size_t>(archive)).writer->Table().at(static_cast<size_t>(position));
}

}  // namespace

TDigestReadAhead::TDigestReadAhead(TEngineRun& run, const QStringList& list, QString realClientFolder)
    : run_(run),
      list_(list),
      realClientFolder_(std::move(realClientFolder)),
      pool_(platform::TPoolLimits{platform::UsableCores(), kReadAheadBytes, kReadAheadItems}) {}

std::optional<QString> TDigestReadAhead::MemberDigest(int entry, int archive, int32_t position) {
  if (const std::optional<TAhead> ahead = Reach(entry)) {
    std::optional<QString> digest;
    try {
      digest = pool_.Take();
    } catch (const std::exception&) {
      // Unreadable: no digest.
    }
    const fileTableEntry& member = MemberOf(run_, archive, position);
    if (ahead->archive == archive && ahead->position == position && ahead->offset == member.fileDataOffset &&
        ahead->dsize == member.fileDataDecompressedSize && ahead->csize == member.fileDataCompressedSize)
      return digest;
  }
  return MemberDigestInPlace(archive, position);
}

QString TDigestReadAhead::LooseFileDigest(int entry, const QString& path) {
  if (const std::optional<TAhead> ahead = Reach(entry)) {
    QString digest;
    std::exception_ptr error;
    try {
      digest = pool_.Take();
    } catch (...) {
      error = std::current_exception();
    }
    const auto replaced = replaced_.constFind(platform::PathIdentity(path));
    const bool current = replaced == replaced_.constEnd() || ahead->given >= replaced.value();
    if (ahead->archive < 0 && platform::PathIdentity(ahead->path) == platform::PathIdentity(path) && current) {
      if (error) std::rethrow_exception(error);
      return digest;
    }
  }
  return FileMD5(path);
}

void TDigestReadAhead::Replacing(const QString& path) { replaced_.insert(platform::PathIdentity(path), given_); }

std::optional<TDigestReadAhead::TAhead> TDigestReadAhead::Reach(int entry) {
  DropBefore(entry);
  next_ = std::max(next_, entry);
  ReadAhead();
  if (ahead_.empty() || ahead_.front().entry != entry) return std::nullopt;
  TAhead front = std::move(ahead_.front());
  ahead_.pop_front();
  return front;
}

void TDigestReadAhead::ReadAhead() {
  while (next_ < list_.size()) {
    TAhead ahead;
    const TLook look = Look(next_, ahead);
    if (look == TLook::Wait) return;
    if (look != TLook::Skip && !pool_.HasRoomFor(ahead.bytes)) return;
    if (look == TLook::Member) ReadMember(std::move(ahead));
    if (look == TLook::LooseFile) ReadLooseFile(std::move(ahead));
    ++next_;
  }
}

TDigestReadAhead::TLook TDigestReadAhead::Look(int entry, TAhead& ahead) {
  const QString listed = SplitListLine(list_.at(entry)).path;
  const QString path = listed.toLower();
  // The engine skips these names, reporting them.
  if (path.isEmpty() || IsBrokenListName(path)) return TLook::Skip;
  ahead.entry = entry;
  ahead.archive = ArchiveFor(run_, path);
  if (ahead.archive < 0) return LookAtLooseFile(listed, ahead);
  PckTemplate& archive = run_.archives.at(static_cast<size_t>(ahead.archive));
  // The engine opens an archive when it comes to the first entry in it, and
  // what opening it says must come in its place.
  if (!archive.initialized) return TLook::Wait;
  ahead.position = archive.writer->Find(path);
  if (ahead.position < 0) return TLook::Skip;
  const fileTableEntry& member = MemberOf(run_, ahead.archive, ahead.position);
  if (!MemberInsideDataArea(member, archive.writer->Stream().FileTableOffset())) return TLook::Skip;
  ahead.offset = member.fileDataOffset;
  ahead.dsize = member.fileDataDecompressedSize;
  ahead.csize = member.fileDataCompressedSize;
  ahead.bytes = StoredByteCount(member);
  // A large member is hashed in place when the engine comes to it, as it is
  // read: held whole here, it would cost its size in memory.
  if (ahead.bytes > kReadAheadBytes) return TLook::Skip;
  return TLook::Member;
}

TDigestReadAhead::TLook TDigestReadAhead::LookAtLooseFile(const QString& listed, TAhead& ahead) const {
  ahead.path = LooseFilePath(run_.Session().launcherDir, listed);
  const QString native = platform::NativePath(ahead.path);
  // The engine never follows a name out of the client folder; and only a
  // plain file can be read without waiting on whatever else is there.
  if (LeadsOutsideFolder(realClientFolder_, native)) return TLook::Skip;
  const QFileInfo file(native);
  if (!file.isFile() || file.size() > kReadAheadBytes) return TLook::Skip;
  ahead.bytes = file.size();
  return TLook::LooseFile;
}

void TDigestReadAhead::ReadMember(TAhead ahead) {
  PckTemplate& archive = run_.archives.at(static_cast<size_t>(ahead.archive));
  const fileTableEntry member = MemberOf(run_, ahead.archive, ahead.position);
  platform::TOrderedPool<QString>::TWork work;
  try {
    work = [member, stored = ReadStoredBytes(archive.writer->Stream(), member)] {
      TMd5Stream content;
      WriteStoredContent(member, stored, content);
      return content.Digest();
    };
  } catch (...) {
    work = Raising(std::current_exception());
  }
  Give(std::move(ahead), std::move(work));
}

void TDigestReadAhead::ReadLooseFile(TAhead ahead) {
  platform::TOrderedPool<QString>::TWork work;
  try {
    TFileStream file(ahead.path, fmOpenReadShared);
    QByteArray content(static_cast<qsizetype>(file.Size()), Qt::Uninitialized);
    file.ReadBuffer(content.data(), content.size());
    work = [content] { return DigestOf(content); };
  } catch (...) {
    work = Raising(std::current_exception());
  }
  Give(std::move(ahead), std::move(work));
}

void TDigestReadAhead::Give(TAhead ahead, platform::TOrderedPool<QString>::TWork work) {
  ahead.given = given_++;
  pool_.Give(ahead.bytes, std::move(work));
  ahead_.push_back(std::move(ahead));
}

void TDigestReadAhead::DropBefore(int entry) {
  while (!ahead_.empty() && ahead_.front().entry < entry) {
    ahead_.pop_front();
    try {
      pool_.Take();
    } catch (...) {
      // Nobody asked for it.
    }
  }
}

std::optional<QString> TDigestReadAhead::MemberDigestInPlace(int archive, int32_t position) {
  PckTemplate& pck = run_.archives.at(static_cast<size_t>(archive));
  // Only the digest is compared, so the content goes from the inflater
  // straight into it: the member is never held whole.
  TMd5Stream content;
  try {
    ReadMemberContent(pck.writer->Stream(), MemberOf(run_, archive, position), content);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return content.Digest();
}
