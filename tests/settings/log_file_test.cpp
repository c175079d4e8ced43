/*
 * Checks the text the launcher writes to its log: how a time stamp looks in a locale, and what
 * bytes end up in launcher.log when the session logs a message. The file tests log through the
 * fixture's session, read the raw bytes back, decode them and split them at CR LF. Since the clock
 * runs on meanwhile, a test notes the time before and after logging and accepts a stamp from that
 * span.
 */
#include "settings/log_file.h"

#include "common/launcher_folder_test.h"

#include <QSet>
#include <QThread>

#include <memory>
#include <vector>

namespace {

using LogFileTest = LauncherFolderTest;

QString DecodeUtf16Le(const QByteArray& bytes) {
  // Pairs the bytes low byte first: 22 04 gives 0x0422, "Т". The casts to uint8_t keep a byte of
  // 0x80 or more from turning negative and spoiling the other half. An odd last byte is dropped.
  QString text;
  for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
    text += QChar(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  return text;
}

// The record's text after its time stamp, when `record` starts with the stamp
// of a moment between `from` and `to`.
std::optional<QString> TextAfterStamp(const QString& record, const QDateTime& from, const QDateTime& to) {
  // Starts at the whole second, because steps of one second from 10:00:00.900 would miss 10:00:01
  // when `to` is 10:00:01.100.
  for (QDateTime second = from.addMSecs(-from.time().msec()); second <= to; second = second.addSecs(1)) {
    const QString stamp = LogTimestamp(second, QLocale::system()) + QLatin1Char(' ');
    if (record.startsWith(stamp)) return record.mid(stamp.size());
  }
  return std::nullopt;
}

TEST(LogTimestamp, FollowsTheLocaleAndLeavesOutMidnight) {
  const QDate day(2017, 12, 14);
  // Midnight to the millisecond shows the date alone; half a second later the time is shown,
  // though it reads 00:00:00.
  const struct {
    const char* locale;
    QTime time;
    const char* stamp;
  } cases[] = {
      {"ru_RU", QTime(9, 5, 3), "14.12.2017 09:05:03"},      {"ru_RU", QTime(0, 0), "14.12.2017"},
      {"ru_RU", QTime(0, 0, 0, 500), "14.12.2017 00:00:00"}, {"en_US", QTime(21, 5, 3), "12/14/17 9:05:03 PM"},
      {"zh_CN", QTime(9, 5, 3), "2017/12/14 09:05:03"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LogTimestamp(QDateTime(day, c.time), QLocale(QString::fromLatin1(c.locale))), QString::fromUtf8(c.stamp))
        << c.locale << " " << c.time.toString().toStdString();
}

TEST_F(LogFileTest, RecordsAreUtf16WithoutByteOrderMarkEachWithItsStamp) {
  // The length is given because the constructor would otherwise stop at the first zero byte and
  // keep just "e".
  WriteFile(QStringLiteral("launcher.log"), QByteArray("e\0a\0r\0l\0i\0e\0r\0\r\0\n\0", 18));
  const QDateTime from = QDateTime::currentDateTime();
  ASSERT_TRUE(session.Log(QStringLiteral("Url: http://localhost/up/version.ini")));
  ASSERT_TRUE(session.Log(QStringLiteral("Таймаут соединения\r\n\r\nUrl: x")));
  const QDateTime to = QDateTime::currentDateTime();

  const QString text = DecodeUtf16Le(ReadFile(QStringLiteral("launcher.log")));
  QStringList records = text.split(QStringLiteral("\r\n"));
  // The split leaves an empty piece after the final CR LF; taking it off also proves that the
  // ending is there.
  ASSERT_EQ(records.takeLast(), QString()) << "the last record ends with CR LF";
  // One earlier line, one for the first message and three for the second, whose blank line counts.
  ASSERT_EQ(records.size(), 5);
  EXPECT_EQ(records[0], QStringLiteral("earlier"));
  EXPECT_EQ(TextAfterStamp(records[1], from, to), QStringLiteral("Url: http://localhost/up/version.ini"));
  EXPECT_EQ(TextAfterStamp(records[2], from, to), QStringLiteral("Таймаут соединения"));
  EXPECT_EQ(records[3], QString()) << "only the first line of a message carries a stamp";
  EXPECT_EQ(records[4], QStringLiteral("Url: x"));
}

TEST_F(LogFileTest, ANewLogStartsWithTheStampItself) {
  ASSERT_TRUE(session.Log(QStringLiteral("Check 1")));
  const QByteArray bytes = ReadFile(QStringLiteral("launcher.log"));
  ASSERT_GE(bytes.size(), 2);
  // One character is compared, since the clock may have reached another second after the record
  // was written.
  const QString expectedStart = LogTimestamp(QDateTime::currentDateTime(), QLocale::system()).left(1);
  EXPECT_EQ(DecodeUtf16Le(bytes).left(1), expectedStart);
  EXPECT_NE(bytes.left(2), QByteArray("\xFF\xFE"));
}

TEST_F(LogFileTest, ALogThatCannotBeOpenedLosesTheRecordOnly) {
  session.launcherDir += QStringLiteral("missing/");
  EXPECT_FALSE(session.Log(QStringLiteral("lost")));
}

TEST_F(LogFileTest, RecordsFromManyThreadsStayWhole) {
  constexpr int threadCount = 8;
  constexpr int recordsPerThread = 200;
  const QString payload(300, QLatin1Char('x'));
  const QDateTime from = QDateTime::currentDateTime();
  std::vector<std::unique_ptr<QThread>> threads;
  for (int t = 0; t < threadCount; ++t) {
    // `t` is copied because the loop changes it while the thread runs; `payload` can be a
    // reference because the threads are waited for below.
    threads.emplace_back(QThread::create([t, &payload, this] {
      for (int r = 0; r < recordsPerThread; ++r)
        session.Log(QStringLiteral("thread %1 record %2 ").arg(t).arg(r) + payload);
    }));
    threads.back()->start();
  }
  for (auto& thread : threads) thread->wait();
  const QDateTime to = QDateTime::currentDateTime();

  QStringList records = DecodeUtf16Le(ReadFile(QStringLiteral("launcher.log"))).split(QStringLiteral("\r\n"));
  ASSERT_EQ(records.takeLast(), QString());
  ASSERT_EQ(records.size(), threadCount * recordsPerThread);
  QSet<QString> seen;
  for (const QString& record : records) {
    const std::optional<QString> text = TextAfterStamp(record, from, to);
    ASSERT_TRUE(text && text->endsWith(QLatin1Char(' ') + payload)) << record.left(80).toStdString();
    // What is left, such as "thread 3 record 17 ", is unique, so 1600 different texts mean that no
    // record was lost or doubled.
    seen.insert(text->left(text->size() - payload.size()));
  }
  EXPECT_EQ(seen.size(), threadCount * recordsPerThread);
}

}  // namespace
