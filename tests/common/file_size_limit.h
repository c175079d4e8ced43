#pragma once
// A full disk in a test: while a TFileSizeLimit lives, files of this process
// may not grow beyond the given size, and a write beyond fails as it would on
// a full disk (the signal that would end the process is ignored meanwhile).
// Linux only: Windows has no file size limit, so MIRVANE_TEST_FULL_DISK is 0
// there and the tests of a full disk are left out.

#ifdef _WIN32
#define MIRVANE_TEST_FULL_DISK 0
#else
#define MIRVANE_TEST_FULL_DISK 1

#include <csignal>
#include <cstdint>

#include <sys/resource.h>

class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(int64_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    const rlimit limit{static_cast<rlim_t>(bytes), previous_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};
#endif
