#pragma once
// The worker that fetches an archive member: the body stays packed, as the
// update server sent it, in the caller's buffer `T`; UnzippedSize is the size
// it inflates to (0 when it does not inflate).

#include "net/transfer_worker.h"
#include "pck/memory_stream.h"

class TDownloadPCKFile : public TTransferWorker {
 public:
  QString fname;  // the member's name, for messages
  TMemoryStream* T = nullptr;
  uint32_t UnzippedSize = 0;

 protected:
  void Execute() override;
};
