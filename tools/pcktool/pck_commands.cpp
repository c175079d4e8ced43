/*
 * Implements the archive tool's commands and the table through which main finds them. A handler
 * gets the arguments after the command name, archive first, and returns an exit status; failures
 * leave as exceptions, mostly through Fail. Apart from create and restore, the handlers load the
 * file table before doing their work. The md5 and check commands share one walk over the members,
 * which streams their content through a digest. The add, backup and restore commands agree on one
 * backup path beside the archive, so a table saved by one can be put back by another.
 */
#include "pck_commands.h"

#include "catalog/md5.h"
#include "pck/pck_defrag.h"
#include "catalog/catalog.h"
#include "pck/pckutils.h"
#include "platform/codepage.h"
#include "platform/durable_file.h"
#include "platform/file_system.h"

#include <cstdio>

namespace {

// An archive's table as loaded, with the figures the load found.
struct TLoadedArchive {
  atableentry table;
  // Maps a member's key to its position in `table`, so the table must not be reordered without
  // rebuilding the index.
  TNameIndex index;
  uint32_t key1 = 0;
  uint32_t key2 = 0;
  // Its tableOffset is the limit against which member data is checked, and its sizes and counts
  // feed the reports.
  TTableFacts facts;
};

// The message starts with the archive's name because main prints a TToolFailure without adding
// one. Being noreturn, it lets callers end a branch here without a return value.
[[noreturn]] void Fail(const QString& archive, const QString& what) { throw TToolFailure{archive + ": " + what}; }

void PrintLine(const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}


// The case of the ending does not matter: DATA.PCK passes, data.pkx does not. The handlers that
// change an archive or its backup call this before they touch a file.
void RequirePckName(const QString& archive) {
  if (!archive.endsWith(QLatin1String(".pck"), Qt::CaseInsensitive))
    Fail(archive, QStringLiteral("an archive's name must end in .pck (its continuation is named .pkx)"));
}

// Says what is wrong with an archive whose table does not load.
QString DescribeDamage(const QString& archive) {
  // The checks go from coarse to fine: length, size field, tail. What passes all three is put down
  // to an unreadable record in the table, so their order decides which reason is reported.
  TPckStream pck(archive, fmOpenReadShared);
  const int64_t size = pck.Size();
  // Must come first, since the reads below need a file that holds at least a header and a tail.
  if (size < PckHeaderSize + PckTailSize)
    return QStringLiteral("damaged: %1 bytes is too short for an archive").arg(size);
  pck.SetPosition(PckSizeFieldOffset);
  const uint32_t sizeField = ReadUInt32(pck);
  if (sizeField != size)
    return QStringLiteral("damaged: the header gives its size as %1 bytes, but it has %2 bytes").arg(sizeField).arg(size);
  uint32_t count = 0;
  int64_t tableOffset = 0;
  uint32_t key1 = 0;
  uint32_t key2 = 0;
  if (!LocateFileTable(pck, count, tableOffset, key1, key2))
    return QStringLiteral("damaged: the tail does not point at a file table inside the archive");
  return QStringLiteral("damaged: a record of the file table at offset %1 cannot be read").arg(tableOffset);
}

// Returns only a table that loaded; otherwise it throws. The file is opened again to find the
// reason only after a load has failed, and a missing file is reported separately from a damaged
// one.
TLoadedArchive LoadArchive(const QString& archive) {
  if (!platform::FileExists(archive)) Fail(archive, QStringLiteral("no such archive"));
  TLoadedArchive loaded;
  if (!LoadFileTable(archive, loaded.table, loaded.index, loaded.key1, loaded.key2, &loaded.facts))
    Fail(archive, DescribeDamage(archive));
  return loaded;
}

// Streams a member through a digest; an empty string when its data is damaged,
// with the reason in `problem`.
QString MemberDigest(TPckStream& pck, const fileTableEntry& entry, int64_t tableOffset, QString& problem) {
  // Checked before reading, so a record that points outside the data area is reported with its
  // offset and never read.
  if (!MemberInsideDataArea(entry, tableOffset)) {
    // A member counts as packed only when its compressed size is the smaller one. Sizes 80 and 100
    // mean 80 stored bytes; 100 and 100 mean 100 bytes stored as they are.
    const bool packed = entry.fileDataCompressedSize < entry.fileDataDecompressedSize;
    const int64_t stored = packed ? entry.fileDataCompressedSize : entry.fileDataDecompressedSize;
    problem = QStringLiteral("its data (%1 bytes at offset %2) lies outside the data area").arg(stored).arg(
        entry.fileDataOffset);
    return {};
  }
  TMd5Stream sink;
  try {
    ReadMemberContent(pck, entry, sink);
  } catch (const std::exception& error) {
    problem = QString::fromUtf8(error.what());
    return {};
  }
  // Content can be read without an exception and still have the wrong length, so the total is
  // compared with the table before the digest is accepted.
  if (sink.Size() != entry.fileDataDecompressedSize) {
    problem = QStringLiteral("its content is %1 bytes, the table says %2")
                  .arg(sink.Size())
                  .arg(entry.fileDataDecompressedSize);
    return {};
  }
  return sink.Digest();
}

// A member name as given on the command line, in the stored form.
QString MemberPathArgument(const QString& archive, const QString& member) {
  // Separators are unified before the checks, so "data/a.txt" becomes "data\a.txt", and "/a.txt"
  // is refused just like "\a.txt".
  QString path = member;
  path.replace(QLatin1Char('/'), QLatin1Char('\\'));
  if (path.isEmpty() || path.startsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('\\')))
    Fail(archive, QStringLiteral("\"%1\" is not a member path").arg(member));
  // Converts to GBK and back: a character with no GBK code does not survive the trip, so the texts
  // differ and the name is refused. The comparison uses the composed form of what was typed.
  const QByteArray stored = WideToCodePage(path, CP_GBK);
  if (CodePageToWide(stored, CP_GBK) != path.normalized(QString::NormalizationForm_C))
    Fail(archive, QStringLiteral("\"%1\" has characters an archive cannot store").arg(member));
  // The limit is in bytes, not characters: a Chinese character takes two bytes in GBK. A name of
  // exactly PckPathSize bytes is accepted.
  if (stored.size() > PckPathSize)
    Fail(archive, QStringLiteral("\"%1\" is longer than the %2 bytes an archive can store").arg(member).arg(PckPathSize));
  return path;
}

int RunCreate(const QStringList& args) {
  // Checked first, because creating the archive replaces a file that already has this name.
  RequirePckName(args[0]);
  CreateEmptyPckFile(args[0]);
  return ExitOk;
}

// Reads the table only, so a member whose content is damaged is listed like the others.
int RunList(const QStringList& args) {
  const TLoadedArchive loaded = LoadArchive(args[0]);
  for (const fileTableEntry& entry : loaded.table)
    PrintLine(QStringLiteral("%1\t%2\t%3\t%4")
                  .arg(GetCharName(entry.filePath))
                  .arg(entry.fileDataOffset)
                  .arg(entry.fileDataDecompressedSize)
                  .arg(entry.fileDataCompressedSize));
  return ExitOk;
}

int RunExtract(const QStringList& args) {
  const QString& archive = args[0];
  const TLoadedArchive loaded = LoadArchive(archive);
  // The index is searched by key, not by the name as typed, which is why case and the kind of
  // slash do not matter.
  const auto found = loaded.index.constFind(MemberKey(args[1]));
  if (found == loaded.index.constEnd()) Fail(archive, QStringLiteral("no member \"%1\"").arg(args[1]));
  // Refers into loaded.table, so `loaded` must live until the content has been written.
  const fileTableEntry& entry = loaded.table[static_cast<size_t>(found.value())];
  // The content goes to a temporary first, so a damaged member never replaces
  // an existing file with half a file.
  TPckStream pck(archive, fmOpenReadShared);
  platform::ReplaceFileDurably(args[2], [&](const QString& temporary) {
    TFileStream out(temporary, fmCreate);
    const QString damaged = QStringLiteral("member \"%1\" is damaged: ").arg(args[1]);
    try {
      ReadMemberContent(pck, entry, out);
    } catch (const std::exception& error) {
      // Rethrown as a TToolFailure, so the message names both the archive and the member.
      Fail(archive, damaged + QString::fromUtf8(error.what()));
    }
    if (out.Size() != entry.fileDataDecompressedSize)
      Fail(archive, damaged + QStringLiteral("its content does not have the size the table gives"));
  });
  return ExitOk;
}

// After a failed write: the archive goes back to what its backup holds, so
// it is never left cut; where even that fails, the backup stays for later.
[[noreturn]] void FailAndPutBack(const QString& archive, const QString& what) {
  // The backup is deleted only once the restore has succeeded. If either step returns false or
  // throws, putBack stays false and the second message applies. Exceptions are swallowed here so
  // that the user sees `what`, the reason the write failed.
  const QString backup = TableBackupPathFor(archive);
  bool putBack = false;
  try {
    putBack = RestoreFileTable(archive, backup) && platform::DeleteFileAt(backup);
  } catch (const std::exception&) {
  }
  if (putBack) Fail(archive, what + QStringLiteral("; the archive was left as it was"));
  Fail(archive, what + QStringLiteral("; 'pcktool restore' brings the archive back"));
}

int RunAdd(const QStringList& args) {
  const QString& archive = args[0];
  RequirePckName(archive);
  // The member name and both files are checked before the writer is opened, so a mistyped argument
  // leaves the archive untouched.
  const QString member = MemberPathArgument(archive, args[2]);
  if (!platform::FileExists(args[1])) throw TToolFailure{args[1] + QStringLiteral(": no such file")};
  if (!platform::FileExists(archive)) Fail(archive, QStringLiteral("no such archive (pcktool create makes one)"));
  // Called for its failure alone: an archive whose table does not load is refused here, with the
  // reason, before anything is written to it.
  LoadArchive(archive);
  TFileStream content(args[1], fmOpenReadShared);
  QString failure;
  {
    // The inner scope destroys the writer before FailAndPutBack restores the same archive. The
    // failure text is declared outside so that it outlives the writer.
    TPckWriter writer(archive, TableBackupPathFor(archive));
    try {
      writer.AddContent(member, content, content.Size());
      if (writer.Finish()) return ExitOk;
      failure = QStringLiteral("the file table could not be written");
    } catch (const std::exception& error) {
      failure = QString::fromUtf8(error.what());
    }
  }
  FailAndPutBack(archive, failure);
}

// Hashes every member in table order, handing each digest (empty for a
// damaged member, with the reason) to `onMember`. Returns the damaged count.
template <typename OnMember>
int DigestEveryMember(const QString& archive, const TLoadedArchive& loaded, OnMember onMember) {
  // One stream serves the whole walk. A damaged member is counted and handed on with its reason,
  // and the walk goes on to the next one.
  TPckStream pck(archive, fmOpenReadShared);
  int damaged = 0;
  for (const fileTableEntry& entry : loaded.table) {
    QString problem;
    const QString md5 = MemberDigest(pck, entry, loaded.facts.tableOffset, problem);
    if (md5.isEmpty()) ++damaged;
    onMember(entry, md5, problem);
  }
  return damaged;
}

// Digests go to stdout and damage reports to stderr, so redirected output holds only path=MD5
// lines. A damaged member does not stop the list, but it makes the exit status ExitFailed.
int RunMd5(const QStringList& args) {
  const QString& archive = args[0];
  const TLoadedArchive loaded = LoadArchive(archive);
  const int damaged = DigestEveryMember(archive, loaded, [&archive](const fileTableEntry& entry, const QString& md5,
                                                                    const QString& problem) {
    const QString path = GetCharName(entry.filePath);
    if (!md5.isEmpty()) {
      PrintLine(path + QLatin1Char('=') + md5);
      return;
    }
    std::fprintf(stderr, "pcktool: %s: member \"%s\" is damaged: %s\n", archive.toUtf8().constData(),
                 path.toUtf8().constData(), problem.toUtf8().constData());
  });
  return damaged == 0 ? ExitOk : ExitFailed;
}

int RunBackup(const QStringList& args) {
  const QString& archive = args[0];
  RequirePckName(archive);
  // Loading first means that a table that cannot be read is not saved as a backup; the load also
  // supplies the size and offset to save.
  const TLoadedArchive loaded = LoadArchive(archive);
  SaveFileTableBackup(TableBackupPathFor(archive), archive, loaded.facts.archiveSize, loaded.facts.tableOffset);
  PrintLine(QStringLiteral("table saved to %1").arg(TableBackupPathFor(archive)));
  return ExitOk;
}

// Unlike the other commands, this one does not load the archive first, since a table that no
// longer loads is a reason to restore it.
int RunRestore(const QStringList& args) {
  const QString& archive = args[0];
  RequirePckName(archive);
  const QString backup = TableBackupPathFor(archive);
  if (!platform::FileExists(archive)) Fail(archive, QStringLiteral("no such archive"));
  if (!platform::FileExists(backup)) Fail(archive, QStringLiteral("no table backup %1").arg(backup));
  if (!RestoreFileTable(archive, backup))
    Fail(archive, QStringLiteral("the table backup %1 is damaged; the archive was not changed").arg(backup));
  // The restored table must load before the backup is deleted. If it does not, LoadArchive throws
  // and the backup stays.
  const TLoadedArchive loaded = LoadArchive(archive);
  platform::DeleteFileAt(backup);
  PrintLine(QStringLiteral("table restored: %1 members").arg(loaded.table.size()));
  return ExitOk;
}

int RunCheck(const QStringList& args) {
  const QString& archive = args[0];
  const TLoadedArchive loaded = LoadArchive(archive);
  const int damaged = DigestEveryMember(archive, loaded, [](const fileTableEntry& entry, const QString& md5,
                                                            const QString& problem) {
    if (md5.isEmpty()) PrintLine(QStringLiteral("damaged member %1: %2").arg(GetCharName(entry.filePath), problem));
  });
  // The totals are printed even when members are damaged. Duplicates and unused bytes are only
  // reported; damaged members alone make the check fail from here on.
  PrintLine(QStringLiteral("%1 members, %2 duplicates merged, %3 unused bytes, %4 bytes in all")
                .arg(loaded.table.size())
                .arg(loaded.facts.duplicates)
                .arg(loaded.facts.unusedBytes)
                .arg(loaded.facts.archiveSize));
  if (damaged > 0) Fail(archive, QStringLiteral("damaged: %1 members cannot be read").arg(damaged));
  PrintLine(QStringLiteral("archive is sound"));
  return ExitOk;
}

int RunDefrag(const QStringList& args) {
  const QString& archive = args[0];
  RequirePckName(archive);
  const TLoadedArchive before = LoadArchive(archive);
  QString failure;
  // The text has two uses: with a false result it is the error, and with a true result a non-empty
  // text is only a warning, which leaves the exit status at ExitOk.
  if (!DefragArchive(archive, failure)) Fail(archive, failure);
  if (!failure.isEmpty())
    std::fprintf(stderr, "pcktool: %s: %s\n", archive.toUtf8().constData(), failure.toUtf8().constData());
  // Loaded afresh from the rewritten file, so the command reports success only if the new table
  // can be read.
  const TLoadedArchive after = LoadArchive(archive);
  PrintLine(QStringLiteral("rewritten: %1 members, %2 bytes before, %3 bytes after")
                .arg(after.table.size())
                .arg(before.facts.archiveSize)
                .arg(after.facts.archiveSize));
  return ExitOk;
}

// The number is what main checks before calling the handler, and handlers index args without
// checking again: RunExtract reads args[2], so its entry must say 3. The order here is also the
// order in the help.
const TPckCommand kCommands[] = {
    {"create", 1, "ARCHIVE", "new empty archive (replaces an existing file)", RunCreate},
    {"list", 1, "ARCHIVE", "members in table order: path TAB offset TAB size TAB stored size", RunList},
    {"extract", 3, "ARCHIVE MEMBER OUTFILE", "write a member's content to OUTFILE (MEMBER in any case, \\ or /)",
     RunExtract},
    {"add", 3, "ARCHIVE FILE MEMBER", "store FILE as MEMBER (packed when smaller; replaces a member of that name)",
     RunAdd},
    {"md5", 1, "ARCHIVE", "path=MD5 of every member's content, as update lists write it", RunMd5},
    {"backup", 1, "ARCHIVE", "save the file table to <name>.fileTable next to the archive", RunBackup},
    {"restore", 1, "ARCHIVE", "put the table back from <name>.fileTable, then delete the backup", RunRestore},
    {"check", 1, "ARCHIVE", "read every member; report members, duplicates merged, unused bytes", RunCheck},
    {"defrag", 1, "ARCHIVE", "rewrite compactly: members packed behind the header, unused space gone", RunDefrag},
};

}  // namespace

// The table is static, so the pointer stays valid for the whole run and the caller must not free
// it.
const TPckCommand* PckCommands(int& count) {
  count = static_cast<int>(std::size(kCommands));
  return kCommands;
}
