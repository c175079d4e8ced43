#include "publisher.h"

#include "client_reader.h"
#include "descriptor/version_descriptor.h"
#include "list_file_packer.h"
#include "platform/file_system.h"
#include "platform/run_in_order.h"
#include "progress_meter.h"
#include "publish_failure.h"
#include "publish_folders.h"
#include "release_writer.h"
#include "server_files.h"
#include "server_signer.h"
#include "signing_key.h"
#include "update_plan.h"

#include <QDateTime>
#include <QFileInfo>

#include <cstdio>
#include <optional>

namespace {

// The launcher's self-update refuses a smaller download as broken.
constexpr int64_t kMinLauncherBytes = 1000000;

void Say(const QString& line) { std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout); }

void Warn(const QString& line) {
  std::fputs((QStringLiteral("mirvane-publish: warning: ") + line + QLatin1Char('\n')).toUtf8().constData(), stderr);
}

// "1 file", "2 files".
QString Files(qsizetype count) { return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count); }

TVersionDescriptor NextDescriptor(const TPublishedServer& server, const TPublishArguments& arguments, int version) {
  TVersionDescriptor next = server.descriptor;
  next.version = version;
  if (!arguments.launcherFile.isEmpty()) next.launcherVer = arguments.launcherVersion;
  if (arguments.servers) next.servers = arguments.servers;
  // Named anew by every signed run, once the release is written; the size
  // once the client's packed copies are all in place.
  next.manifest.reset();
  next.fullClientBytes.reset();
  return next;
}

// The server list comes from the command line or, without --server, from the
// published version.ini; a list too long to publish again is that file's fault.
void RequireDescriptorFits(TVersionDescriptor descriptor, const TPublishArguments& arguments,
                           const QString& serverDir) {
  // A signed run names its release manifest too, at most this long.
  if (!arguments.signingKeyFile.isEmpty())
    descriptor.manifest = TManifestReference{signing::MaxReleaseManifestBytes, QByteArray(signing::Sha256Bytes, '\0')};
  const qsizetype size = FormatVersionDescriptor(descriptor).size();
  if (size > MaxDescriptorLength && !arguments.servers)
    throw TPublishFailure{ServerFilePath(serverDir, VersionFileName) +
                          QStringLiteral(": its server list would make the next version.ini %1 bytes, but launchers "
                                         "ignore one of more than %2 bytes; give the servers again with --server")
                              .arg(size)
                              .arg(MaxDescriptorLength)};
  if (size > MaxDescriptorLength)
    throw TUsageError{QStringLiteral("version.ini would be %1 bytes, but launchers ignore one of more than %2 bytes; "
                                     "give fewer servers or shorter addresses and names")
                          .arg(size)
                          .arg(MaxDescriptorLength)};
}

// A server that holds signatures stays signed unless the operator says
// otherwise: a run without --sign would leave signatures that no longer fit,
// and every launcher with UpdateKey would refuse the server as tampered with.
void RequireSigningDecided(const QStringList& traces, const TPublishArguments& arguments, const QString& serverDir) {
  if (traces.isEmpty() || !arguments.signingKeyFile.isEmpty() || arguments.unsignedRelease) return;
  constexpr qsizetype kNamed = 4;
  QString named = traces.mid(0, kNamed).join(QStringLiteral(", "));
  if (traces.size() > kNamed) named += QStringLiteral(" and %1 more").arg(traces.size() - kNamed);
  throw TPublishFailure{
      serverDir +
      QStringLiteral(": is a signed server (it holds %1); publishing without signing would leave those stale, and "
                     "every launcher with UpdateKey would refuse the server. Nothing was written. Give --sign "
                     "SECRETKEY to sign this release, or --unsigned to publish it unsigned and remove the "
                     "signatures")
          .arg(named)};
}

void RequireLauncherFile(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) throw TPublishFailure{path + QStringLiteral(": no such file")};
  // The limit itself is accepted: 999999 bytes are refused, 1000000 pass.
  if (info.size() < kMinLauncherBytes)
    throw TPublishFailure{path + QStringLiteral(": %1 bytes is too small for a launcher; launchers take a download "
                                                "under %2 bytes for a broken one and would stop every update at it")
                                     .arg(info.size())
                                     .arg(kMinLauncherBytes)};
}

// Decides by content alone, so giving the same program again does not rewrite it. A new launcher
// version number for an unchanged program travels through NextDescriptor instead.
bool LauncherChanged(const TPublishArguments& arguments, const QString& serverDir) {
  if (arguments.launcherFile.isEmpty()) return false;
  const QString published = ServerFilePath(serverDir, LauncherFileName);
  // The existence test comes first so that no digest is taken of a file that is not there, as on a
  // first run with a launcher.
  return !platform::FileExists(published) || FileMD5(published) != FileMD5(arguments.launcherFile);
}

// A pass over client files: read in order, unpacked, hashed and packed on
// every core. What waits to be taken is bounded by the files' content sizes.
platform::TPoolLimits ClientPassLimits() { return {platform::UsableCores(), 16 * 1024 * 1024, 1024}; }

// Reads every client file once for its MD5.
void ReadDigests(TClientInventory& client, const QString& elementDir) {
  // Declared outside the block so the elapsed time outlives the meter, which is gone before the
  // summary line is printed.
  double seconds = 0;
  {
    std::vector<TClientFile>& files = client.files;
    TClientReader reader(elementDir);
    TProgressMeter meter(QStringLiteral("Checking"), static_cast<int64_t>(files.size()), client.totalBytes);
    // The three callbacks are the size of an item, the reading that yields a job, and the taking
    // of its result. Splitting them this way keeps disk reads in file order while the costly
    // unpacking runs in parallel.
    platform::RunInOrder<QString>(
        files.size(), ClientPassLimits(), [&](size_t i) { return files[i].size; },
        [&](size_t i) {
          // The job owns the stored bytes it works on, so it needs neither the reader nor the
          // inventory while it runs.
          return [stored = reader.ReadStored(files[i])] {
            TMd5Stream content;
            UnpackClientFile(stored, content);
            return content.Digest();
          };
        },
        [&](size_t i, QString md5) {
          // Results are put in place here and not in the job, so the jobs never write to the
          // shared inventory.
          files[i].md5 = std::move(md5);
          meter.Advance(files[i].size);
        });
    seconds = meter.Seconds();
  }
  Say(QStringLiteral("Checked %1 of the client (%2) in %3 s.")
          .arg(Files(static_cast<qsizetype>(client.files.size())))
          .arg(HumanBytes(client.totalBytes))
          .arg(seconds, 0, 'f', 1));
}

// The packed copy of a client file, whose content must still have the MD5
// its list line gives.
QByteArray PackedCopy(const TStoredClientFile& stored, const TClientFile& file, const QString& elementDir) {
  TMemoryStream content;
  UnpackClientFile(stored, content);
  // The file was hashed in an earlier pass and is read a second time now. If it changed in
  // between, its packed copy would not match the MD5 already written to the update list, so the
  // run stops before this copy replaces the old one.
  if (StreamMD5(content) != file.md5)
    throw TPublishFailure{DescribeClientFile(elementDir, file) +
                          QStringLiteral(" changed while it was being published; publish again once the client is "
                                         "left alone")};
  return PackedForServer(content);
}

// Writes the packed copy of every file of the step, read again and checked
// against the MD5 its list line gives; the copies are made on every core and
// written in the step's order.
void PackStep(const TClientInventory& client, const TUpdatePlan& plan, const QString& elementDir,
              const QString& serverDir) {
  int64_t bytes = 0;
  // The progress total covers only the files of the step, not the whole client.
  for (const size_t i : plan.step) bytes += client.files[i].size;
  // Translates a place in the step into a client file: with a step of {4, 9}, k = 1 gives
  // client.files[9].
  const auto fileOf = [&](size_t k) -> const TClientFile& { return client.files[plan.step[k]]; };
  TClientReader reader(elementDir);
  TProgressMeter meter(QStringLiteral("Packing"), static_cast<int64_t>(plan.step.size()), bytes);
  platform::RunInOrder<QByteArray>(
      plan.step.size(), ClientPassLimits(), [&](size_t k) { return fileOf(k).size; },
      [&](size_t k) {
        const TClientFile& file = fileOf(k);
        // The stored bytes are moved into the job, but the file is held by reference. That holds
        // because it refers to an element of client.files, which is constant here and outlives the
        // pass, not to a local of this callback.
        return [stored = reader.ReadStored(file), &file, &elementDir] { return PackedCopy(stored, file, elementDir); };
      },
      [&](size_t k, const QByteArray& packed) {
        // Each copy replaces its predecessor as a whole. Stopping midway leaves some copies new
        // and some old, which the update list written beforehand lets the next run recognise.
        ReplaceWithBytes(PackedFilePath(serverDir, fileOf(k).key), packed);
        meter.Advance(fileOf(k).size);
      });
}

// Lists only the chosen positions, in the order given, for an update list; the overload below
// lists the whole client for md5files.list.
std::vector<TListLine> ListLines(const std::vector<TClientFile>& files, const std::vector<size_t>& positions) {
  std::vector<TListLine> lines;
  lines.reserve(positions.size());
  for (const size_t i : positions) lines.push_back({files[i].path, files[i].md5});
  return lines;
}

std::vector<TListLine> ListLines(const std::vector<TClientFile>& files) {
  std::vector<TListLine> lines;
  lines.reserve(files.size());
  for (const TClientFile& file : files) lines.push_back({file.path, file.md5});
  return lines;
}

void ReportGone(const QStringList& gone) {
  if (gone.isEmpty()) return;
  Say(QStringLiteral("Gone from the client: %1. Updates cannot delete files, so launchers that have them keep "
                     "them; md5files.list no longer names them:")
          .arg(Files(gone.size())));
  for (const QString& path : gone) Say(QStringLiteral("  ") + path);
}

void ReportStep(const TUpdatePlan& plan, int version) {
  QString line = QStringLiteral("Published update %1: %2, %3 added, %4 changed")
                     .arg(version)
                     .arg(Files(static_cast<qsizetype>(plan.step.size())))
                     .arg(plan.added)
                     .arg(plan.changed);
  if (plan.republished > 0)
    line += QStringLiteral(", %1 published again after a run that did not finish").arg(plan.republished);
  Say(line + QLatin1Char('.'));
}

// The server's checked files other than version.ini, which is signed on its
// own once it is written.
void SignContent(const std::optional<TServerSigner>& signer, const QString& serverDir, int latestStep,
                 QStringList& signedNames) {
  // Without a signing key this does nothing, so Publish can call it unconditionally.
  if (signer) signer->SignWhereNeeded(CheckedContentFiles(serverDir, latestStep), signedNames);
}

void SignDescriptor(const std::optional<TServerSigner>& signer, const QString& serverDir, QStringList& signedNames) {
  const QString descriptor = ServerFilePath(serverDir, VersionFileName);
  // The existence test matters because SignWhereNeeded expects files it can read.
  if (signer && platform::FileExists(descriptor)) signer->SignWhereNeeded({descriptor}, signedNames);
}

void ReportSigned(const std::optional<TServerSigner>& signer, const QStringList& signedNames) {
  if (!signer) return;
  // No new signature means that each file looked at was already covered, which is reported as such
  // and not as a signing.
  if (signedNames.isEmpty())
    Say(QStringLiteral("Every checked file already has a signature by key %1.").arg(signer->KeyId()));
  else
    Say(QStringLiteral("Signed with key %1: %2.").arg(signer->KeyId(), signedNames.join(QStringLiteral(", "))));
}

// With --sign: writes the release manifest of what SERVERDIR now holds and
// names it in `next`; the files left out of it are warned about.
void WriteSignedRelease(const QString& serverDir, const TPublishedServer& server, const TPublishArguments& arguments,
                        TVersionDescriptor& next) {
  const TReleaseWriteResult release = WriteRelease(serverDir, next, server.descriptor.manifest, arguments.expiresDays,
                                                   QDateTime::currentSecsSinceEpoch());
  for (const QString& reason : release.leftOut) Warn(QStringLiteral("not in the release manifest: ") + reason);
  next.manifest = release.reference;
  if (release.written)
    Say(arguments.expiresDays ? QStringLiteral("Wrote release.manifest; the release expires in %1 days.")
                                    .arg(*arguments.expiresDays)
                              : QStringLiteral("Wrote release.manifest."));
}

// What a first installation downloads: the packed copies of every file of
// the client, as the server now holds them.
int64_t PackedClientBytes(const TClientInventory& client, const QString& serverDir) {
  int64_t total = 0;
  for (const TClientFile& file : client.files) total += QFileInfo(PackedFilePath(serverDir, file.key)).size();
  return total;
}

// Names the full client's size in `next` when version.ini has room for it:
// launchers ignore a longer one, and a server list counts for more than the
// size a new player is told (they are told the rest of it without).
void NameFullClientSize(TVersionDescriptor& next, int64_t bytes) {
  next.fullClientBytes = bytes;
  const qsizetype size = FormatVersionDescriptor(next).size();
  if (size <= MaxDescriptorLength) return;
  next.fullClientBytes.reset();
  Warn(QStringLiteral("version.ini has no room for %1 (it would be %2 bytes, launchers ignore one of more than %3); "
                      "new players are not told how much the client downloads")
           .arg(FullClientBytesKey)
           .arg(size)
           .arg(MaxDescriptorLength));
}

}  // namespace

void Publish(const TPublishArguments& arguments) {
  const QString elementDir = ClientElementDir(arguments.clientRoot);
  const QString serverDir = AbsoluteFolder(arguments.serverDir);
  RequireFoldersApart(serverDir, elementDir);
  const TPublishedServer server = ReadPublishedServer(serverDir);
  const int published = server.descriptor.version;
  const QStringList traces = SigningTraces(serverDir);
  RequireSigningDecided(traces, arguments, serverDir);
  RequireDescriptorFits(NextDescriptor(server, arguments, published + 1), arguments, serverDir);
  if (!arguments.launcherFile.isEmpty()) RequireLauncherFile(arguments.launcherFile);
  // Read before anything is written: a run that cannot sign writes nothing.
  std::optional<TServerSigner> signer;
  if (!arguments.signingKeyFile.isEmpty()) signer.emplace(LoadSigningKey(arguments.signingKeyFile));
  QStringList signedNames;

  TClientInventory client = TakeClientInventory(elementDir);
  for (const QString& reason : client.leftOut) Warn(QStringLiteral("left out: ") + reason);
  if (client.files.empty()) throw TPublishFailure{elementDir + QStringLiteral(": holds no client files to publish")};
  ReadDigests(client, elementDir);

  const TUpdatePlan plan = PlanUpdate(server, client.files);
  const int version = plan.step.empty() ? published : published + 1;
  TVersionDescriptor next = NextDescriptor(server, arguments, version);
  const bool launcherChanged = LauncherChanged(arguments, serverDir);
  ReportGone(plan.gone);

  // Gone first: from here on launchers with UpdateKey find the server
  // unsigned, never signed with signatures that no longer fit.
  if (arguments.unsignedRelease) RemoveSigningTraces(serverDir, traces);
  if (!plan.step.empty()) {
    ReplaceWithBytes(UpdateListPath(serverDir, version), PackListFile(ListLines(client.files, plan.step)));
    PackStep(client, plan, elementDir, serverDir);
  }
  if (launcherChanged) ReplaceWithCopy(ServerFilePath(serverDir, LauncherFileName), arguments.launcherFile);
  if (plan.FullListChanged())
    ReplaceWithBytes(ServerFilePath(serverDir, FullListFileName), PackListFile(ListLines(client.files)));
  SignContent(signer, serverDir, version, signedNames);
  if (signer) WriteSignedRelease(serverDir, server, arguments, next);
  NameFullClientSize(next, PackedClientBytes(client, serverDir));
  const QByteArray descriptor = FormatVersionDescriptor(next);
  const bool descriptorChanged = published == 0 || descriptor != FormatVersionDescriptor(server.descriptor);
  if (descriptorChanged) ReplaceWithBytes(ServerFilePath(serverDir, VersionFileName), descriptor);
  SignDescriptor(signer, serverDir, signedNames);

  if (!plan.FullListChanged() && !descriptorChanged && !launcherChanged)
    Say(QStringLiteral("Nothing changed: %1 stays at update %2.").arg(serverDir).arg(published));
  if (!plan.step.empty()) ReportStep(plan, version);
  if (launcherChanged)
    Say(QStringLiteral("Published launcher.exe as launcher version %1.").arg(arguments.launcherVersion));
  if (plan.step.empty() && plan.FullListChanged()) Say(QStringLiteral("Published a new md5files.list."));
  if (descriptorChanged) Say(QStringLiteral("version.ini now announces update %1.").arg(version));
  if (arguments.unsignedRelease && !traces.isEmpty())
    Say(QStringLiteral("Published unsigned: removed %1.").arg(traces.join(QStringLiteral(", "))));
  ReportSigned(signer, signedNames);
}
