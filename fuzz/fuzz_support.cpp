#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz {
namespace {

// The folder's path as plain bytes that outlive every destructor: the
// removal may run from a sanitizer's exit, after static objects are gone.
char folderOnDisk[PATH_MAX] = {};

void RemoveWorkFolder() {
  if (folderOnDisk[0] == '\0') return;
  std::error_code ignored;
  std::filesystem::remove_all(folderOnDisk, ignored);
  folderOnDisk[0] = '\0';
}

QString BaseFolder() {
  const QString chosen = qEnvironmentVariable("MIRVANE_FUZZ_TMP");
  if (!chosen.isEmpty()) return chosen;
  const QFileInfo shm(QStringLiteral("/dev/shm"));
  if (shm.isDir() && shm.isWritable()) return shm.filePath();
  return QDir::tempPath();
}

QString MakeWorkFolder() {
  QByteArray pattern = QFile::encodeName(BaseFolder() + QStringLiteral("/mirvane-fuzz-%1-XXXXXX").arg(getpid()));
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot make a work folder like %s\n", pattern.constData());
    std::abort();
  }
  std::snprintf(folderOnDisk, sizeof folderOnDisk, "%s", pattern.constData());
  std::atexit(RemoveWorkFolder);
  // libFuzzer leaves through _Exit after a finding, past the atexit handlers.
  __sanitizer_set_death_callback(RemoveWorkFolder);
  return QFile::decodeName(pattern);
}

}  // namespace

const QString& WorkFolder() {
  static const QString folder = MakeWorkFolder();
  return folder;
}

QString WorkFile(const QString& name) { return WorkFolder() + QLatin1Char('/') + name; }

QByteArray InputBytes(const uint8_t* data, size_t size) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

void WriteFileBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
    std::abort();
  }
}

QByteArray ReadFileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
    std::abort();
  }
  return file.readAll();
}

bool FileExists(const QString& path) { return QFileInfo::exists(path); }

void Fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s\n  at %s:%d\n", condition, file, line);
  std::fflush(stderr);
  // libFuzzer keeps the input from memory; the files behind it can go now,
  // since its handler for the abort leaves without running exit handlers.
  RemoveWorkFolder();
  std::abort();
}

}  // namespace fuzz
