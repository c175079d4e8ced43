#pragma once
// The transfer that fetches an archive member: the body stays packed, as the
// update server sent it, in the caller's stream `T` (a spill stream, so that
// a large member goes to a scratch file instead of memory); UnzippedSize is the size
// it inflates to (0 when it does not inflate, or inflates to 4 GiB or more),
// and ContentDigest the MD5 of that content, both taken while the body
// arrives (empty when UnzippedSize is 0).
//
// A download call runs the same transfer for each of its attempts: when an
// attempt broke off, the next one continues the member from where it stopped
// (see TResumableBody).

#include "net/transfer.h"
#include "pck/stream.h"

#include <memory>

class TMemberTransfer : public TTransfer {
 public:
  explicit TMemberTransfer(const TOperationContext& context);
  ~TMemberTransfer() override;

  QString fname;  // the member's name, for messages
  TStream* T = nullptr;
  uint32_t UnzippedSize = 0;
  QString ContentDigest;

 protected:
  void Execute() override;

 private:
  class TBody;
  std::unique_ptr<TBody> body_;
};

// The inflated size as UnzippedSize holds it. It has 32 bits: content of
// 4 GiB or more cannot be told in it (and no archive member can hold it), so
// it counts as content that does not inflate, 0, rather than as its size cut
// to 32 bits.
uint32_t MemberUnzippedSize(int64_t unzipped);
