#pragma once
// Progress of a long pass over the client, on one line of the terminal.
// Shown only when the error output is a terminal, so logs and pipes get the
// summary lines alone.

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

class TProgressMeter {
 public:
  // `action` names the pass ("Checking", "Packing").
  TProgressMeter(QString action, int64_t files, int64_t bytes);
  // Ends the progress line.
  ~TProgressMeter();
  TProgressMeter(const TProgressMeter&) = delete;
  TProgressMeter& operator=(const TProgressMeter&) = delete;

  // One more file of `bytes` is done.
  void Advance(int64_t bytes);
  // Seconds since the pass began.
  double Seconds() const;

 private:
  QString action_;
  int64_t files_;
  int64_t bytes_;
  int64_t filesDone_ = 0;
  int64_t bytesDone_ = 0;
  bool onTerminal_;
  QElapsedTimer clock_;
  int64_t shownAt_ = -1;

  void Show();
};

// A byte count for people: "812 KB", "3.4 GB".
QString HumanBytes(int64_t bytes);
