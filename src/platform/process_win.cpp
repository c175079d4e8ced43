#include "platform/process.h"

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>

namespace platform {

namespace {

const wchar_t* WideOrNull(const QString& text) {
  return text.isEmpty() ? nullptr : reinterpret_cast<const wchar_t*>(text.utf16());
}

// The shell reports success with a value above 32 and an error code otherwise.
int ShellExecuteOpen(const QString& file, const QString& params, const QString& dir) {
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(file.utf16()),
                                         WideOrNull(params), WideOrNull(dir), SW_SHOWNORMAL);
  return static_cast<int>(reinterpret_cast<INT_PTR>(result));
}

}  // namespace

bool SnapshotProcesses(QList<TProcessInfo>& processes) {
  processes.clear();
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // A process still being created can be listed before it has a program
    // name (Wine shows its own services so while they start): no game can be
    // recognised in it, and the next look finds it named.
    const QString name = QString::fromWCharArray(entry.szExeFile);
    if (!name.isEmpty()) processes.append({static_cast<qint64>(entry.th32ProcessID), name});
  }
  CloseHandle(snapshot);
  // The system lists processes in an order of its own (Wine's changes as
  // processes come and go); in pid order, as on Linux, two looks compare.
  std::sort(processes.begin(), processes.end(),
            [](const TProcessInfo& a, const TProcessInfo& b) { return a.pid < b.pid; });
  return true;
}

int ShellOpen(const QString& file, const QString& params, const QString& dir, const QString& runner) {
  (void)runner;  // Windows runs .exe files itself.
  return ShellExecuteOpen(file, params, dir);
}

bool StartsThroughRunner(const QString&) { return false; }

bool ShellOpenDefault(const QString& target) { return ShellExecuteOpen(target, QString(), QString()) > LastShellError; }

}  // namespace platform
