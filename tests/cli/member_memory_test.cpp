// The memory a member costs the launcher does not grow with the member: a
// server that sends 3 GiB for one member (well-formed zlib of stored blocks,
// so it inflates as it comes) leaves mirvane-cli's peak memory far below
// its bound. Measured as the real program's peak resident set, as a child.
#include "catalog/server_path.h"
#include "cli/cli_fixture.h"
#include "cli/client_folder.h"
#include "common/measured_run.h"

#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kMemberContent = int64_t{3} * 1024 * kMiB;
// The launcher's bound for an update, whatever a member's size.
constexpr int64_t kMemoryBound = 96 * kMiB;

// A zlib stream of `content` zero bytes in stored blocks, made as it is sent:
// the header, blocks of at most 65,535 bytes, the Adler-32 of the content.
class TStoredZeros {
 public:
  explicit TStoredZeros(int64_t content) : left_(content) {}

  // The next piece of the stream; empty once it is all sent.
  std::string Next() {
    if (!headerSent_) {
      headerSent_ = true;
      return std::string("\x78\x01", 2);
    }
    if (left_ == 0 && !trailerSent_) {
      trailerSent_ = true;
      return Trailer();
    }
    if (left_ == 0) return {};
    const auto length = static_cast<uint16_t>(std::min<int64_t>(left_, 65535));
    left_ -= length;
    adlerB_ = (adlerB_ + static_cast<uint64_t>(length) * 1) % 65521;  // a stays 1: every byte is 0
    std::string block;
    block += static_cast<char>(left_ == 0 ? 1 : 0);
    block += static_cast<char>(length & 0xFF);
    block += static_cast<char>(length >> 8);
    block += static_cast<char>(~length & 0xFF);
    block += static_cast<char>((~length >> 8) & 0xFF);
    block.append(length, '\0');
    return block;
  }

 private:
  int64_t left_;
  uint64_t adlerB_ = 0;
  bool headerSent_ = false;
  bool trailerSent_ = false;

  std::string Trailer() const {
    const uint32_t adler = static_cast<uint32_t>(adlerB_ << 16) | 1u;
    return {static_cast<char>(adler >> 24), static_cast<char>(adler >> 16), static_cast<char>(adler >> 8),
            static_cast<char>(adler)};
  }
};

TEST(MemberMemory, AHugeMemberCostsNoMoreMemoryThanTheBound) {
  QTemporaryDir dir;
  // The member passes through a scratch file beside the client's archives.
  if (QStorageInfo(dir.path()).bytesAvailable() < kMemberContent + 2 * 1024 * kMiB)
    GTEST_SKIP() << "needs " << (kMemberContent / kMiB + 2048) << " MiB free in " << dir.path().toStdString();
  const QString client = dir.filePath(QStringLiteral("client"));
  const QString first = dir.filePath(QStringLiteral("first"));
  const QString server = dir.filePath(QStringLiteral("server"));
  const QString game = dir.filePath(QStringLiteral("game"));
  const QString member = QStringLiteral("models\\huge.dat");
  for (int step = 1; step <= 2; ++step) {
    WriteArchive(client + QStringLiteral("/element/models.pck"), {{member, "edition " + QByteArray::number(step)}});
    PublishClient(client, server);
    if (step == 1) CopyFolder(client, first);
  }
  // The server sends 3 GiB in the member's place; its content is not what
  // the list names, so it is refused once it has come whole.
  const QString served =
      QStringLiteral("element/") + EncodeServerPath(member.toLower()).replace(QLatin1Char('\\'), QLatin1Char('/'));
  ASSERT_TRUE(QFile::remove(server + QLatin1Char('/') + served));
  TPublishedServer published(server);
  published.Routes().Get("/" + served.toStdString(), [](const httplib::Request&, httplib::Response& res) {
    auto stream = std::make_shared<TStoredZeros>(kMemberContent);
    res.set_chunked_content_provider("application/octet-stream", [stream](size_t, httplib::DataSink& sink) {
      const std::string piece = stream->Next();
      if (piece.empty()) {
        sink.done();
        return true;
      }
      return sink.write(piece.data(), piece.size());
    });
  });
  CopyFolder(first, game);
  WriteGameSettings(game, {published.Url()}, "Version=1\r\nGuildIconService=off\r\n");
  const QByteArray archiveBefore = ReadBytes(game + QStringLiteral("/element/models.pck"));

  const TMeasuredRun run = RunMeasured(
      kCli, CliArguments(game, {QStringLiteral("--yes"), QStringLiteral("--retries"), QStringLiteral("0"),
                                QStringLiteral("update")}));
  EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Не установлен файл models\\huge.dat"))) << run.out.toStdString();
  EXPECT_LT(run.peakResidentBytes, kMemoryBound) << "peak " << run.peakResidentBytes / kMiB << " MiB";
  EXPECT_TRUE(ReadBytes(game + QStringLiteral("/element/models.pck")) == archiveBefore) << "the old content stays";
  EXPECT_FALSE(QFile::exists(game + QStringLiteral("/element/member.mirvane-part"))) << "the scratch file is gone";
}

}  // namespace
