/*
 * Asks for a password on the terminal without showing it. ReadPasswordFromTerminal prompts, holds
 * a TEchoOff while it reads one line, and lets its destructor bring the echo back however the
 * block is left. InputIsTerminal lets callers find out beforehand whether there is anyone to ask.
 */
#include "terminal_password.h"

#include <algorithm>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Turns the terminal's echo off for as long as it lives.
class TEchoOff {
 public:
  TEchoOff() {
#ifdef _WIN32
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    // True only when the old mode was read and the new one set, so the destructor never writes
    // back a mode it does not know.
    restore_ = GetConsoleMode(input_, &mode_) != 0 && SetConsoleMode(input_, mode_ & ~ENABLE_ECHO_INPUT) != 0;
#else
    restore_ = tcgetattr(STDIN_FILENO, &mode_) == 0;
    if (restore_) {
      termios quiet = mode_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      restore_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
#endif
  }
  ~TEchoOff() {
    if (!restore_) return;
#ifdef _WIN32
    SetConsoleMode(input_, mode_);
#else
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_);
#endif
  }
  // A copy would restore the terminal a second time, perhaps while another holder still needs the
  // echo off.
  TEchoOff(const TEchoOff&) = delete;
  TEchoOff& operator=(const TEchoOff&) = delete;

 private:
#ifdef _WIN32
  HANDLE input_;
  DWORD mode_ = 0;
#else
  termios mode_{};
#endif
  bool restore_ = false;
};

}  // namespace

bool InputIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdin)) != 0;
#else
  return isatty(STDIN_FILENO) == 1;
#endif
}

std::optional<QByteArray> ReadPasswordFromTerminal(const QString& prompt) {
  // The prompt goes to the error output, so it stays visible when standard output is redirected.
  std::fputs(prompt.toUtf8().constData(), stderr);
  std::fflush(stderr);
  std::string line;
  bool complete = false;
  {
    const TEchoOff quiet;
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
      if (c == '\n') {
        complete = true;
        break;
      }
      line.push_back(static_cast<char>(c));
    }
  }
  // The operator's Enter was not echoed, so the cursor is moved to a new line here.
  std::fputc('\n', stderr);
  // End of input with nothing typed means no password, while Enter alone gives an empty one. Text
  // cut off by end of input is still accepted.
  if (!complete && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  QByteArray password(line.data(), static_cast<qsizetype>(line.size()));
  std::fill(line.begin(), line.end(), '\0');
  return password;
}
