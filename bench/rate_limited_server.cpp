// Serves one folder read-only over HTTP on 127.0.0.1 through one line of a
// fixed speed shared by every connection and file: a player's line to the
// update server, for timing an update against a plain download of the same
// files (bench/update_line.sh).
//
//   rate_limited_server [--rate BYTES_PER_SECOND] FOLDER [PORT]
//
// PORT 0 (the default) picks a free port; the port in use is the first line on
// standard output. The rate (40,000,000 bytes per second by default) is one
// budget for the response bodies of all connections together. Files go out in
// blocks of 64 KiB, each sent when the line has room for it, so memory stays
// small whatever the file size and the limit holds while a file is sent. The
// query part of an address ("?rand=...") is ignored; anything that is not a
// regular file inside FOLDER is 404. Runs until SIGTERM or SIGINT.
#include <httplib.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kBlock = 64 * 1024;

// The line: a token bucket of one block, shared by every sender. Each sender
// books its block on the line's schedule and waits until the line has carried
// what was booked before it, less one block; so the bytes sent over any span
// of time never exceed the rate by more than one block, and an idle line saves
// up no more than that.
class TSharedLine {
 public:
  explicit TSharedLine(double bytesPerSecond) : rate_(bytesPerSecond) {}

  void Take(size_t bytes) {
    Clock::time_point sendAt;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const Clock::time_point now = Clock::now();
      if (busyUntil_ < now) busyUntil_ = now;
      busyUntil_ += Span(static_cast<double>(bytes));
      sendAt = busyUntil_ - Span(static_cast<double>(kBlock));
    }
    std::this_thread::sleep_until(sendAt);
  }

 private:
  Clock::duration Span(double bytes) const {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(bytes / rate_));
  }

  const double rate_;
  std::mutex mutex_;
  Clock::time_point busyUntil_{};
};

std::atomic<bool> Stopping{false};

int Usage() {
  std::fprintf(stderr, "usage: rate_limited_server [--rate BYTES_PER_SECOND] FOLDER [PORT]\n");
  return 2;
}

bool Inside(const fs::path& root, const fs::path& path) {
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

// The regular file inside `root` (canonical) that the decoded request path
// names, or an empty path: no part may climb out, and neither may a link.
fs::path FileFor(const fs::path& root, const std::string& requestPath) {
  fs::path relative;
  size_t start = 0;
  while (start <= requestPath.size()) {
    size_t end = requestPath.find('/', start);
    if (end == std::string::npos) end = requestPath.size();
    const std::string part = requestPath.substr(start, end - start);
    if (part == "." || part == ".." || part.find('\0') != std::string::npos) return {};
    if (!part.empty()) relative /= part;
    start = end + 1;
  }
  if (relative.empty()) return {};
  std::error_code error;
  const fs::path file = fs::canonical(root / relative, error);
  if (error || !Inside(root, file) || !fs::is_regular_file(file, error)) return {};
  return file;
}

void Serve(const fs::path& root, TSharedLine& line, const httplib::Request& request, httplib::Response& response) {
  const fs::path path = FileFor(root, request.path);
  std::error_code error;
  const uintmax_t size = path.empty() ? 0 : fs::file_size(path, error);
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  if (path.empty() || error || !*file) {
    response.status = 404;
    return;
  }
  // Every body is the file as it is: never packed again on the way.
  const std::string type = "application/octet-stream";
  if (size == 0) {
    response.set_content(std::string(), type);
    return;
  }
  response.set_content_provider(
      static_cast<size_t>(size), type, [file, &line](size_t offset, size_t length, httplib::DataSink& sink) {
        if (Stopping) return false;
        thread_local std::vector<char> block(kBlock);
        const size_t count = std::min(length, kBlock);
        file->seekg(static_cast<std::streamoff>(offset));
        file->read(block.data(), static_cast<std::streamsize>(count));
        if (static_cast<size_t>(file->gcount()) != count) return false;
        line.Take(count);
        return sink.write(block.data(), count);
      });
}

}  // namespace

int main(int argc, char** argv) {
  double rate = 40'000'000;
  std::vector<std::string> operands;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rate" && i + 1 < argc) {
      char* end = nullptr;
      rate = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(rate >= 1)) return Usage();
    } else if (arg.starts_with("-")) {
      return Usage();
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.empty() || operands.size() > 2) return Usage();
  int port = 0;
  if (operands.size() == 2) {
    char* end = nullptr;
    const long value = std::strtol(operands[1].c_str(), &end, 10);
    if (*end != '\0' || value < 0 || value > 65535) return Usage();
    port = static_cast<int>(value);
  }
  std::error_code error;
  const fs::path root = fs::canonical(operands[0], error);
  if (error || !fs::is_directory(root)) {
    std::fprintf(stderr, "rate_limited_server: not a folder: %s\n", operands[0].c_str());
    return 1;
  }

  // The signals that end the server are taken by the main thread alone, with
  // sigwait, so the server stops from ordinary code; threads started from here
  // on inherit the mask. A shell starts background jobs with SIGINT ignored,
  // and an ignored signal never reaches sigwait: both are set to their default.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGINT);
  sigaddset(&endSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

  TSharedLine line(rate);
  httplib::Server server;
  // As common web servers do: kept-alive connections serve many requests, so
  // the clients compared here are not sent to new connections every few files;
  // and the last piece of a response goes out at once instead of waiting for
  // the client's delayed acknowledgement of the piece before.
  server.set_keep_alive_max_count(1000);
  server.set_tcp_nodelay(true);
  server.Get(R"(/.*)", [&root, &line](const httplib::Request& request, httplib::Response& response) {
    Serve(root, line, request, response);
  });
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port < 0) {
    std::fprintf(stderr, "rate_limited_server: cannot listen on 127.0.0.1\n");
    return 1;
  }
  std::printf("%d\n", port);
  std::fflush(stdout);

  std::thread serving([&server] { server.listen_after_bind(); });
  int received = 0;
  sigwait(&endSignals, &received);
  Stopping = true;
  server.stop();
  serving.join();
  return 0;
}
