#include "net/file_workers.h"

#include "frontend/operation_control.h"
#include "net/transfer_state.h"
#include "pck/file_stream.h"
#include "pck/memory_stream.h"
#include "pck/zlib_codec.h"
#include "platform/file_system.h"

#include <memory>

namespace {

// Puts the body into the file: inflated, or as it came.
void StoreBody(TMemoryStream& body, TFileStream& file, bool unzip) {
  body.SetPosition(0);
  if (body.Size() == 0) return;
  if (unzip)
    UnzipToStream(body, file, body.Size());
  else
    file.WriteBuffer(body.Memory(), body.Size());
}

}  // namespace

void TDownloadZippedFile::Execute() {
  const QString name = FileNamePart(fname);
  try {
    platform::ForceDirectories(platform::ExtractFileDir(fname));
    auto file = std::make_unique<TFileStream>(fname, fmCreate);
    TMemoryStream body;
    const THttpOutcome outcome = Get(body);
    if (!outcome.Ok()) ReportGetFailure(outcome, name, FirstMessage());
    // A GET cut short by a stop leaves nothing worth storing or unpacking: the
    // target stays empty and the stop is all the player is told.
    const bool stopped = outcome.failure == THttpFailure::Stopped ||
                         (outcome.Ok() && Cancelled && SkipStoringWhenStopped());
    if (!stopped) {
      try {
        StoreBody(body, *file, unzip);
      } catch (const std::exception& error) {
        // What does not unpack is kept as it came, behind what was written.
        file->WriteBuffer(body.Memory(), body.Size());
        ReportFailure(QStringLiteral("Ошибка распаковки файла ") + name, QString::fromUtf8(error.what()),
                      FirstMessage());
      }
      TransferOk = true;
    }
  } catch (const std::exception& error) {
    // The target could not be created or written: a failed transfer the
    // player is told about, not a silent one.
    ReportFailure(QStringLiteral("Ошибка загрузки файла ") + name, QString::fromUtf8(error.what()), FirstMessage());
  }
  TransferDone = true;
}
