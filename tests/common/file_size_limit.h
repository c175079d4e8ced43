#pragma once
// A full disk in a test: while a TFileSizeLimit lives, files of this process
// may not grow beyond the given size, and a write beyond fails as it would on
// a full disk (the signal that would end the process is ignored meanwhile).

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
