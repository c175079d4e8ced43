#include "net/member_transfer.h"

#include "catalog/md5.h"
#include "pck/zlib_codec.h"

#include <limits>

uint32_t MemberUnzippedSize(int64_t unzipped) {
  return unzipped <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(unzipped) : 0;
}

void TMemberTransfer::Execute() {
  UnzippedSize = 0;
  ContentDigest.clear();
  const QString name = FileNamePart(fname);
  try {
    // Each attempt starts from an empty buffer, so the tail of an earlier,
    // longer answer cannot stay behind a shorter one.
    T->Clear();
    const THttpOutcome outcome = Get(*T);
    if (!outcome.Ok()) ReportGetFailure(outcome, name);
    T->SetPosition(0);
    if (T->Size() > 0) MeasureContent();
    T->SetPosition(0);
    ok = true;
  } catch (const std::exception& error) {
    ReportFailure(QStringLiteral("Ошибка распаковки файла ") + name, QString::fromUtf8(error.what()));
  }
}

void TMemberTransfer::MeasureContent() {
  // Content past what UnzippedSize holds counts as not inflating, so
  // inflating stops there instead of running on through a packed bomb. The
  // content is hashed in the same pass, so the engine need not inflate it
  // again to check it.
  TMd5Stream content;
  UnzippedSize = MemberUnzippedSize(GetUnzippedSize(*T, std::numeric_limits<uint32_t>::max(), &content));
  if (UnzippedSize > 0) ContentDigest = content.Digest();
}
