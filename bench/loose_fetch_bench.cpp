// Measures the memory it costs the engine to replace one large loose file
// from the update server.
//
// Makes a loose file of SIZE MiB (200 by default; content that packs
// poorly, as much game data does), publishes it zlib-packed on a loopback
// HTTP server that reads it block by block,
// and runs the engine on a one-line list naming it, with an old, different
// file in its place. Prints the process's resident memory before the run and
// its peak during the run (VmHWM, reset right before), and checks that the
// file in place afterwards is the published one. Fetched as it arrives,
// inflated on the way to a temporary file beside the target, the peak stays
// a few MiB above the start however large the file is.
//
// There is no application object and no front end: every step the engine
// hands to the UI thread runs inline on the calling thread.
//
// Run: build/bench/loose_fetch_bench [SIZE_MIB]
#include "catalog/md5.h"
#include "catalog/server_path.h"
#include "engine/file_engine.h"
#include "net/operation_context.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <httplib.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kMiB = 1024 * 1024;

int Fail(const char* what) {
  std::fprintf(stderr, "loose_fetch_bench: %s\n", what);
  return 1;
}

int64_t StatusBytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').at(0).toLongLong() * 1024;
  return -1;
}

bool ResetPeakMemory() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

double MiB(int64_t bytes) { return static_cast<double>(bytes) / static_cast<double>(kMiB); }

// Writes `size` bytes of half-random content, zlib-packed, to `packedPath`
// block by block, and returns the content's MD5 as the lists write it.
QString WritePackedContent(const QString& packedPath, int64_t size) {
  QFile out(packedPath);
  if (!out.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the published file");
  z_stream zs{};
  deflateInit(&zs, 6);
  QCryptographicHash md5(QCryptographicHash::Md5);
  std::vector<unsigned char> block(static_cast<size_t>(kMiB));
  std::vector<unsigned char> packed(static_cast<size_t>(2 * kMiB));
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int64_t done = 0; done < size; done += kMiB) {
    for (size_t i = 0; i < block.size(); ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      block[i] = i % 2 == 0 ? static_cast<unsigned char>(state >> 56) : static_cast<unsigned char>(i);
    }
    md5.addData(QByteArrayView(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
    zs.next_in = block.data();
    zs.avail_in = static_cast<uInt>(block.size());
    const bool last = done + kMiB >= size;
    do {
      zs.next_out = packed.data();
      zs.avail_out = static_cast<uInt>(packed.size());
      deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
      out.write(reinterpret_cast<const char*>(packed.data()), static_cast<qint64>(packed.size() - zs.avail_out));
    } while (zs.avail_out == 0);
  }
  deflateEnd(&zs);
  return QString::fromLatin1(md5.result().toHex().toUpper());
}

}  // namespace

int main(int argc, char** argv) {
  const int64_t size = (argc > 1 ? std::max(1, std::atoi(argv[1])) : 200) * kMiB;
  QTemporaryDir temporary;
  if (!temporary.isValid()) return Fail("cannot create a temporary folder");
  const QString game = temporary.filePath(QStringLiteral("game"));
  const QString served = temporary.filePath(QStringLiteral("server"));
  QDir().mkpath(game + QStringLiteral("/element/data"));
  const QString serverPath =
      EncodeServerPath(QStringLiteral("data\\big.bin")).replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString published = served + QStringLiteral("/element/") + serverPath;
  QDir().mkpath(QFileInfo(published).absolutePath());
  QString digest;
  try {
    digest = WritePackedContent(published, size);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  QFile old(game + QStringLiteral("/element/data/big.bin"));
  if (!old.open(QIODevice::WriteOnly) || old.write("the old file") < 0) return Fail("cannot write the old file");
  old.close();

  // Served block by block: a server that read the file whole would put its
  // own copy into this process's peak.
  httplib::Server server;
  server.Get(QStringLiteral("/element/%1").arg(serverPath).toStdString(),
             [&published](const httplib::Request&, httplib::Response& response) {
               auto file = std::make_shared<QFile>(published);
               if (!file->open(QIODevice::ReadOnly)) {
                 response.status = 500;
                 return;
               }
               const auto provide = [file](size_t offset, size_t length, httplib::DataSink& sink) {
                 file->seek(static_cast<qint64>(offset));
                 const QByteArray block = file->read(static_cast<qint64>(std::min<size_t>(length, 1 << 16)));
                 return !block.isEmpty() && sink.write(block.constData(), static_cast<size_t>(block.size()));
               };
               response.set_content_provider(static_cast<size_t>(file->size()), "application/octet-stream", provide);
             });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&server] { server.listen_after_bind(); });

  TLauncherSession session;
  TOperationControl control;
  THttpClient http;
  const TOperationContext context{session, control, http, TOperationPauses()};
  session.launcherDir = game + QLatin1Char('/');
  session.servers.SetUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
  session.serverVersion = 1;
  http.SetTimeouts(2000, 60000);
  const QStringList list{QStringLiteral("data\\big.bin=") + digest};

  const int64_t before = StatusBytes("VmRSS:");
  if (!ResetPeakMemory()) std::printf("peak memory: cannot be reset here; the figure is the lifetime peak\n");
  const auto start = std::chrono::steady_clock::now();
  TFileEngine engine(context);
  engine.final_msg = QStringLiteral("Обновления установлены.");
  engine.md5list = &list;
  const TEngineOutcome outcome = engine.Execute();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int64_t peak = StatusBytes("VmHWM:");
  server.stop();
  serving.join();

  if (outcome != TEngineOutcome::Completed) {
    QFile log(session.launcherDir + QStringLiteral("launcher.log"));
    if (log.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = log.readAll();
      const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
      std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    return Fail("the run did not complete (its launcher.log above)");
  }
  if (!SameDigest(FileMD5(session.launcherDir + QStringLiteral("element/data/big.bin")), digest))
    return Fail("the file in place is not the published one");
  std::printf(
      "loose file: %.0f MiB of content, packed %.1f MiB, fetched and "
      "replaced in %.1f s\n",
      MiB(size), MiB(QFileInfo(published).size()), seconds);
  std::printf(
      "resident memory: %.1f MiB before the run, peak %.1f MiB during "
      "it (+%.1f MiB)\n",
      MiB(before), MiB(peak), MiB(peak - before));
  return 0;
}
