#pragma once
// What the fuzz targets share: a private folder for the files the readers
// take by path, whole-file reads and writes, and the check that turns a
// broken promise into a crash that libFuzzer keeps as a finding.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// This process's own folder: under $MIRVANE_FUZZ_TMP when set, otherwise
// under /dev/shm when it can be written (files there cost no disk), otherwise
// under the system's temporary folder. Made on first use and removed when the
// process ends, also when it ends on a finding.
const QString& WorkFolder();
// A file of that name in WorkFolder().
QString WorkFile(const QString& name);

// The fuzz input, without a copy.
QByteArray InputBytes(const uint8_t* data, size_t size);

// Whole-file access for the inputs and the results; a failure here is the
// machine's, not a finding, and stops the run with a message.
void WriteFileBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadFileBytes(const QString& path);
bool FileExists(const QString& path);

[[noreturn]] void Fail(const char* condition, const char* file, int line);

}  // namespace fuzz

// Aborts, so libFuzzer saves the input, when something that must always hold
// does not.
#define FUZZ_CHECK(condition)                                     \
  do {                                                            \
    if (!(condition)) ::fuzz::Fail(#condition, __FILE__, __LINE__); \
  } while (false)
