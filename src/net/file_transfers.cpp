#include "net/file_transfers.h"

#include "net/operation_context.h"
#include "catalog/md5.h"
#include "pck/file_stream.h"
#include "pck/tee_stream.h"
#include "pck/zlib_codec.h"
#include "platform/file_system.h"

#include <optional>

void TFileTransfer::Execute() {
  const QString name = FileNamePart(shownAs.isEmpty() ? fname : shownAs);
  try {
    platform::ForceDirectories(platform::ExtractFileDir(fname));
    TFileStream file(fname, fmCreate);
    // The content is hashed on its way to the file, so nobody reads it back
    // to learn its sum.
    TMd5Stream content;
    TTeeStream hashedFile(file, content);
    std::optional<TInflatingStream> inflater;
    if (unzip) inflater.emplace(hashedFile, MaxInflatedFileSize);
    const THttpOutcome outcome = Get(inflater ? static_cast<TStream&>(*inflater) : file);
    if (!outcome.Ok()) ReportGetFailure(outcome, name);
    const bool stopped = outcome.failure == THttpFailure::Stopped ||
                         (outcome.Ok() && context_.control.cancelled && SkipStoringWhenStopped());
    if (stopped) {
      // Nothing worth keeping arrived: the stop is all the player is told.
      file.SetSize(0);
    } else {
      // An empty body has nothing to inflate: an empty file.
      if (outcome.Ok() && inflater && inflater->Size() > 0 && !inflater->Complete())
        ReportFailure((inflater->WriteFailed() ? QStringLiteral("Ошибка записи файла ")
                                               : QStringLiteral("Ошибка распаковки файла ")) +
                          name,
                      inflater->Problem(), false);
      // An empty body is an empty file, whose sum is that of no data.
      if (outcome.Ok() && inflater && (inflater->Size() == 0 || inflater->Complete()))
        contentDigest = content.Digest();
      ok = true;
    }
  } catch (const std::exception& error) {
    // The target could not be created or written: a failed transfer the
    // player is told about, not a silent one.
    ReportFailure(QStringLiteral("Ошибка загрузки файла ") + name, QString::fromUtf8(error.what()));
  }
}
