// Writes the fuzz targets' first inputs into <folder>/<target>/: small, valid
// archives, lists, descriptors, settings files, table backups and signatures,
// made by the launcher's and mirvane-publish's own writers.
//
//   mirvane_fuzz_seeds <folder>
#include "backup_input.h"
#include "descriptor/version_descriptor.h"
#include "fuzz_signing_key.h"
#include "fuzz_support.h"
#include "list_file_packer.h"
#include "catalog/catalog.h"
#include "pck/pckutils.h"
#include "settings/ini_file.h"
#include "signing/minisign_signature.h"
#include "signing/trusted_comment.h"

#include <QDir>

#include <cstdio>
#include <functional>

namespace {

// Set once by main before any seed is written, then read by WriteSeed; the folder of each target
// lies directly below it.
QString seedRoot;

// The target's folder comes into being with its first seed: mkpath creates missing parents and
// accepts a folder that already exists, so callers prepare nothing.
void WriteSeed(const QString& target, const QString& name, const QByteArray& bytes) {
  QDir().mkpath(seedRoot + u'/' + target);
  fuzz::WriteFileBytes(seedRoot + u'/' + target + u'/' + name, bytes);
}

// Builds a file with `make` in the work folder and returns its bytes.
QByteArray Made(const QString& name, const std::function<void(const QString& path)>& make) {
  const QString path = fuzz::WorkFile(name);
  // Starting with no file at the path keeps what an earlier run left in the work folder out of the
  // seed.
  QFile::remove(path);
  make(path);
  // Read after `make` has returned, when its local writer or settings object is gone; `make` must
  // have finished or saved the file by then.
  return fuzz::ReadFileBytes(path);
}

void AddMember(TPckWriter& writer, const QString& path, const QByteArray& content) {
  TMemoryStream stream(content);
  writer.AddContent(path, stream, content.size());
}

// Bytes that do not pack, so the member is stored raw.
QByteArray Unpackable(int size) {
  QByteArray bytes(size, '\0');
  // A xorshift generator with a fixed start, so each run gives the same bytes and Unpackable(24)
  // equals the first half of Unpackable(48). The start must not be zero, because shifts and XORs
  // of zero stay zero and the result would pack well. Unsigned arithmetic drops the bits shifted
  // out at the top.
  uint32_t state = 2463534242u;
  for (char& c : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // The low eight bits are kept: the first step turns the state into 0x2B1F4D63, so the first
    // byte is 0x63.
    c = static_cast<char>(state);
  }
  return bytes;
}

// An archive with packed, raw and empty members, names in several cases and
// scripts, and a member replaced so that unused space lies between them.
void MakeArchiveWithMembers(const QString& path) {
  // TPckWriter adds to an archive that is already on disk, so an empty one has to be there first.
  CreateEmptyPckFile(path);
  TPckWriter writer(path);
  // Seven bytes repeated 40 times give 280 very regular bytes, which pack well; this is the packed
  // member.
  AddMember(writer, QStringLiteral("surfaces\\iconset\\iconlist_guild.txt"),
            QByteArray("1 2 3\r\n").repeated(40));
  AddMember(writer, QStringLiteral("Surfaces\\Raw.DDS"), Unpackable(48));
  AddMember(writer, QStringLiteral("surfaces/empty.txt"), QByteArray());
  AddMember(writer, QStringLiteral("surfaces\\图标\\说明.txt"), QByteArray("guild icons"));
  // The same name as Surfaces\Raw.DDS but for letter case, with 24 bytes in place of 48. It must
  // come after that member to replace it, and the members added in between keep the old space from
  // being the last in the data area.
  AddMember(writer, QStringLiteral("surfaces\\raw.dds"), Unpackable(24));
  // A false result becomes an exception, so main reports it and an archive without its table does
  // not end up as a seed.
  if (!writer.Finish()) throw EStreamError(QStringLiteral("the seed archive was not finished"));
}

// Also used by WriteBackupSeeds, which needs a finished archive with a table to back up. The
// single member is 10 bytes repeated 20 times, 200 in all.
void MakeOneMemberArchive(const QString& path) {
  CreateEmptyPckFile(path);
  TPckWriter writer(path);
  AddMember(writer, QStringLiteral("help\\script\\readme.txt"), QByteArray("help text ").repeated(20));
  if (!writer.Finish()) throw EStreamError(QStringLiteral("the seed archive was not finished"));
}

// Each archive is built once and its bytes go to both targets, so the two start from identical
// files.
void WriteArchiveSeeds() {
  const QByteArray empty = Made(QStringLiteral("empty.pck"), CreateEmptyPckFile);
  const QByteArray members = Made(QStringLiteral("members.pck"), MakeArchiveWithMembers);
  const QByteArray one = Made(QStringLiteral("one.pck"), MakeOneMemberArchive);
  for (const QString& target : {QStringLiteral("fuzz_file_table"), QStringLiteral("fuzz_members")}) {
    WriteSeed(target, QStringLiteral("empty.pck"), empty);
    WriteSeed(target, QStringLiteral("members.pck"), members);
    WriteSeed(target, QStringLiteral("one.pck"), one);
  }
}

// The archive must be finished, since its size and table offset come from loading its table; the
// entries themselves are not used further. The backup is a separate file that leaves through the
// return value, so one path can serve several calls.
QByteArray BackupOf(const QString& archive, const QString& backup) {
  atableentry table;
  TTableFacts facts;
  if (!ReadFileTable(archive, table, &facts)) throw EStreamError(QStringLiteral("the seed archive does not load"));
  QFile::remove(backup);
  SaveFileTableBackup(backup, archive, facts.archiveSize, facts.tableOffset);
  return fuzz::ReadFileBytes(backup);
}

void WriteBackupSeeds() {
  const QString target = QStringLiteral("fuzz_table_backup");
  const QString archive = fuzz::WorkFile(QStringLiteral("backed.pck"));
  const QString backup = fuzz::WorkFile(QStringLiteral("backed.fileTable"));

  CreateEmptyPckFile(archive);
  WriteSeed(target, QStringLiteral("empty"), fuzz::JoinBackupInput(fuzz::ReadFileBytes(archive), BackupOf(archive, backup)));

  MakeOneMemberArchive(archive);
  // Kept in memory because it is paired with two states of the archive. It has to be taken before
  // the writer below cuts the table off, as BackupOf throws for an archive whose table does not
  // load.
  const QByteArray saved = BackupOf(archive, backup);
  WriteSeed(target, QStringLiteral("intact"), fuzz::JoinBackupInput(fuzz::ReadFileBytes(archive), saved));

  // A writer that stops after cutting the table off and appending a member,
  // as a run that was interrupted leaves the archive.
  {
    // Finish is left out on purpose, so no new table is written. The inner block destroys the
    // writer before the archive is read back below.
    TPckWriter writer(archive);
    AddMember(writer, QStringLiteral("help\\script\\new.txt"), QByteArray("appended ").repeated(8));
  }
  // The older backup goes with the newer, tableless archive: the pair RestoreFileTable is meant to
  // mend.
  WriteSeed(target, QStringLiteral("interrupted"), fuzz::JoinBackupInput(fuzz::ReadFileBytes(archive), saved));
}

void WriteListSeeds() {
  const QString target = QStringLiteral("fuzz_file_list");
  // The first two paths begin with names from ClientArchiveNames, surfaces and help\script; the
  // third matches none and so names a loose file.
  WriteSeed(target, QStringLiteral("update1.list"),
            PackListFile({{QStringLiteral("surfaces\\iconset\\iconlist_guild.dds"),
                           QStringLiteral("D41D8CD98F00B204E9800998ECF8427E")},
                          {QStringLiteral("help\\script\\说明.txt"), QStringLiteral("0CC175B9C0F1B6A831C399E269772661")},
                          {QStringLiteral("elementclient.exe"), QStringLiteral("900150983CD24FB0D6963F7D28E17F72")}}));
  WriteSeed(target, QStringLiteral("empty.list"), PackListFile({}));
  // Lines as servers also send them: a lone LF, a line without "=", a NUL.
  const QString odd = QStringLiteral("a\\b.dds=D41D8CD98F00B204E9800998ECF8427E\nno value\r\n\r\nx=y=z\rlast")
                      + QChar(u'\0') + QStringLiteral("after");
  // Encoded by hand because PackListFile takes pairs of path and digest, which cannot express
  // these line ends. Each UTF-16 unit takes two bytes. SplitListText cuts the text into five
  // lines: the a\b.dds line, "no value", an empty one, "x=y=z" and "last"; "after" is lost behind
  // the NUL.
  QByteArray utf16(odd.size() * 2, Qt::Uninitialized);
  qToLittleEndian<char16_t>(odd.utf16(), odd.size(), utf16.data());
  WriteSeed(target, QStringLiteral("odd.list"), CompressBuffer(utf16.constData(), utf16.size(), ZlibLevelBest));
}

void WriteDescriptorSeeds() {
  TVersionDescriptor plain;
  plain.version = 12;
  plain.launcherVer = 6;
  // Copied from `plain` after its numbers are set, so the two descriptors differ in the server
  // list alone.
  TVersionDescriptor listed = plain;
  listed.servers = QList<TDescriptorServer>{{QStringLiteral("http://127.0.0.1:8080/update/"), QStringLiteral("Main")},
                                            {QStringLiteral("http://[::1]:8081/"), QStringLiteral("Reserve")}};
  // In odd.ini the first line that defines a key counts, as CheckKey in the descriptor fuzzer
  // demands: version is 7, not 8. "LauncherVer =9" defines no LauncherVer, because the blank
  // belongs to the name, so 6 stands.
  for (const QString& target : {QStringLiteral("fuzz_version_descriptor"), QStringLiteral("fuzz_publish_descriptor")}) {
    WriteSeed(target, QStringLiteral("plain.ini"), FormatVersionDescriptor(plain));
    WriteSeed(target, QStringLiteral("listed.ini"), FormatVersionDescriptor(listed));
    // Lower-case keys, lone LF and CR, a comment, a section header, a key
    // repeated and one with a blank before "=".
    WriteSeed(target, QStringLiteral("odd.ini"),
              "[version]\nversion=7\rlauncherver=6\r\n; comment\nVersion=8\nLauncherVer =9\n"
              "UpdateServersCount=1\nupdateserverhost_1=http://127.0.0.1/\nUpdateServerName_1=\xd0\xee\xf1\n");
  }
}

void WriteIniSeeds() {
  const QString target = QStringLiteral("fuzz_ini_file");
  const QByteArray full = Made(QStringLiteral("launcher.ini"), [](const QString& path) {
    TIniFile ini(path);
    const QString options = QStringLiteral("Options");
    const QString servers = QStringLiteral("UpdateServers");
    ini.SetString(options, QStringLiteral("Version"), QStringLiteral("12"));
    ini.SetString(options, QStringLiteral("TestVersion"), QStringLiteral("0"));
    // This value and the next two spell numbers with a 0x prefix, a $ prefix and a signed zero, so
    // mutation starts from more than plain decimals.
    ini.SetString(options, QStringLiteral("GuildIconVer"), QStringLiteral("0x10"));
    ini.SetString(options, QStringLiteral("FirstRun"), QStringLiteral("$1"));
    ini.SetString(options, QStringLiteral("CheckFails"), QStringLiteral("-0"));
    ini.SetString(options, QStringLiteral("Debug"), QStringLiteral("1"));
    ini.SetString(options, QStringLiteral("HandInstallDir"), QStringLiteral("C:\\Игры\\Обновление"));
    ini.SetString(options, QStringLiteral("HandInstall"), QStringLiteral("1"));
    // The count agrees with the two numbered host and name pairs below, and CurrentServer stays
    // within it; edited.ini breaks both.
    ini.SetString(servers, QStringLiteral("ServerCount"), QStringLiteral("2"));
    ini.SetString(servers, QStringLiteral("UpdateServerHost_1"), QStringLiteral("http://127.0.0.1:8080/update/"));
    ini.SetString(servers, QStringLiteral("UpdateServerName_1"), QStringLiteral("Основной"));
    ini.SetString(servers, QStringLiteral("UpdateServerHost_2"), QStringLiteral("http://[::1]:8081/"));
    ini.SetString(servers, QStringLiteral("UpdateServerName_2"), QStringLiteral("Запасной"));
    ini.SetString(servers, QStringLiteral("CurrentServer"), QStringLiteral("2"));
    // Made reads the file as soon as this lambda returns, so the settings must be on disk by now.
    ini.Save();
  });
  WriteSeed(target, QStringLiteral("launcher.ini"), full);
  // As hand-edited files look: blanks around names and values, other
  // letter cases, LF and CR line ends, a header without its bracket.
  WriteSeed(target, QStringLiteral("edited.ini"),
            "; settings\n  [ options ]  \r\n  version = 0x1F \nDEBUG=2\r[UpdateServers\nservercount=$3\n"
            "currentserver = 5\nUpdateServerHost_1=\thttp://127.0.0.1/\t\n\n[Other]\nVersion=99");
}

// A signature of the fixed key over the fixed content, in either form, and
// the key's public line.
void WriteSignatureSeeds() {
  const QString target = QStringLiteral("fuzz_signature");
  // CheckVerdict in the signature fuzzer uses this same key, content and name, so the seed leads
  // it to the accepting path; changing one of them on one side alone loses that.
  const signing::TSecretKey key = fuzz::FixedSigningKey();
  const signing::TSignature signature =
      signing::Sign(key, signing::TSignedContent::OfBytes(fuzz::SignedFuzzContent()),
                    signing::FormatTrustedComment(1797413628, fuzz::SignedFuzzName()));
  WriteSeed(target, QStringLiteral("version.ini.minisig"), signing::FormatSignature(signature));
  WriteSeed(target, QStringLiteral("key.pub"),
            "untrusted comment: minisign public key\n" + signing::FormatPublicKey(key.PublicKey()) + '\n');
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mirvane_fuzz_seeds <folder>\n");
    return 2;
  }
  seedRoot = QFile::decodeName(argv[1]);
  try {
    // Deletes everything under the given folder, so seeds that are no longer written do not
    // linger. The folder must hold nothing worth keeping.
    QDir(seedRoot).removeRecursively();
    WriteArchiveSeeds();
    WriteBackupSeeds();
    WriteListSeeds();
    WriteDescriptorSeeds();
    WriteIniSeeds();
    WriteSignatureSeeds();
  } catch (const std::exception& error) {
    // The first failure ends the run with 1, while seeds written before it stay; a wrong argument
    // count gives 2 and touches nothing.
    std::fprintf(stderr, "mirvane_fuzz_seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
