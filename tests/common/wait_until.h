#pragma once
// Waiting in tests for something to happen, rather than for a fixed time: the
// calling thread keeps handling its events (timers, steps that workers hand
// over) and looks at the condition between rounds, until it holds or a
// generous deadline passes. A test asserts the result, so a condition that
// never comes fails the test instead of hanging it.

#include <QtCore/qtestsupport_core.h>

// Long enough for a loaded build machine; a wait that needs it has failed.
inline constexpr int DefaultWaitDeadlineMs = 30000;

template <typename Condition>
[[nodiscard]] bool WaitUntil(Condition condition, int deadlineMs = DefaultWaitDeadlineMs) {
  return QTest::qWaitFor(condition, deadlineMs);
}
