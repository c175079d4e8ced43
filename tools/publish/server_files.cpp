/*
 * Maps names and client keys to places in the server folder and replaces the files there. All
 * writing goes through ReplaceServerFile, which creates the folder, hands the caller's writer a
 * temporary file and turns its errors into failures naming the target. The other replace functions
 * only supply what that writer puts in.
 */
#include "server_files.h"

#include "catalog/catalog.h"
#include "pck/pckutils.h"
#include "platform/durable_file.h"
#include "platform/file_system.h"
#include "publish_failure.h"

#include <limits>

QString ServerFilePath(const QString& serverDir, const char* name) {
  return serverDir + QLatin1Char('/') + QLatin1String(name);
}

QString UpdateListPath(const QString& serverDir, int step) {
  return serverDir + QStringLiteral("/update%1.list").arg(step);
}

QString PackedFilePath(const QString& serverDir, const QString& key) {
  // Every part of a server name is Base64 text, so no client path can lead
  // outside the element folder, whatever ".." or drive letters it holds.
  QString name = EncodeServerPath(key);
  // The encoded name still has backslashes between its parts; as slashes they become real
  // subfolders on every host.
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return serverDir + QStringLiteral("/element/") + name;
}

void ReplaceServerFile(const QString& path, const std::function<void(TStream&)>& write) {
  if (!platform::ForceDirectories(platform::ExtractFileDir(path)))
    throw TPublishFailure{path + QStringLiteral(": its folder cannot be created")};
  try {
    platform::ReplaceFileDurably(path, [&write](const QString& temporary) {
      // The stream lives only inside this callback, so the file is closed before it is moved into
      // place.
      TFileStream out(temporary, fmCreate);
      write(out);
    });
  } catch (const TPublishFailure&) {
    throw;
  } catch (const std::exception& error) {
    throw TPublishFailure{path + QStringLiteral(": cannot be written: ") + QString::fromUtf8(error.what())};
  }
}

void ReplaceWithBytes(const QString& path, const QByteArray& bytes) {
  ReplaceServerFile(path, [&bytes](TStream& out) { out.WriteBuffer(bytes.constData(), bytes.size()); });
}

QByteArray PackedForServer(TStream& content) {
  // Callers may have read the stream already, as PackedCopy does for its MD5 check; without the
  // rewind, packing would start from wherever that left off.
  content.SetPosition(0);
  TMemoryStream packed;
  DeflateWithin(content, content.Size(), packed, std::numeric_limits<int64_t>::max());
  return packed.Bytes();
}

void ReplaceWithCopy(const QString& path, const QString& source) {
  TFileStream in(source, fmOpenReadShared);
  ReplaceServerFile(path, [&in](TStream& out) { out.CopyFrom(in, in.Size()); });
}
