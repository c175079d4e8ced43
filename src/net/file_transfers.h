#pragma once
// The transfers that fetch a file to disk. The body goes into `fname` as it
// arrives, inflated on the way when `unzip` is set, so a file of any size
// costs no more memory than a block. The engine gives a temporary file beside
// the client file and judges what arrived before it replaces anything.
//
// A failed GET does not end the transfer early: what arrived stays in the file
// (nothing after an error status). A GET cut short by a stop leaves the file
// empty. Content that does not inflate, or cannot be written, is told in the
// log but fails no transfer: asking again would not mend it, and whoever
// called judges the file by its content.
//
// A download call runs the same transfer for each of its attempts: when an
// attempt broke off, the next one continues the file from where it stopped
// (see TResumableBody). The file stays open from the first attempt until the
// transfer is destroyed.

#include "net/transfer.h"

#include <memory>

// The largest content a packed download may inflate to: more is damage or a
// packed bomb, not a client file.
inline constexpr int64_t MaxInflatedFileSize = int64_t{4} * 1024 * 1024 * 1024;

class TFileTransfer : public TTransfer {
 public:
  explicit TFileTransfer(const TOperationContext& context);
  ~TFileTransfer() override;

  QString fname;
  // The name the messages give the file; fname when empty.
  QString shownAs;
  bool unzip = false;
  // After a transfer with `unzip` whose content arrived whole (or whose body
  // was empty): its MD5, taken as it was written; empty otherwise.
  QString contentDigest;

  // Closes the target file, so that what a complete attempt wrote can be read
  // back whole; a further attempt writes the file anew.
  void CloseFile();

 protected:
  void Execute() override;
  // Whether a GET that completed although a stop was requested stores nothing.
  virtual bool SkipStoringWhenStopped() const { return false; }

 private:
  class TBody;
  std::unique_ptr<TBody> body_;
  // Closes and removes the target: nothing of what arrived is kept, and a
  // further attempt starts from nothing.
  void DiscardFile();
  // Tells what arrived (the whole body, or a body that ended as unusable)
  // and keeps its sum; the transfer counts as done. `expected`: the body's
  // announced size.
  void Store(bool arrived, int64_t expected, const QString& name);
};

// The plain file transfer of DownloadFile: after a stop it leaves the target
// file empty.
class TPlainFileTransfer : public TFileTransfer {
 public:
  using TFileTransfer::TFileTransfer;

 protected:
  bool SkipStoringWhenStopped() const override { return true; }
};
