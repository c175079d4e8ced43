#pragma once
// Values that the downloads, the update run and the client file engine share
// with the shell, across threads.
//
// Flags that one thread writes and another reads are atomic. The strings are
// written by a transfer worker before it sets TransferDone and read by the
// download call after it has seen TransferDone set; the atomic store and load
// of that flag order the two.

#include "launcher/shell_globals.h"
#include "launcher/update_servers.h"

#include <QString>

#include <atomic>
#include <cstdint>

// A stop of the running operation has been requested (the stop button, or the
// engine itself); every command that starts an operation clears it first.
inline std::atomic<bool> Cancelled{false};

// The launcher is closing: download calls stop asking whether to retry.
inline std::atomic<bool> AppClosing{false};

// The error dialog switched to another update server during its last prompt;
// the download call then builds its address again from UpdateUrl.
inline std::atomic<bool> ServerSwitched{false};

// The running transfer worker has finished (the text download watchdog may
// also set it). Every result of the transfer is in place before it is set.
inline std::atomic<bool> TransferDone{false};

// The running file or member transfer reached its last step.
inline std::atomic<bool> TransferOk{false};

// Message of the last transfer error, shown in the retry question.
inline QString LastError;

// Text assembled from the last text answer.
inline QString TextResult;

// The check and update engine thread has ended its run.
inline std::atomic<bool> EngineDone{false};

// A client archive could not be opened or recreated; the engine stops.
inline std::atomic<bool> ArchiveInitFailed{false};

// Where an interrupted engine run may go on; kept while the program runs.
inline std::atomic<uint32_t> ResumeIndex{0};

// The folder walk of a manual installation has ended.
inline std::atomic<bool> HandInstallDone{false};

// Latest update version announced by the update server; -1 while unknown.
inline std::atomic<int> ServerVersion{-1};

// Launcher version announced by the update server; 0 until one is known.
inline std::atomic<int> ServerLauncherVer{0};
