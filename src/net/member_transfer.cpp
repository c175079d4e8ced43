#include "net/member_transfer.h"

#include "catalog/md5.h"
#include "pck/tee_stream.h"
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
    // The body is kept packed, as it came, and inflated and hashed as it
    // arrives: the work is done while the line brings the rest. Content past
    // what UnzippedSize holds counts as not inflating, so inflating stops
    // there instead of running on through a packed bomb.
    TMd5Stream content;
    TInflatingStream inflater(content, std::numeric_limits<uint32_t>::max());
    TTeeStream body(*T, inflater);
    const THttpOutcome outcome = Get(body);
    if (!outcome.Ok()) ReportGetFailure(outcome, name);
    T->SetPosition(0);
    if (T->Size() > 0 && inflater.Complete()) {
      UnzippedSize = MemberUnzippedSize(inflater.Produced());
      if (UnzippedSize > 0) ContentDigest = content.Digest();
    }
    ok = true;
  } catch (const std::exception& error) {
    ReportFailure(QStringLiteral("Ошибка распаковки файла ") + name, QString::fromUtf8(error.what()));
  }
}
