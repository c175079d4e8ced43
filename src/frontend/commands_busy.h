#pragma once
// A command's hold on the window while its operation runs: the command
// buttons are disabled, and however the operation ends (also by an error
// that leaves the handler) they are enabled again and the stop button hidden.

#include "frontend/operation_control.h"

class TCommandsBusy {
 public:
  TCommandsBusy() { EnableCommands(false); }
  ~TCommandsBusy() {
    EnableCommands(true);
    ShowStopButton(false);
  }
  TCommandsBusy(const TCommandsBusy&) = delete;
  TCommandsBusy& operator=(const TCommandsBusy&) = delete;
};
