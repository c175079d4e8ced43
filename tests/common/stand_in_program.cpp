// A program for the tests to start, find among the running processes and end:
// it waits the seconds its first argument gives (60 without one). With
// MIRVANE_STAND_IN_RECORD set it instead writes its working folder and then
// each argument, one a line, to that file (renamed into place once whole),
// and ends. The Windows tests use it where the Linux ones use sleep and sh.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (const char* record = std::getenv("MIRVANE_STAND_IN_RECORD")) {
    const std::string partial = std::string(record) + ".tmp";
    FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) return 1;
    std::fprintf(out, "%s\n", std::filesystem::current_path().string().c_str());
    for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    std::error_code ignored;
    std::filesystem::rename(partial, record, ignored);
    return 0;
  }
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return 0;
}
