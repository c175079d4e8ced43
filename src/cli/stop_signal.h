#pragma once
// Ctrl-C in the terminal: the first one stops the running operation as the
// stop button does (without asking); a second one ends the program at once.

struct TOperationControl;

// The stop goes to `control`, which must outlive the program's run.
void InstallStopSignal(TOperationControl& control);
