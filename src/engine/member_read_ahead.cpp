#include "engine/member_read_ahead.h"

#include "catalog/file_list.h"
#include "catalog/md5.h"
#include "engine/archive_set.h"
#include "pck/pck_members.h"

#include <algorithm>

namespace {

// Enough stored bytes ahead to keep every core busy with small members; a
// large member passes alone beside them.
constexpr int64_t kReadAheadBytes = 8 * 1024 * 1024;

// Hashes a member's content from the stored bytes read for it; none when
// they do not unpack.
std::optional<QString> DigestOfStored(const fileTableEntry& member, const QByteArray& stored) {
  TMd5Stream content;
  try {
    WriteStoredContent(member, stored, content);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return content.Digest();
}

}  // namespace

TMemberReadAhead::TMemberReadAhead(TEngineRun& run, const QStringList& list)
    : run_(run), list_(list), pool_(platform::TPoolLimits{platform::UsableCores(), kReadAheadBytes, 1024}) {}

std::optional<QString> TMemberReadAhead::Digest(int entry, int archive, int32_t position) {
  DropBefore(entry);
  next_ = std::max(next_, entry);
  ReadAhead();
  if (!ahead_.empty() && ahead_.front().entry == entry) {
    const TAhead ahead = ahead_.front();
    ahead_.pop_front();
    std::optional<QString> digest = pool_.Take();
    const fileTableEntry& member =
        run_.archives.at(static_cast<size_t>(archive)).writer->Table().at(static_cast<size_t>(position));
    if (ahead.archive == archive && ahead.position == position && ahead.offset == member.fileDataOffset &&
        ahead.dsize == member.fileDataDecompressedSize && ahead.csize == member.fileDataCompressedSize)
      return digest;
  }
  return DigestInPlace(archive, position);
}

void TMemberReadAhead::ReadAhead() {
  while (next_ < list_.size()) {
    TAhead read;
    const TLook look = Look(next_, read);
    if (look == TLook::Wait) return;
    if (look == TLook::Member) {
      PckTemplate& archive = run_.archives.at(static_cast<size_t>(read.archive));
      const fileTableEntry& member = archive.writer->Table().at(static_cast<size_t>(read.position));
      const int64_t bytes = StoredByteCount(member);
      if (!pool_.HasRoomFor(bytes)) return;
      std::optional<QByteArray> stored;
      try {
        stored = ReadStoredBytes(archive.writer->Stream(), member);
      } catch (const std::exception&) {
        // Unreadable: its digest is none, in its place among the others.
      }
      pool_.Give(bytes, [member, stored = std::move(stored)]() -> std::optional<QString> {
        if (!stored) return std::nullopt;
        return DigestOfStored(member, *stored);
      });
      ahead_.push_back(read);
    }
    ++next_;
  }
}

TMemberReadAhead::TLook TMemberReadAhead::Look(int entry, TAhead& read) {
  const QString path = SplitListLine(list_.at(entry)).path.toLower();
  if (path.isEmpty()) return TLook::Skip;
  const int archiveIndex = ArchiveFor(run_, path);
  if (archiveIndex < 0) return TLook::Skip;
  PckTemplate& archive = run_.archives.at(static_cast<size_t>(archiveIndex));
  // The engine opens an archive when it comes to the first entry in it, and
  // what opening it says must come in its place.
  if (!archive.initialized) return TLook::Wait;
  const int32_t position = archive.writer->Find(path);
  if (position < 0) return TLook::Skip;
  const fileTableEntry& member = archive.writer->Table().at(static_cast<size_t>(position));
  if (!MemberInsideDataArea(member, archive.writer->Stream().FileTableOffset())) return TLook::Skip;
  read = {entry,
          archiveIndex,
          position,
          member.fileDataOffset,
          member.fileDataDecompressedSize,
          member.fileDataCompressedSize};
  return TLook::Member;
}

void TMemberReadAhead::DropBefore(int entry) {
  while (!ahead_.empty() && ahead_.front().entry < entry) {
    ahead_.pop_front();
    pool_.Take();
  }
}

std::optional<QString> TMemberReadAhead::DigestInPlace(int archive, int32_t position) {
  PckTemplate& pck = run_.archives.at(static_cast<size_t>(archive));
  const fileTableEntry& member = pck.writer->Table().at(static_cast<size_t>(position));
  // Only the digest is compared, so the content goes from the inflater
  // straight into it: the member is never held whole.
  TMd5Stream content;
  try {
    ReadMemberContent(pck.writer->Stream(), member, content);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return content.Digest();
}
