#pragma once
// The progress shown on the launcher's taskbar button: the Windows taskbar,
// or on Linux the desktop's launcher-entry progress over D-Bus (shown by
// docks and panels that support it; elsewhere nobody listens and nothing
// shows).

#include "frontend/front_end.h"

#include <QtGlobal>

#include <memory>

class QWidget;

class TTaskbarProgress {
 public:
  // For the taskbar button of `window`.
  explicit TTaskbarProgress(QWidget* window);
  ~TTaskbarProgress();
  TTaskbarProgress(const TTaskbarProgress&) = delete;
  TTaskbarProgress& operator=(const TTaskbarProgress&) = delete;

  void SetState(TTaskbarState state);
  void SetProgress(qint64 value, qint64 maximum);

  TTaskbarState State() const { return state_; }
  // The shown share, 0 to 1.
  double Fraction() const;

 private:
  struct TPlatform;
  void Publish();

  TTaskbarState state_ = TTaskbarState::None;
  qint64 value_ = 0;
  qint64 maximum_ = 0;
  std::unique_ptr<TPlatform> platform_;
};
