/*
 * Loads client files into memory as stored and, in a separate step, turns them into content.
 * ReadStored hands a file to ReadMember or ReadLoose; ReadMember goes through Archive, which keeps
 * a single archive open, so files should arrive grouped by archive or a table is loaded again at
 * each switch. The result carries its own entry and bytes, so UnpackClientFile needs neither the
 * reader nor the disk.
 */
#include "client_reader.h"

#include "client_layout.h"
#include "platform/file_system.h"
#include "publish_failure.h"

TClientReader::TClientReader(QString elementDir) : elementDir_(std::move(elementDir)) {}

TClientReader::~TClientReader() = default;

TStoredClientFile TClientReader::ReadStored(const TClientFile& file) {
  return file.archive >= 0 ? ReadMember(file) : ReadLoose(file);
}

TClientReader::TOpenArchive& TClientReader::Archive(int number) {
  if (archive_.number == number) return archive_;
  // Drops the previous archive before anything can fail. number stays -1 until the load is
  // complete, so after a failure the next call starts over instead of handing out a half-filled
  // archive.
  archive_ = {};
  const QString path = ClientArchivePath(elementDir_, number);
  uint32_t key1 = 0;
  uint32_t key2 = 0;
  TTableFacts facts;
  if (!LoadFileTable(path, archive_.table, archive_.index, key1, key2, &facts))
    throw TPublishFailure{path + QStringLiteral(": the archive is missing or damaged: its file table cannot be read")};
  archive_.tableOffset = facts.tableOffset;
  archive_.pck = std::make_unique<TPckStream>(path, fmOpenReadShared);
  archive_.number = number;
  return archive_;
}

TStoredClientFile TClientReader::ReadMember(const TClientFile& file) {
  TOpenArchive& archive = Archive(file.archive);
  const QString name = DescribeClientFile(elementDir_, file);
  // The inventory was taken earlier and may be outdated, so the member is looked up again by key
  // in the table loaded here.
  const auto found = archive.index.constFind(file.key);
  if (found == archive.index.constEnd())
    throw TPublishFailure{name + QStringLiteral(" is no longer in the archive; was the client changed meanwhile?")};
  const fileTableEntry& entry = archive.table[static_cast<size_t>(found.value())];
  // Checked before reading, so that a damaged entry's position is not used to read from the
  // archive.
  if (!MemberInsideDataArea(entry, archive.tableOffset))
    throw TPublishFailure{name + QStringLiteral(" is damaged: its data lies outside the archive's data area")};
  try {
    return {name, entry, ReadStoredBytes(*archive.pck, entry)};
  } catch (const std::exception& error) {
    throw TPublishFailure{name + QStringLiteral(" is damaged: ") + QString::fromUtf8(error.what())};
  }
}

TStoredClientFile TClientReader::ReadLoose(const TClientFile& file) {
  const QString path = DescribeClientFile(elementDir_, file);  // a loose file is described by its path
  try {
    TFileStream source(path, fmOpenReadShared);
    QByteArray content(static_cast<qsizetype>(source.Size()), Qt::Uninitialized);
    source.ReadBuffer(content.data(), content.size());
    return {path, std::nullopt, content};
  } catch (const EFOpenError& error) {
    throw TPublishFailure{error.Message()};
  } catch (const std::exception& error) {
    throw TPublishFailure{path + QStringLiteral(" cannot be read: ") + QString::fromUtf8(error.what())};
  }
}

void UnpackClientFile(const TStoredClientFile& stored, TStream& content) {
  if (!stored.member) {
    content.WriteBuffer(stored.bytes.constData(), stored.bytes.size());
    return;
  }
  const fileTableEntry& entry = *stored.member;
  // content may already hold data, so only the growth counts: from position 100 to 350 is 250
  // bytes, which must equal the table's size. What was written stays in content when that check
  // fails.
  const int64_t start = content.Position();
  try {
    WriteStoredContent(entry, stored.bytes, content);
  } catch (const std::exception& error) {
    throw TPublishFailure{stored.name + QStringLiteral(" is damaged: ") + QString::fromUtf8(error.what())};
  }
  const int64_t size = content.Position() - start;
  if (size != entry.fileDataDecompressedSize)
    throw TPublishFailure{stored.name +
                          QStringLiteral(" is damaged: its content is %1 bytes, the archive's table says %2")
                              .arg(size)
                              .arg(entry.fileDataDecompressedSize)};
}
