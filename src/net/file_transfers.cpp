#include "net/file_transfers.h"

#include "catalog/md5.h"
#include "net/operation_context.h"
#include "net/resumable_body.h"
#include "pck/file_stream.h"
#include "pck/tee_stream.h"
#include "pck/zlib_codec.h"
#include "platform/file_system.h"

#include <algorithm>
#include <optional>

// The target file, and on the way to it the inflater and the hash of the
// content. The content is hashed on its way to the file, so nobody reads it
// back to learn its sum.
class TFileTransfer::TBody : public TResumableBody {
 public:
  TBody(const QString& fname, bool unzip) : fname_(fname), unzip_(unzip) {}

  TInflatingStream* Inflater() { return inflater_ ? &*inflater_ : nullptr; }
  QString Digest() { return content_->Digest(); }

 protected:
  void Restart() override {
    inflater_.reset();
    hashedFile_.reset();
    content_.reset();
    file_.reset();
    file_.emplace(fname_, fmCreate);
    content_.emplace();
    hashedFile_.emplace(*file_, *content_);
    if (unzip_) inflater_.emplace(*hashedFile_, MaxInflatedFileSize);
  }
  TStream& Head() override { return inflater_ ? static_cast<TStream&>(*inflater_) : *file_; }
  // Packed data that did not inflate cleanly cannot be continued.
  bool Sound() const override { return !inflater_ || !inflater_->Failed(); }
  QString Problem() const override { return inflater_ ? inflater_->Problem() : QString(); }

 private:
  QString fname_;
  bool unzip_;
  std::optional<TFileStream> file_;
  std::optional<TMd5Stream> content_;
  std::optional<TTeeStream> hashedFile_;
  std::optional<TInflatingStream> inflater_;
};

TFileTransfer::TFileTransfer(const TOperationContext& context) : TTransfer(context) {}

TFileTransfer::~TFileTransfer() = default;

void TFileTransfer::CloseFile() { body_.reset(); }

void TFileTransfer::DiscardFile() {
  body_.reset();
  platform::DeleteFileAt(fname);
}

void TFileTransfer::Execute() {
  const QString name = FileNamePart(shownAs.isEmpty() ? fname : shownAs);
  contentDigest.clear();
  try {
    platform::ForceDirectories(platform::ExtractFileDir(fname));
    if (!body_) body_ = std::make_unique<TBody>(fname, unzip);
    const THttpResume* resume = body_->Resume(aUrl);
    const THttpOutcome outcome = Get(*body_, resume);
    body_->Settle(aUrl, outcome);
    if (outcome.failure == THttpFailure::TooLong) {
      // Nothing of an answer longer than its bound is kept, not even a
      // beginning for a later attempt.
      DiscardFile();
      ReportGetFailure(outcome, name);
      return;
    }
    // Content that does not inflate (or cannot be written) ends the fetch at
    // once, and is told as such when what arrived is judged.
    const bool arrived = outcome.Ok() || outcome.failure == THttpFailure::Unusable;
    if (!arrived) ReportGetFailure(outcome, name);
    const bool stopped = outcome.failure == THttpFailure::Stopped ||
                         (outcome.Ok() && context_.control.cancelled && SkipStoringWhenStopped());
    if (stopped) {
      // Nothing worth keeping arrived: the stop is all the player is told.
      body_->StartOver();
    } else {
      Store(arrived, outcome.expected, name);
    }
  } catch (const std::exception& error) {
    // The target could not be created or written: a failed transfer the
    // player is told about, not a silent one.
    body_.reset();
    ReportFailure(QStringLiteral("Ошибка загрузки файла ") + name, QString::fromUtf8(error.what()));
  }
}

void TFileTransfer::Store(bool arrived, int64_t expected, const QString& name) {
  TInflatingStream* inflater = body_->Inflater();
  if (inflater && inflater->DiskFull()) {
    // A full disk is mended by the player, and the file fetched again then:
    // the transfer fails, and the retry question says what to free.
    ReportDiskFull(name, inflater->Problem(), std::max(expected, inflater->Produced()));
    DiscardFile();
    return;
  }
  // An empty body has nothing to inflate: an empty file.
  if (arrived && inflater && inflater->Size() > 0 && !inflater->Complete())
    ReportFailure((inflater->WriteFailed() ? QStringLiteral("Ошибка записи файла ")
                                           : QStringLiteral("Ошибка распаковки файла ")) +
                      name,
                  inflater->Problem(), false);
  // An empty body is an empty file, whose sum is that of no data.
  if (arrived && inflater && (inflater->Size() == 0 || inflater->Complete())) contentDigest = body_->Digest();
  ok = true;
}
