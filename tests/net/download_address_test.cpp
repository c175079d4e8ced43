/*
 * Checks two helpers used for download addresses: UrlPath, which turns backslashes into slashes,
 * and UnixStamp, which turns a date and time into seconds since 1970. The stamp counts what the
 * clock shows and ignores the time zone.
 */
#include "net/download_address.h"

#include <gtest/gtest.h>

TEST(DownloadAddress, UrlPathTurnsEveryBackslash) {
  EXPECT_EQ(UrlPath(QStringLiteral("http://h/up\\element\\a\\b.dds")), QStringLiteral("http://h/up/element/a/b.dds"));
  EXPECT_EQ(UrlPath(QString()), QString());
}

TEST(DownloadAddress, UnixStampCountsWallClockSeconds) {
  // Noon on 14 December 2017 gives 1513252800 as local time and as UTC alike. The halves show the
  // rounding: 0.5 s gives 0, 1.5 s gives 2 and 2.5 s gives 2.
  const struct {
    QDateTime moment;
    int64_t stamp;
  } cases[] = {
      {QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime), 0},
      {QDateTime(QDate(2017, 12, 14), QTime(12, 0), Qt::LocalTime), 1513252800},
      {QDateTime(QDate(2017, 12, 14), QTime(12, 0), Qt::UTC), 1513252800},
      // To the nearest second; an exact half goes to the even neighbour.
      {QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0, 499), Qt::LocalTime), 0},
      {QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0, 501), Qt::LocalTime), 1},
      {QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0, 500), Qt::LocalTime), 0},
      {QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1, 500), Qt::LocalTime), 2},
      {QDateTime(QDate(1970, 1, 1), QTime(0, 0, 2, 500), Qt::LocalTime), 2},
      {QDateTime(QDate(2017, 12, 14), QTime(12, 0, 0, 500), Qt::LocalTime), 1513252800},
      {QDateTime(QDate(2017, 12, 14), QTime(12, 0, 1, 500), Qt::LocalTime), 1513252802},
  };
  for (const auto& c : cases) EXPECT_EQ(UnixStamp(c.moment), c.stamp) << c.moment.toString(Qt::ISODateWithMs).toStdString();
}
