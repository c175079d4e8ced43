#include "net/member_transfer.h"

#include "catalog/md5.h"
#include "net/resumable_body.h"
#include "pck/tee_stream.h"
#include "pck/zlib_codec.h"

#include <limits>
#include <optional>

// The body is kept packed, as it came, and inflated and hashed as it
// arrives: the work is done while the line brings the rest. Content past
// what UnzippedSize holds counts as not inflating, so inflating stops there
// instead of running on through a packed bomb.
class TMemberTransfer::TBody : public TResumableBody {
 public:
  explicit TBody(TStream& kept) : kept_(kept) {}

  TInflatingStream& Inflater() { return *inflater_; }
  QString Digest() { return content_->Digest(); }

 protected:
  void Restart() override {
    tee_.reset();
    inflater_.reset();
    content_.reset();
    // A new beginning starts from an empty buffer, so the tail of an earlier,
    // longer answer cannot stay behind a shorter one.
    kept_.SetSize(0);
    kept_.SetPosition(0);
    content_.emplace();
    inflater_.emplace(*content_, std::numeric_limits<uint32_t>::max());
    tee_.emplace(kept_, *inflater_);
  }
  TStream& Head() override { return *tee_; }
  // Bytes that do not inflate may be anything: the next ones cannot follow.
  bool Sound() const override { return !inflater_->Failed(); }
  QString Problem() const override { return inflater_->Problem(); }

 private:
  TStream& kept_;
  std::optional<TMd5Stream> content_;
  std::optional<TInflatingStream> inflater_;
  std::optional<TTeeStream> tee_;
};

TMemberTransfer::TMemberTransfer(const TOperationContext& context) : TTransfer(context) {}

TMemberTransfer::~TMemberTransfer() = default;

uint32_t MemberUnzippedSize(int64_t unzipped) {
  return unzipped <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(unzipped) : 0;
}

void TMemberTransfer::Execute() {
  UnzippedSize = 0;
  ContentDigest.clear();
  const QString name = FileNamePart(fname);
  try {
    if (!body_) body_ = std::make_unique<TBody>(*T);
    const THttpResume* resume = body_->Resume(aUrl);
    // Written from the end of what is kept.
    T->Seek(0, TSeekOrigin::End);
    const THttpOutcome outcome = Get(*body_, resume);
    body_->Settle(aUrl, outcome);
    // Nothing of an answer longer than its bound is kept.
    if (outcome.failure == THttpFailure::TooLong) body_->StartOver();
    // Bytes that do not inflate end the fetch at once; that they do not is
    // judged where the member would be stored, as for any such member.
    if (!outcome.Ok() && outcome.failure != THttpFailure::Unusable) ReportGetFailure(outcome, name);
    T->SetPosition(0);
    if (T->Size() > 0 && body_->Inflater().Complete()) {
      UnzippedSize = MemberUnzippedSize(body_->Inflater().Produced());
      if (UnzippedSize > 0) ContentDigest = body_->Digest();
    }
    ok = true;
  } catch (const std::exception& error) {
    body_.reset();
    ReportFailure(QStringLiteral("Ошибка распаковки файла ") + name, QString::fromUtf8(error.what()));
  }
}
