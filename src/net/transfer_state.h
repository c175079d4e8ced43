#pragma once
// The state of the one running transfer, shared by its worker thread and the
// download call that waits for it.
//
// The strings are written by the worker before it sets TransferDone and read
// by the download call after it has seen TransferDone set; the atomic store
// and load of that flag order the two.

#include <QString>

#include <atomic>

// The running transfer worker has finished (the text download watchdog may
// also set it). Every result of the transfer is in place before it is set.
inline std::atomic<bool> TransferDone{false};

// The running file or member transfer reached its last step.
inline std::atomic<bool> TransferOk{false};

// Message of the last transfer error, shown in the retry question.
inline QString LastError;

// Text assembled from the last text answer.
inline QString TextResult;
