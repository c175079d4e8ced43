// Swapping two files' names in one step: done on Linux, where the kernel has
// the step, refused with nothing moved where it cannot be done (a name
// missing) and, on Windows, said to be missing so the caller takes its other
// way.
#include "platform/file_exchange.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

#ifdef _WIN32
constexpr platform::TExchangeResult kSwapped = platform::TExchangeResult::Unsupported;
constexpr platform::TExchangeResult kOneMissing = platform::TExchangeResult::Unsupported;
#else
constexpr platform::TExchangeResult kSwapped = platform::TExchangeResult::Exchanged;
constexpr platform::TExchangeResult kOneMissing = platform::TExchangeResult::Failed;
#endif

TEST(FileExchangeTest, SwapsBothNamesOrMovesNothing) {
  const struct {
    const char* name;
    bool secondThere;
    platform::TExchangeResult result;
  } cases[] = {{"both there", true, kSwapped}, {"the second missing", false, kOneMissing}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("launcher"));
    const QString second = dir.filePath(QStringLiteral("launcher.exe.new"));
    Write(first, "old program");
    if (c.secondThere) Write(second, "new program");
    const QByteArray before[] = {Read(first), Read(second)};

    EXPECT_EQ(platform::ExchangeFiles(second, first), c.result);

    if (c.result == platform::TExchangeResult::Exchanged) {
      EXPECT_EQ(Read(first), before[1]);
      EXPECT_EQ(Read(second), before[0]);
    } else {
      EXPECT_EQ(Read(first), before[0]);
      EXPECT_EQ(Read(second), before[1]);
    }
  }
}

}  // namespace
