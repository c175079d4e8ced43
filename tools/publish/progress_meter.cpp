/*
 * Draws a progress line on stderr that overwrites itself. The constructor starts the clock and
 * draws, Advance counts a finished file and calls Show, and Show drops redraws that come too soon.
 * Without a terminal the counts and the clock still run, but nothing is printed.
 */
#include "progress_meter.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define MIRVANE_ISATTY(stream) _isatty(_fileno(stream))
#else
#include <unistd.h>
#define MIRVANE_ISATTY(stream) isatty(fileno(stream))
#endif

namespace {

// Redrawing more often than this only costs time.
constexpr int64_t kRedrawMilliseconds = 200;

}  // namespace

TProgressMeter::TProgressMeter(QString action, int64_t files, int64_t bytes)
    : action_(std::move(action)), files_(files), bytes_(bytes), onTerminal_(MIRVANE_ISATTY(stderr) != 0) {
  clock_.start();
  Show();
}

TProgressMeter::~TProgressMeter() {
  if (!onTerminal_) return;
  // -1 lifts the time limit in Show, so the final counts appear even just after a redraw.
  shownAt_ = -1;
  Show();
  std::fputc('\n', stderr);
}

void TProgressMeter::Advance(int64_t bytes) {
  ++filesDone_;
  bytesDone_ += bytes;
  Show();
}

double TProgressMeter::Seconds() const { return static_cast<double>(clock_.elapsed()) / 1000.0; }

void TProgressMeter::Show() {
  if (!onTerminal_) return;
  const int64_t now = clock_.elapsed();
  if (shownAt_ >= 0 && now - shownAt_ < kRedrawMilliseconds) return;
  shownAt_ = now;
  // A pass over zero bytes shows 100%, which also avoids a division by zero.
  const int64_t percent = bytes_ > 0 ? bytesDone_ * 100 / bytes_ : 100;
  // The trailing spaces wipe the end of a slightly longer earlier line.
  const QString line = QStringLiteral("\r%1: %2 of %3 files, %4 of %5 (%6%)   ")
                           .arg(action_)
                           .arg(filesDone_)
                           .arg(files_)
                           .arg(HumanBytes(bytesDone_), HumanBytes(bytes_))
                           .arg(percent);
  std::fputs(line.toUtf8().constData(), stderr);
  std::fflush(stderr);
}

// 1536 is divided once and gives 1.5 KB; the limit of 4 keeps larger values in TB.
QString HumanBytes(int64_t bytes) {
  static const char* const units[] = {"bytes", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  while (value >= 1024.0 && unit < 4) {
    value /= 1024.0;
    ++unit;
  }
  if (unit == 0) return QStringLiteral("%1 bytes").arg(bytes);
  return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}
