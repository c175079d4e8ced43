#pragma once
// The workers that fetch a file to disk: the body is held in memory and then
// stored in `fname`, inflated when `unzip` is set. A failed GET does not end
// the worker early: what arrived is stored all the same (nothing after an
// error status), so the caller finds the file in a defined state. A GET cut
// short by a stop stores nothing: the file stays empty.

#include "net/transfer_worker.h"

class TDownloadZippedFile : public TTransferWorker {
 public:
  QString fname;
  bool unzip = false;

 protected:
  void Execute() override;
  virtual TFirstMessage FirstMessage() const { return TFirstMessage::Message; }
  // Whether a GET that completed although a stop was requested stores nothing.
  virtual bool SkipStoringWhenStopped() const { return false; }
};

// The plain file worker of DownloadFile: announces failures with "отменено",
// and after a stop leaves the target file empty.
class TGetInetFile : public TDownloadZippedFile {
 protected:
  TFirstMessage FirstMessage() const override { return TFirstMessage::StopNote; }
  bool SkipStoringWhenStopped() const override { return true; }
};
