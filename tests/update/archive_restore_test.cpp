// The repair of client archives whose last write was interrupted, before an
// update: real archives with real .fileTable backups in a launcher folder.
#include "common/archive_fixture.h"
#include "common/operation_test.h"
#include "engine/pck_templates.h"
#include "pck/file_table.h"
#include "pck/pck_backup.h"
#include "pck/pck_stream.h"
#include "update/archive_restore.h"

#include <QDir>

namespace {

class RestoreArchivesTest : public OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    QDir(PathOf(QString())).mkpath(QStringLiteral("element/help"));
  }

  QString Archive(const QString& pckname) {
    return platform::NativePath(ArchivePath(session.launcherDir, pckname, QStringLiteral(".pck")));
  }
  QString Backup(const QString& pckname) {
    return platform::NativePath(ArchivePath(session.launcherDir, pckname, QStringLiteral(".fileTable")));
  }

  // Writes a whole archive with two members and backs its table up, as the
  // engine does before it appends; returns the archive's bytes.
  QByteArray WriteArchiveWithBackup(const QString& pckname, quint32 seed) {
    fixture::TArchiveBuilder builder;
    builder.AddMember("textures\\a.dds", fixture::RandomBytes(3000, seed));
    builder.AddMember("textures\\b.txt", QByteArray(5000, 'b'));
    const QByteArray bytes = builder.Bytes();
    fixture::WriteAll(Archive(pckname), bytes);
    uint32_t count = 0, key1 = 0, key2 = 0;
    int64_t tableOffset = 0;
    {
      TPckStream pck(Archive(pckname), fmOpenReadShared);
      EXPECT_TRUE(LocateFileTable(pck, count, tableOffset, key1, key2));
    }
    EXPECT_TRUE(SaveFileTableBackup(Backup(pckname), Archive(pckname), static_cast<uint32_t>(bytes.size()),
                                    tableOffset));
    return bytes;
  }

  // The archive as an interrupted append leaves it: the table cut off at its
  // offset and part of a new member written there.
  void CutTable(const QString& pckname, const QByteArray& whole) {
    uint32_t count = 0, key1 = 0, key2 = 0;
    int64_t tableOffset = 0;
    {
      TPckStream pck(Archive(pckname), fmOpenReadShared);
      ASSERT_TRUE(LocateFileTable(pck, count, tableOffset, key1, key2));
    }
    fixture::WriteAll(Archive(pckname), whole.left(tableOffset) + fixture::RandomBytes(700, 99));
    atableentry table;
    ASSERT_FALSE(ReadFileTable(Archive(pckname), table));
  }
};

TEST_F(RestoreArchivesTest, EachArchiveWithABackupIsRepairedOrReleasedInTemplateOrder) {
  enum class TState { Whole, Cut, Missing, CutWithoutBackup };
  const struct {
    const char* pckname;
    TState state;
    const char* logLine;  // nullptr: the archive is not mentioned
    bool backupStays;
    bool archiveWhole;  // afterwards byte-identical to what was backed up
  } cases[] = {
      {"configs", TState::Cut, "Восстановление архива configs.pck...готово", false, true},
      {"gfx", TState::Whole, nullptr, false, true},
      {"models", TState::Missing, "Восстановление архива models.pck...ошибка", true, false},
      {"surfaces", TState::CutWithoutBackup, nullptr, false, false},
      {"help\\script", TState::Cut, "Восстановление архива help\\script.pck...готово", false, true},
  };
  QMap<QString, QByteArray> written;
  QStringList expectedLog;
  quint32 seed = 1;
  for (const auto& c : cases) {
    const QString pckname = QString::fromLatin1(c.pckname);
    written[pckname] = WriteArchiveWithBackup(pckname, seed++);
    if (c.state == TState::Cut || c.state == TState::CutWithoutBackup) CutTable(pckname, written[pckname]);
    if (c.state == TState::Missing) {
      ASSERT_TRUE(QFile::remove(Archive(pckname)));
    }
    if (c.state == TState::CutWithoutBackup) {
      ASSERT_TRUE(QFile::remove(Backup(pckname)));
    }
    if (c.logLine) expectedLog << QString::fromUtf8(c.logLine);
  }

  RestoreArchives(session);

  EXPECT_EQ(ui.LogLines(), expectedLog) << ui.LogLines().join('|').toStdString();
  for (const TLogPiece& piece : ui.logPieces) {
    const TLogColor expected = piece.text == "Восстановление архива " ? TextColor
                               : piece.text == "ошибка"              ? ErrorColor
                                                                      : DoneColor;
    EXPECT_EQ(piece.color, expected) << piece.text.toStdString();
  }
  for (const auto& c : cases) {
    const QString pckname = QString::fromLatin1(c.pckname);
    EXPECT_EQ(QFile::exists(Backup(pckname)), c.backupStays) << c.pckname;
    if (c.archiveWhole) {
      EXPECT_EQ(fixture::ReadAll(Archive(pckname)), written[pckname]) << c.pckname;
    }
  }
  // An archive without a backup is left as it is, cut or not.
  EXPECT_NE(fixture::ReadAll(Archive("surfaces")), written["surfaces"]);
  EXPECT_FALSE(QFile::exists(Archive("models")));
}

}  // namespace
