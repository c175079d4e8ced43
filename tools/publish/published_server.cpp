/*
 * Rebuilds the state of the last publishing run from the files it left in the server folder. The
 * descriptor is read first because its version decides everything after it: none means a first
 * run, and a valid one makes the full list compulsory and names the one leftover update list to
 * look for. The result is what a new client inventory is later compared with.
 */
#include "published_server.h"

#include "catalog/catalog.h"
#include "pck/pckutils.h"
#include "platform/file_system.h"
#include "publish_failure.h"
#include "server_files.h"

#include <limits>

namespace {

QByteArray ReadWholeFile(const QString& path) {
  TFileStream file(path, fmOpenReadShared);
  QByteArray bytes(static_cast<qsizetype>(file.Size()), Qt::Uninitialized);
  file.ReadBuffer(bytes.data(), bytes.size());
  return bytes;
}

// The descriptor at `path`, read as launchers read it.
TVersionDescriptor LoadDescriptor(const QString& path) {
  // A value that is no number becomes a failure naming file, key and value, so the operator can
  // find the line to mend.
  try {
    return ReadVersionDescriptor(TDescriptorText::FromBytes(ReadWholeFile(path)));
  } catch (const EVersionValueError& error) {
    throw TPublishFailure{
        QStringLiteral("%1: %2 is \"%3\", which is not a number").arg(path, error.key, error.value)};
  }
}

QStringList LoadList(const QString& path) {
  QStringList lines;
  if (!LoadListFile(path, lines))
    throw TPublishFailure{path + QStringLiteral(": not a file list (a zlib-packed UTF-16 text)")};
  return lines;
}

}  // namespace

TPublishedServer ReadPublishedServer(const QString& serverDir) {
  TPublishedServer server;
  const QString versionPath = ServerFilePath(serverDir, VersionFileName);
  // Without version.ini the other files are not looked at: the default result, with version 0 and
  // no files, makes the next update number 1.
  if (!platform::FileExists(versionPath)) return server;
  server.descriptor = LoadDescriptor(versionPath);
  const int version = server.descriptor.version;
  // Version 0 is kept for a server with no version.ini, so a file that states 0 or less is refused
  // and the two cases cannot be confused.
  if (version < 1)
    throw TPublishFailure{versionPath + QStringLiteral(": Version is %1, but a published server is at update 1 or "
                                                       "later")
                                            .arg(version)};
  // Launchers count updates in 32 bits: there is no update after this one.
  if (version == std::numeric_limits<int>::max())
    throw TPublishFailure{versionPath + QStringLiteral(": Version is %1, the highest update number launchers can "
                                                       "read, so no later update can be published")
                                            .arg(version)};

  const QString listPath = ServerFilePath(serverDir, FullListFileName);
  // Going on with an empty list would make a published server look as if it had no files at all.
  if (!platform::FileExists(listPath))
    throw TPublishFailure{listPath + QStringLiteral(": missing, but version.ini says update %1 is published; the "
                                                    "full list is what tells what changed")
                                         .arg(version)};
  for (const QString& text : LoadList(listPath)) {
    TListLine line = SplitListLine(text);
    // Lines without a path, such as a blank last line, name no file and are dropped.
    if (!line.path.isEmpty()) server.files.push_back(std::move(line));
  }

  // With version 7 published, update8.list can only come from a run that stopped before announcing
  // update 8. The limit check above also keeps this addition from overflowing.
  const QString leftover = UpdateListPath(serverDir, version + 1);
  if (platform::FileExists(leftover))
    for (const QString& text : LoadList(leftover)) {
      const QString path = SplitListLine(text).path;
      // Keys rather than paths are stored, and the set absorbs a path named twice.
      if (!path.isEmpty()) server.unfinished.insert(MemberKey(path));
    }
  return server;
}
