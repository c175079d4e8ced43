// Measures the engine's full client check against the work it cannot avoid.
//
// Builds a synthetic client of over 1 GB (20,000 members in nine of the
// client archives, some of them tens of MB, plus 400 loose files under
// element\), with the list that describes it exactly, and then, round after
// round, times:
//   - the check: the engine run over the whole list, everything equal, so
//     nothing is fetched (it hashes members and loose files on every core);
//     afterwards every file under element\ must have its old size and the run
//     must have completed;
//   - the bound: every member inflated straight into an MD5 and every loose
//     file hashed, in a tight loop on one core, through the archive library's
//     own reading (UnzipPckData, CopyTo, TMd5Stream, FileMD5).
// The peak memory of the process during the check is taken from VmHWM, reset
// before every check. The page cache stays warm: every file is read once
// before the first round and nothing is dropped.
//
// There is no application object and no front end: every step the engine
// hands to the UI thread runs inline on the calling thread.
//
// Run: build/bench/engine_bench [ROUNDS]   (3 rounds by default)
// The client is built in a temporary folder and removed at the end; with
// MIRVANE_ENGINE_BENCH_CLIENT=<folder> it is built there once (the folder must
// be empty or missing) and reused by later runs.
#include "catalog/catalog.h"
#include "engine/file_engine.h"
#include "net/operation_context.h"
#include "pck/pckutils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int kMembers = 20000;
constexpr int kLooseFiles = 400;
constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = 1024 * kKiB;

// Names a folder as a client of this very generator; a folder without it is never reused.
const QByteArray kStamp = "engine_bench client, generator 1\n";
const QString kStampFile = QStringLiteral("engine_bench.stamp");
const QString kListFile = QStringLiteral("engine_bench.list");

// A small, fast, deterministic generator (splitmix64): the same client every time.
class TRandom {
 public:
  explicit TRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int64_t Between(int64_t low, int64_t high) {
    return low + static_cast<int64_t>(Next() % static_cast<uint64_t>(high - low + 1));
  }
  // Sizes spread evenly over their orders of magnitude.
  int64_t LogUniform(int64_t low, int64_t high) {
    const double u = static_cast<double>(Next() >> 11) * 0x1.0p-53;
    const double l = std::log(static_cast<double>(low));
    return static_cast<int64_t>(std::exp(l + u * (std::log(static_cast<double>(high)) - l)));
  }
  bool Chance(int percent) { return static_cast<int>(Next() % 100) < percent; }

 private:
  uint64_t state_;
};

// Content that packs like game data: runs of noise (packed media), of a
// small alphabet (tables, meshes, text) and of repeats of what came shortly
// before. `packed` content is noise throughout, as already compressed sounds
// and pictures are; the writer then stores it unpacked.
QByteArray MakeContent(uint64_t seed, int64_t size, bool packed) {
  TRandom random(seed);
  QByteArray content(static_cast<qsizetype>(size), Qt::Uninitialized);
  char* out = content.data();
  char alphabet[16];
  for (char& c : alphabet) c = static_cast<char>(random.Next());
  int64_t at = 0;
  while (at < size) {
    const int64_t length = std::min(size - at, random.Between(512, 32 * kKiB));
    const int kind = packed ? 0 : static_cast<int>(random.Next() % 10);
    if (kind < 3 || at < 1024) {
      for (int64_t i = 0; i < length; i += 8) {
        const uint64_t bits = random.Next();
        std::memcpy(out + at + i, &bits, static_cast<size_t>(std::min<int64_t>(8, length - i)));
      }
    } else if (kind < 7) {
      for (int64_t i = 0; i < length; i += 16) {
        uint64_t bits = random.Next();
        for (int64_t k = i; k < std::min(length, i + 16); ++k, bits >>= 4) out[at + k] = alphabet[bits & 15];
      }
    } else {
      const int64_t distance = random.Between(1, std::min<int64_t>(at, 30000));
      for (int64_t i = 0; i < length; ++i) out[at + i] = out[at + i - distance];
    }
    at += length;
  }
  return content;
}

QString Md5Text(const QByteArray& content) {
  return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper());
}

// One member to be: where it goes, its name, size and the seed of its content.
struct TMemberSpec {
  QString archive;
  QString name;
  int64_t size = 0;
  uint64_t seed = 0;
  bool packed = false;
};

struct TArchiveShare {
  const char* archive;
  const char* pattern;  // %1 set, %2 number
  int percent;
};

// The archives the client uses and how its members spread over them.
constexpr TArchiveShare kShares[] = {
    {"models", "models\\set%1\\piece_%2.ski", 30},      {"textures", "textures\\pack%1\\tex_%2.dds", 24},
    {"gfx", "gfx\\effects%1\\fx_%2.gfx", 12},           {"sfx", "sfx\\bank%1\\sound_%2.wav", 10},
    {"interfaces", "interfaces\\form%1\\ui_%2.xml", 8}, {"litmodels", "litmodels\\zone%1\\lit_%2.ecm", 6},
    {"building", "building\\town%1\\house_%2.bmd", 5},  {"configs", "configs\\part%1\\cfg_%2.ini", 3},
    {"help\\script", "help\\script\\quest%1\\q_%2.lua", 2},
};

std::vector<TMemberSpec> MemberSpecs() {
  TRandom random(20240611);
  std::vector<TMemberSpec> specs;
  specs.reserve(kMembers);
  for (int i = 0; i < kMembers; ++i) {
    TMemberSpec spec;
    int pick = static_cast<int>(random.Next() % 100);
    const TArchiveShare* share = &kShares[0];
    for (const TArchiveShare& s : kShares) {
      if (pick < s.percent) {
        share = &s;
        break;
      }
      pick -= s.percent;
    }
    spec.archive = QString::fromLatin1(share->archive);
    spec.name = QString::fromLatin1(share->pattern)
                    .arg(random.Between(0, 199), 3, 10, QLatin1Char('0'))
                    .arg(i, 5, 10, QLatin1Char('0'));
    // A few very large members, some large ones, many middling and most small.
    if (i % 5000 == 17) spec.size = (12 + 12 * (i / 5000)) * kMiB + random.Between(0, 4095);
    else if (random.Chance(1)) spec.size = random.LogUniform(1 * kMiB, 8 * kMiB);
    else if (random.Chance(10)) spec.size = random.LogUniform(64 * kKiB, 1 * kMiB);
    else spec.size = random.LogUniform(200, 64 * kKiB);
    spec.seed = random.Next();
    spec.packed = random.Chance(15);
    specs.push_back(spec);
  }
  return specs;
}

constexpr const char* kLooseFolders[] = {
    "data\\",          "data\\lang\\",      "maps\\world\\", "maps\\a61\\",     "userdata\\layout\\",
    "help\\docs\\",    "configs_extra\\",   "cursors\\",     "scripts_cache\\", "video\\",
};

struct TLooseSpec {
  QString name;
  int64_t size = 0;
  uint64_t seed = 0;
  bool packed = false;
};

std::vector<TLooseSpec> LooseSpecs() {
  TRandom random(777);
  std::vector<TLooseSpec> specs;
  for (int i = 0; i < kLooseFiles; ++i) {
    TLooseSpec spec;
    spec.name = QString::fromLatin1(kLooseFolders[i % std::size(kLooseFolders)]) +
                QStringLiteral("file_%1.bin").arg(i, 4, 10, QLatin1Char('0'));
    spec.size = random.LogUniform(1 * kKiB, 4 * kMiB);
    spec.seed = random.Next();
    spec.packed = random.Chance(20);
    specs.push_back(spec);
  }
  return specs;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU seconds the process has used: the work is on one thread, and on a
// machine that others use too this moves far less than the wall clock does.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Wall and CPU time of one piece of work.
struct TTime {
  double wall = 0;
  double cpu = 0;
};

template <typename Work>
TTime Timed(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu = CpuSeconds();
  work();
  return {Seconds(std::chrono::steady_clock::now() - start), CpuSeconds() - cpu};
}

QString NativeElement(const QString& folder) { return folder + QStringLiteral("/element/"); }

QString OnDisk(const QString& clientName) { return QString(clientName).replace(QLatin1Char('\\'), QLatin1Char('/')); }

// Builds the client and its list in `folder`; the stamp goes last, so a
// build that was cut off is never taken for a client.
void BuildClient(const QString& folder) {
  const QString element = NativeElement(folder);
  QDir().mkpath(element + QStringLiteral("help"));
  QStringList list;
  const std::vector<TMemberSpec> members = MemberSpecs();
  for (const TArchiveShare& share : kShares) {
    const QString archive = QString::fromLatin1(share.archive);
    const QString path = element + OnDisk(archive) + QStringLiteral(".pck");
    if (!CreateEmptyPckFile(path)) throw EStreamError(QStringLiteral("cannot create ") + path);
    TPckWriter writer(path);
    for (const TMemberSpec& spec : members) {
      if (spec.archive != archive) continue;
      TMemoryStream content(MakeContent(spec.seed, spec.size, spec.packed));
      list << spec.name + QLatin1Char('=') + Md5Text(content.Bytes());
      writer.AddContent(spec.name, content, content.Size());
    }
    if (!writer.Finish()) throw EStreamError(QStringLiteral("cannot finish ") + path);
    std::printf("  %s.pck written\n", share.archive);
    std::fflush(stdout);
  }
  for (const TLooseSpec& spec : LooseSpecs()) {
    const QString path = element + OnDisk(spec.name);
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray content = MakeContent(spec.seed, spec.size, spec.packed);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
      throw EStreamError(QStringLiteral("cannot write ") + path);
    list << spec.name + QLatin1Char('=') + Md5Text(content);
  }
  // A server list comes in its own order, not in the order of the data.
  std::sort(list.begin(), list.end());
  QSaveFile listFile(folder + QLatin1Char('/') + kListFile);
  listFile.open(QIODevice::WriteOnly);
  listFile.write(list.join(QLatin1Char('\n')).toUtf8());
  QSaveFile stamp(folder + QLatin1Char('/') + kStampFile);
  stamp.open(QIODevice::WriteOnly);
  stamp.write(kStamp);
  if (!listFile.commit() || !stamp.commit()) throw EStreamError(QStringLiteral("cannot write the list in ") + folder);
}

bool HoldsClient(const QString& folder) {
  QFile stamp(folder + QLatin1Char('/') + kStampFile);
  return stamp.open(QIODevice::ReadOnly) && stamp.readAll() == kStamp;
}

QStringList ReadList(const QString& folder) {
  QFile file(folder + QLatin1Char('/') + kListFile);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// Every file under element\ with its size.
QMap<QString, int64_t> Snapshot(const QString& folder) {
  QMap<QString, int64_t> sizes;
  QDirIterator it(NativeElement(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    sizes[it.filePath()] = it.fileInfo().size();
  }
  return sizes;
}

// The archives of the client, as the engine names them.
std::vector<QString> ArchiveFiles(const QString& folder) {
  std::vector<QString> paths;
  for (const char* name : ClientArchiveNames) {
    const QString path = NativeElement(folder) + OnDisk(QString::fromLatin1(name)) + QStringLiteral(".pck");
    if (QFileInfo::exists(path)) paths.push_back(path);
  }
  return paths;
}

struct TArchiveTable {
  QString path;
  atableentry table;
};

std::vector<TArchiveTable> LoadTables(const QString& folder) {
  std::vector<TArchiveTable> tables;
  for (const QString& path : ArchiveFiles(folder)) {
    TArchiveTable archive{path, {}};
    if (!ReadFileTable(path, archive.table)) throw EStreamError(QStringLiteral("cannot read the table of ") + path);
    tables.push_back(std::move(archive));
  }
  return tables;
}

struct TLooseFile {
  QString path;  // on disk
  QString name;  // as the list gives it, lower case
};

// The names the list gives, lower case, with their digests; and the loose files.
struct TListIndex {
  QHash<QString, QString> digests;
  std::vector<TLooseFile> looseFiles;
};

struct TClientFacts {
  int64_t archiveBytes = 0;
  int archives = 0;
  int64_t looseBytes = 0;
  int64_t members = 0;
  int64_t contentBytes = 0;
  int64_t largestMember = 0;
  QString largestName;
};

TClientFacts Facts(const std::vector<TArchiveTable>& tables, const std::vector<TLooseFile>& looseFiles) {
  TClientFacts facts;
  for (const TArchiveTable& archive : tables) {
    facts.archiveBytes += TPckStream(archive.path, fmOpenReadShared).Size();
    ++facts.archives;
    for (const fileTableEntry& entry : archive.table) {
      ++facts.members;
      facts.contentBytes += entry.fileDataDecompressedSize;
      if (entry.fileDataDecompressedSize > facts.largestMember) {
        facts.largestMember = entry.fileDataDecompressedSize;
        facts.largestName = entry.fileName;
      }
    }
  }
  for (const TLooseFile& loose : looseFiles) facts.looseBytes += QFileInfo(loose.path).size();
  return facts;
}

TListIndex IndexList(const QString& folder, const QStringList& list) {
  TListIndex index;
  for (const QString& line : list) {
    const TListLine split = SplitListLine(line);
    const QString name = split.path.toLower();
    index.digests.insert(name, split.md5);
    bool member = false;
    for (const char* archive : ClientArchiveNames)
      member = member || name.startsWith(QString::fromLatin1(archive) + QLatin1Char('\\'));
    if (!member) index.looseFiles.push_back({NativeElement(folder) + OnDisk(split.path), name});
  }
  return index;
}

// The bound: every member inflated (or copied, when stored unpacked) straight
// into its digest, every loose file hashed. Returns the digests that differ
// from the list, which must be none.
int HashEverything(const std::vector<TArchiveTable>& tables, const TListIndex& index) {
  std::vector<std::pair<const fileTableEntry*, QString>> digests;
  digests.reserve(kMembers);
  std::vector<QString> looseDigests;
  looseDigests.reserve(index.looseFiles.size());
  TMd5Stream sink;
  for (const TArchiveTable& archive : tables) {
    TPckStream pck(archive.path, fmOpenReadShared);
    for (const fileTableEntry& entry : archive.table) {
      if (entry.fileDataDecompressedSize > 0) {
        pck.SetPosition(entry.fileDataOffset);
        if (entry.fileDataCompressedSize < entry.fileDataDecompressedSize)
          UnzipPckData(pck, sink, entry.fileDataCompressedSize);
        else
          pck.CopyTo(sink, entry.fileDataDecompressedSize);
      }
      digests.emplace_back(&entry, sink.Digest());
    }
  }
  for (const TLooseFile& loose : index.looseFiles) looseDigests.push_back(FileMD5(loose.path));

  int wrong = 0;
  for (const auto& [entry, digest] : digests) wrong += index.digests.value(entry->fileName) != digest;
  for (size_t i = 0; i < index.looseFiles.size(); ++i)
    wrong += index.digests.value(index.looseFiles[i].name) != looseDigests[i];
  return wrong;
}

// The process's resident high-water mark in bytes, and its reset (Linux);
// elsewhere the lifetime peak from getrusage, which cannot be reset.
int64_t StatusBytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').at(0).toLongLong() * kKiB;
  return -1;
}

bool ResetPeakMemory() {
  QFile clear(QStringLiteral("/proc/self/clear_refs"));
  return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

int64_t PeakMemory() {
  const int64_t hwm = StatusBytes("VmHWM:");
  if (hwm >= 0) return hwm;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<int64_t>(usage.ru_maxrss) * kKiB;
}

double MiB(int64_t bytes) { return static_cast<double>(bytes) / static_cast<double>(kMiB); }

struct TRound {
  TTime check;
  TTime bound;
  int64_t rssBefore = 0;
  int64_t peak = 0;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Fail(const char* what) {
  std::fprintf(stderr, "engine_bench: %s\n", what);
  return 1;
}

// The rounds over the client in `folder`; 0, or 1 when a check or a digest went wrong.
int Measure(const QString& folder, int rounds) {
  const QStringList list = ReadList(folder);
  if (list.isEmpty()) return Fail("the client's list is missing");
  const TListIndex index = IndexList(folder, list);
  const std::vector<TArchiveTable> tables = LoadTables(folder);
  const TClientFacts facts = Facts(tables, index.looseFiles);
  std::printf("client: %.2f GiB on disk: %d archives of %.1f MiB holding %lld members (%.1f MiB of content), "
              "%zu loose files of %.1f MiB; largest member %.1f MiB (%s); list of %lld lines\n",
              static_cast<double>(facts.archiveBytes + facts.looseBytes) / static_cast<double>(1024 * kMiB),
              facts.archives, MiB(facts.archiveBytes), static_cast<long long>(facts.members), MiB(facts.contentBytes),
              index.looseFiles.size(), MiB(facts.looseBytes), MiB(facts.largestMember), qPrintable(facts.largestName),
              static_cast<long long>(list.size()));

  // The page cache warm: every byte read once before the first round.
  if (HashEverything(tables, index) != 0) return Fail("the client does not match its list");
  std::printf("page cache: warm (every file read once before the first round; nothing dropped)\n");
  QFile load(QStringLiteral("/proc/loadavg"));
  if (load.open(QIODevice::ReadOnly)) std::printf("load average: %s", load.readAll().constData());

  TLauncherSession session;
  TOperationControl control;
  THttpClient http;
  const TOperationContext context{session, control, http, TOperationPauses()};
  session.launcherDir = folder + QLatin1Char('/');
  // Nothing may be fetched; were anything asked for, it would go to a closed loopback port.
  session.servers.SetUrl(QStringLiteral("http://127.0.0.1:9/"));
  session.serverVersion = 1;
  session.clientVersion = 1;
  const bool peakResets = ResetPeakMemory();
  const QMap<QString, int64_t> before = Snapshot(folder);

  std::vector<TRound> results;
  for (int round = 1; round <= rounds; ++round) {
    TRound r;
    ResetPeakMemory();
    r.rssBefore = StatusBytes("VmRSS:");
    bool completed = false;
    r.check = Timed([&] {
      control.resumeIndex = 0;
      TFileEngine engine(context);
      engine.final_msg = FullCheckFinalText;
      engine.md5list = &list;
      completed = engine.Execute() == TEngineOutcome::Completed;
    });
    r.peak = PeakMemory();
    if (!completed) return Fail("the check did not complete (see launcher.log in the client folder)");
    if (Snapshot(folder) != before) return Fail("the check changed files under element\\");

    int wrong = 0;
    r.bound = Timed([&] { wrong = HashEverything(tables, index); });
    if (wrong != 0) return Fail("a digest differs from the list");

    std::printf("round %d: check %.2f s (cpu %.2f s), bound %.2f s (cpu %.2f s), ratio %.3f (cpu %.3f); "
                "check peak memory %.1f MiB (%.1f MiB resident before)\n",
                round, r.check.wall, r.check.cpu, r.bound.wall, r.bound.cpu, r.check.wall / r.bound.wall,
                r.check.cpu / r.bound.cpu, MiB(r.peak), MiB(r.rssBefore));
    std::fflush(stdout);
    results.push_back(r);
  }

  std::vector<double> checks, bounds, ratios, cpuChecks, cpuBounds, cpuRatios;
  int64_t peak = 0;
  int64_t rise = 0;
  for (const TRound& r : results) {
    checks.push_back(r.check.wall);
    bounds.push_back(r.bound.wall);
    ratios.push_back(r.check.wall / r.bound.wall);
    cpuChecks.push_back(r.check.cpu);
    cpuBounds.push_back(r.bound.cpu);
    cpuRatios.push_back(r.check.cpu / r.bound.cpu);
    peak = std::max(peak, r.peak);
    rise = std::max(rise, r.peak - r.rssBefore);
  }
  const auto best = [](const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); };
  const double content = MiB(facts.contentBytes + facts.looseBytes);
  std::printf("check:  best %.2f s, median %.2f s (%.0f MiB/s of content); cpu best %.2f s, median %.2f s\n",
              best(checks), Median(checks), content / best(checks), best(cpuChecks), Median(cpuChecks));
  std::printf("bound:  best %.2f s, median %.2f s (%.0f MiB/s of content); cpu best %.2f s, median %.2f s\n",
              best(bounds), Median(bounds), content / best(bounds), best(cpuBounds), Median(cpuBounds));
  std::printf("ratio:  %.3f best/best, %.3f median of rounds; cpu %.3f best/best, %.3f median\n",
              best(checks) / best(bounds), Median(ratios), best(cpuChecks) / best(cpuBounds), Median(cpuRatios));
  std::printf("        (goal: wall at most 0.6 on two cores or more; the check hashes on every core, the bound on "
              "one)\n");
  const int64_t goal = 64 * kMiB + facts.largestMember;
  std::printf("peak memory during the check: %.1f MiB, at most %.1f MiB above what was resident before it (%s; "
              "goal: at most 64 MiB + largest member = %.1f MiB)\n",
              MiB(peak), MiB(rise), peakResets ? "VmHWM, reset before each check" : "lifetime peak, not resettable",
              MiB(goal));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

  std::optional<QTemporaryDir> temporary;
  QString folder = qEnvironmentVariable("MIRVANE_ENGINE_BENCH_CLIENT");
  if (folder.isEmpty()) {
    temporary.emplace();
    if (!temporary->isValid()) return Fail("cannot create a temporary folder");
    folder = temporary->path();
  }
  folder = QDir(folder).absolutePath();
  QDir().mkpath(folder);
  if (HoldsClient(folder)) {
    std::printf("client: reusing %s\n", qPrintable(folder));
  } else {
    if (!QDir(folder).isEmpty()) return Fail("the client folder is neither empty nor a client of this bench");
    std::printf("client: building in %s\n", qPrintable(folder));
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    try {
      BuildClient(folder);
    } catch (const std::exception& error) {
      return Fail(error.what());
    }
    std::printf("client: built in %.0f s\n", Seconds(std::chrono::steady_clock::now() - start));
  }

  try {
    return Measure(folder, rounds);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
