#pragma once
// The pauses operations make between their steps, given to them by the
// program that runs them. The launcher and mirvane-cli keep the lengths they
// have always had; tests give shorter ones.

struct TOperationPauses {
  // After each update list has arrived, before it is loaded.
  int afterUpdateListMs = 1000;
  // After the new launcher has arrived, so the freshly written file settles
  // before its size is measured.
  int afterLauncherDownloadMs = 1500;
  // After md5files.list has arrived, before it is loaded.
  int afterFullListMs = 500;
  // After the new launcher has started, before this one closes: the player
  // reads that the launcher was replaced rather than seeing it vanish.
  int afterSuccessorStartMs = 1000;
};
