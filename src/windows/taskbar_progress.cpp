/*
 * Each setter stores its values first and then calls Publish, which therefore sees the new state;
 * the share is worked out from the stored pair on demand.
 */
#include "windows/taskbar_progress.h"

#include <algorithm>

double TTaskbarProgress::Fraction() const {
  if (maximum_ <= 0) return 0.0;
  // 150 of 100 gives 1.0 and a negative value 0.0.
  return std::clamp(static_cast<double>(value_) / static_cast<double>(maximum_), 0.0, 1.0);
}

void TTaskbarProgress::SetState(TTaskbarState state) {
  state_ = state;
  Publish();
}

void TTaskbarProgress::SetProgress(qint64 value, qint64 maximum) {
  value_ = value;
  maximum_ = maximum;
  Publish();
}
