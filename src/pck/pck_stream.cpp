/*
 * Presents a .pck file and its .pkx continuation as one run of bytes, split at PckSplitOffset. The
 * logical position is the sum of the two files' positions, which works only because the .pkx stays
 * at 0 while the .pck stands short of the split. Seeks set up that state, and Read and Write rely
 * on it when they cross over. AssignPkxFile attaches the second file on demand and may leave it
 * unattached, so its callers check PkxFile afterwards.
 */
#include "pck/pck_stream.h"

#include "platform/file_system.h"
#include "platform/path_case.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int64_t kCopyChunk = 65535;

// The chunked copy both directions share: reads up to `count` bytes and writes
// what each read delivered.
int64_t CopyChunks(TStream& source, TStream& dest, int64_t count) {
  if (count <= 0) return 0;
  std::vector<char> buffer(static_cast<size_t>(std::min(kCopyChunk, count)));
  int64_t copied = 0;
  while (copied < count) {
    const int64_t chunk = std::min<int64_t>(static_cast<int64_t>(buffer.size()), count - copied);
    const int64_t got = source.Read(buffer.data(), chunk);
    // A source that runs dry ends the copy with a short count, while a failed write raises from
    // WriteBuffer. A count of 100000 takes chunks of 65535 and 34465.
    if (got <= 0) break;
    dest.WriteBuffer(buffer.data(), got);
    copied += got;
  }
  return copied;
}

}  // namespace

QString PkxFileNameFor(const QString& pckFileName) {
  const QString pkx = pckFileName.chopped(4) + QStringLiteral(".pkx");
  // Without a separator lastIndexOf gives -1, so the folder part is empty and the name is the
  // whole string.
  const qsizetype cut = std::max(pkx.lastIndexOf(QLatin1Char('\\')), pkx.lastIndexOf(QLatin1Char('/')));
  return platform::ResolveLetterCase(pkx.left(cut + 1), pkx.mid(cut + 1));
}

TPckStream::TPckStream(const QString& fileName, uint16_t mode)
    : Pck(fileName, mode), PckFileName_(fileName), FileMode(mode) {
  SetChanged(false);
  if (Pck.Size() >= PckSplitOffset) AssignPkxFile();
}

TPckStream::~TPckStream() = default;

void TPckStream::AssignPkxFile() {
  if (PkxFile || Pck.Size() < PckSplitOffset) return;
  PkxFileName_ = PkxFileNameFor(PckFileName_);
  // The temporary stream closes at the end of this statement, leaving an empty file for the next
  // line to open in FileMode.
  if (!platform::FileExists(PkxFileName_)) TFileStream(PkxFileName_, fmCreate);
  PkxFile = std::make_unique<TFileStream>(PkxFileName_, FileMode);
}

int64_t TPckStream::LogicalPosition() { return Pck.Position() + (PkxFile ? PkxFile->Position() : 0); }

void TPckStream::SetLogicalPosition(int64_t position) {
  if (position < 0) throw EStreamError(QStringLiteral("Seek before the start of \"%1\"").arg(PckFileName_));
  if (position < PckSplitOffset) {
    // Rewound so that the sum in LogicalPosition equals position and a transfer crossing the split
    // starts at the .pkx's first byte.
    if (PkxFile) PkxFile->SetPosition(0);
    Pck.SetPosition(position);
    return;
  }
  Pck.SetPosition(PckSplitOffset);
  AssignPkxFile();
  if (!PkxFile)
    throw EStreamError(QStringLiteral("Seek beyond the end of \"%1\": the archive has no continuation file")
                           .arg(PckFileName_));
  PkxFile->SetPosition(position - PckSplitOffset);
}

int64_t TPckStream::Seek(int64_t offset, TSeekOrigin origin) {
  // Asking for the position must move nothing; going through SetLogicalPosition would attach or
  // demand a .pkx when the position is exactly the split.
  if (origin == TSeekOrigin::Current && offset == 0) return LogicalPosition();
  const int64_t base = origin == TSeekOrigin::Begin ? 0 : origin == TSeekOrigin::Current ? LogicalPosition() : Size();
  SetLogicalPosition(base + offset);
  return base + offset;
}

int64_t TPckStream::Size() { return Pck.Size() + (PkxFile ? PkxFile->Size() : 0); }

void TPckStream::SetSize(int64_t size) {
  if (size > PckSplitOffset) {
    AssignPkxFile();
    if (!PkxFile)
      throw EStreamError(QStringLiteral("Cannot resize \"%1\" beyond its .pck file: no continuation file is attached")
                             .arg(PckFileName_));
    PkxFile->SetSize(size - PckSplitOffset);
    return;
  }
  if (Size() > PckSplitOffset) {
    // Closed before the deletion, since Windows can refuse to delete an open file.
    PkxFile.reset();
    if (!platform::DeleteFileAt(PkxFileName_))
      throw EStreamError(QStringLiteral("Cannot delete \"%1\"").arg(PkxFileName_));
  }
  Pck.SetSize(size);
}

int64_t TPckStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t p = LogicalPosition();
  if (p >= PckSplitOffset) {
    AssignPkxFile();
    return PkxFile ? PkxFile->Read(buffer, count) : 0;
  }
  if (p + count <= PckSplitOffset) return Pck.Read(buffer, count);
  // With 10 bytes left before the split and a count of 30, head is 10 and the other 20 come from
  // the .pkx, which stands at 0.
  const int64_t head = PckSplitOffset - p;
  const int64_t gotHead = Pck.Read(buffer, head);
  if (gotHead < head) return gotHead;
  AssignPkxFile();
  if (!PkxFile) return gotHead;
  const int64_t gotTail = PkxFile->Read(static_cast<char*>(buffer) + head, count - head);
  return gotTail < 0 ? gotHead : gotHead + gotTail;
}

int64_t TPckStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t p = LogicalPosition();
  if (p >= PckSplitOffset) {
    AssignPkxFile();
    return PkxFile ? PkxFile->Write(buffer, count) : -1;
  }
  if (p + count <= PckSplitOffset) return Pck.Write(buffer, count);
  const int64_t head = PckSplitOffset - p;
  const int64_t putHead = Pck.Write(buffer, head);
  if (putHead < head) return putHead;
  // The head has just filled the .pck, so the size check in AssignPkxFile passes even if the file
  // was too short before.
  AssignPkxFile();
  if (!PkxFile) return putHead;
  const int64_t putTail = PkxFile->Write(static_cast<const char*>(buffer) + head, count - head);
  return putTail < 0 ? putHead : putHead + putTail;
}

void TPckStream::FlushToDisk() {
  Pck.FlushToDisk();
  if (PkxFile) PkxFile->FlushToDisk();
}

int64_t TPckStream::CopyFromStream(TStream& source, int64_t count) { return CopyChunks(source, *this, count); }

int64_t TPckStream::CopyToPck(TPckStream& dest, int64_t count) { return CopyChunks(*this, dest, count); }

int64_t TPckStream::CopyTo(TStream& dest, int64_t count) {
  if (count <= 0) return 0;
  return dest.CopyFrom(*this, count);
}
