#pragma once
// The text of the terminal's status line: the status label's text with the
// current file's own progress, and the progress of the whole operation.

#include "frontend/front_end.h"

#include <QString>
#include <QtGlobal>

// The own progress of the file the status names.
struct TFileFigures {
  qint64 received = -1;  // bytes received so far; below 0 while no file is on its way
  qint64 total = 0;      // its size; 0 when not announced
  double bytesPerSecond = -1;  // below 0 when not known
};

// "<status> (1,2 МБ из 2,6 МБ, 350,0 КБ/с) [#####-----] 45% 12 из 500": the
// status with the file's own progress, then the operation's bar, percentage
// and count (the bar and the percentage only with a known total). Entries
// are counted as plain numbers, bytes as ByteCountText. When the bar counts
// the bytes of that file itself, the figures are given once, with the rate
// after them: "launcher.exe [#####-----] 25% 512 Б из 2,0 КБ, 1,5 КБ/с".
QString ProgressLineText(const QString& status, qint64 completed, qint64 total, TProgressUnit unit,
                         const TFileFigures& file = {});

// What the status line shows, as the front-end calls leave it. Each figure
// belongs to what it counts: a bar that counted one file's bytes ends with
// that file, and a count of one kind never runs on against a total of another.
class TProgressLine {
 public:
  // A new status ends the file figures shown after the previous one, and a
  // bar of bytes, which counted the file the previous status named.
  void SetStatus(const QString& status);
  // A total of another unit starts a new count: what was counted of the old
  // one (and the file it was counting) says nothing of the new.
  void SetTotal(qint64 total, TProgressUnit unit);
  void SetCompleted(qint64 completed) { completed_ = completed; }
  void SetFile(const TFileFigures& file) { file_ = file; }

  const QString& Status() const { return status_; }
  qint64 Total() const { return total_; }
  qint64 Completed() const { return completed_; }
  const TFileFigures& File() const { return file_; }

  QString Text() const { return ProgressLineText(status_, completed_, total_, unit_, file_); }

 private:
  QString status_;
  qint64 total_ = 0;
  TProgressUnit unit_ = TProgressUnit::Bytes;
  qint64 completed_ = 0;
  TFileFigures file_;
};
