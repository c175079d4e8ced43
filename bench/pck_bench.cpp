// Measures what the update engine does most with archives: loading a file
// table of 100,000 members, and extracting and hashing members. The record
// inflate benchmark decodes the same records from memory alone, the floor a
// table load cannot beat. Run: build/bench/pck_bench
#include "catalog/catalog.h"
#include "pck/pckutils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kMembers = 100000;

// An archive of kMembers small members (text-like, so most are stored packed),
// built once for every benchmark.
class TBenchArchive {
 public:
  TBenchArchive() {
    path_ = dir_.filePath(QStringLiteral("bench.pck"));
    CreateEmptyPckFile(path_);
    TPckWriter writer(path_);
    for (int i = 0; i < kMembers; ++i) {
      const QByteArray content = QByteArray("member ") + QByteArray::number(i) + QByteArray(200 + i % 700, static_cast<char>('a' + i % 26));
      TMemoryStream stream(content);
      writer.AddContent(QStringLiteral("models\\set%1\\piece_%2.ski").arg(i % 97).arg(i), stream, stream.Size());
    }
    writer.Finish();
  }
  const QString& Path() const { return path_; }

 private:
  QTemporaryDir dir_;
  QString path_;
};

TBenchArchive& Archive() {
  static TBenchArchive archive;
  return archive;
}

void BM_LoadFileTable(benchmark::State& state) {
  const QString& path = Archive().Path();
  for (auto _ : state) {
    atableentry table;
    TNameIndex index;
    uint32_t key1 = 0;
    uint32_t key2 = 0;
    if (!LoadFileTable(path, table, index, key1, key2)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(table.data());
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}

// The stored records of the table, read once into memory.
std::vector<QByteArray> StoredRecords() {
  atableentry table;
  TTableFacts facts;
  ReadFileTable(Archive().Path(), table, &facts);
  TPckStream pck(Archive().Path(), fmOpenReadShared);
  pck.SetPosition(facts.tableOffset);
  std::vector<QByteArray> records;
  records.reserve(kMembers);
  for (int i = 0; i < kMembers; ++i) {
    ReadUInt32(pck);
    const uint32_t n = ReadUInt32(pck) ^ PCK_KEY_2;
    QByteArray bytes(static_cast<qsizetype>(n), '\0');
    pck.ReadBuffer(bytes.data(), n);
    records.push_back(bytes);
  }
  return records;
}

void BM_InflateRecordsAlone(benchmark::State& state) {
  const std::vector<QByteArray> records = StoredRecords();
  for (auto _ : state) {
    fileTableEntry entry;
    for (const QByteArray& record : records) {
      DecodeFileEntry(record.constData(), static_cast<int>(record.size()), record.size() < PckEntrySize, entry);
      benchmark::DoNotOptimize(entry.fileDataOffset);
    }
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
}

void BM_ExtractAndHashMembers(benchmark::State& state) {
  atableentry table;
  ReadFileTable(Archive().Path(), table);
  TPckStream pck(Archive().Path(), fmOpenReadShared);
  TMemoryStream content;
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const fileTableEntry& entry : table) {
      if (!ExtractPckFile(pck, entry, content)) state.SkipWithError("extract failed");
      benchmark::DoNotOptimize(QCryptographicHash::hash(content.Bytes(), QCryptographicHash::Md5));
      bytes += content.Size();
    }
  }
  state.SetItemsProcessed(state.iterations() * kMembers);
  state.SetBytesProcessed(bytes);
}

}  // namespace

BENCHMARK(BM_LoadFileTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateRecordsAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractAndHashMembers)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
