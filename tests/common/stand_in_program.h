#pragma once
// The program the tests copy under another name to stand in for a running
// game or tool: sleep on Linux, the tests' own stand_in_program on Windows
// (see stand_in_program.cpp).

#include <QString>

inline QString SleepingProgram() {
#ifdef _WIN32
  return QStringLiteral(STAND_IN_PROGRAM_PATH);
#else
  return QStringLiteral("/bin/sleep");
#endif
}
