#include "net/download_address.h"

#include <gtest/gtest.h>

TEST(DownloadAddress, UrlPathTurnsEveryBackslash) {
  EXPECT_EQ(UrlPath(QStringLiteral("http://h/up\\element\\a\\b.dds")), QStringLiteral("http://h/up/element/a/b.dds"));
  EXPECT_EQ(UrlPath(QString()), QString());
}

TEST(DownloadAddress, UnixStampCountsWallClockSeconds) {
  const struct {
    QDateTime moment;
    int64_t stamp;
  } cases[] = {
      {QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime), 0},
      {QDateTime(QDate(2017, 12, 14), QTime(12, 0), Qt::LocalTime), 1513252800},
      {QDateTime(QDate(2017, 12, 14), QTime(12, 0), Qt::UTC), 1513252800},
  };
  for (const auto& c : cases) EXPECT_EQ(UnixStamp(c.moment), c.stamp) << c.moment.toString(Qt::ISODateWithMs).toStdString();
}
