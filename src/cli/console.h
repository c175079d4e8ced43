#pragma once
// The program's standard streams, the same calls on Linux and on Windows:
// whether each is a terminal (a console window on Windows), text written as
// the terminal shows it (UTF-8 on Linux and in pipes; the console's own wide
// text on Windows), lines read for answers, and the terminal's width.

#include <QString>

#include <optional>

namespace console {

enum class TStream { Input, Output, Error };

// Prepares the streams once at start: on Windows a console shows colours and
// control sequences from now on where it can (virtual terminal processing).
void Prepare();

bool IsTerminal(TStream stream);
// Whether the output terminal follows control sequences (colours, erasing a
// line); always so on Linux, on Windows where the console supports them.
bool FollowsControlSequences();
// Columns of the output terminal; 80 when it cannot be told.
int Width();

// Writes all of `text`; a closed pipe ends the writing silently.
void Write(TStream stream, const QString& text);

// Reads one line from the input (without its line break); nothing at the end
// of input, or when Ctrl-C interrupted the read.
std::optional<QString> ReadLine();
// Whether something to read arrives within `waitMs`.
bool WaitForInput(int waitMs);

// A note written from the Ctrl-C handler: only what is safe there.
void WriteFromInterrupt(const char* utf8, int size);

}  // namespace console
