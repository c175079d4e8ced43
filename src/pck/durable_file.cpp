/*
 * Writes the new content beside the target and swaps it in only once it is flushed.
 */
#include "pck/durable_file.h"

#include "pck/file_stream.h"
#include "platform/file_system.h"

void ReplaceFileDurably(const QString& path, const std::function<void(TStream&)>& write,
                        const QString& temporarySuffix) {
  const QString temporary = path + temporarySuffix;
  try {
    {
      // The inner scope closes the stream before the rename, since Windows may refuse to move a
      // file still open.
      TFileStream out(temporary, fmCreate);
      write(out);
      out.FlushToDisk();
    }
    if (!platform::ReplaceFile(temporary, path))
      throw EStreamError(QStringLiteral("\"%1\" cannot be replaced by the new version written to \"%2\"")
                             .arg(path, temporary));
  } catch (...) {
    platform::DeleteFileAt(temporary);
    throw;
  }
}
