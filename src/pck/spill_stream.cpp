#include "pck/spill_stream.h"

#include "platform/file_system.h"

TSpillStream::TSpillStream(QString spillPath, int64_t memoryBytes)
    : spillPath_(std::move(spillPath)), memoryBytes_(memoryBytes) {}

TSpillStream::~TSpillStream() { RemoveFile(); }

TStream& TSpillStream::Current() { return file_ ? static_cast<TStream&>(*file_) : memory_; }

int64_t TSpillStream::Read(void* buffer, int64_t count) { return Current().Read(buffer, count); }

int64_t TSpillStream::Write(const void* buffer, int64_t count) {
  if (!file_ && memory_.Position() + count > memoryBytes_) Spill();
  return Current().Write(buffer, count);
}

int64_t TSpillStream::Seek(int64_t offset, TSeekOrigin origin) { return Current().Seek(offset, origin); }

int64_t TSpillStream::Size() { return Current().Size(); }

void TSpillStream::SetSize(int64_t size) {
  if (!file_ && size > memoryBytes_) Spill();
  Current().SetSize(size);
}

void TSpillStream::Clear() {
  RemoveFile();
  memory_.Clear();
}

void TSpillStream::Spill() {
  const int64_t position = memory_.Position();
  // A name left by an earlier run is only scratch: it is made anew.
  file_.emplace(spillPath_, fmCreate);
  file_->WriteBuffer(memory_.Memory(), memory_.Size());
  file_->SetPosition(position);
  memory_.Clear();
}

void TSpillStream::RemoveFile() {
  if (!file_) return;
  file_.reset();
  platform::DeleteFileAt(spillPath_);
}
