#pragma once
// The terminal's colours. A terminal may be light or dark, and the window's
// log colours were made for the window's dark artwork: white and pale text
// vanishes on a light terminal. So plain text keeps the terminal's own
// colour, and only the window's accents (numbers, errors, successes) are
// coloured, in palette entries that read on a light and on a dark background.

#include "frontend/log_colors.h"

#include <optional>

// The xterm 256-colour palette entry for a log colour; none for text that is
// written in the terminal's own colour.
std::optional<int> TerminalAccent(TLogColor color);

// The RGB value (0xRRGGBB) of xterm palette entry `index` (16 to 255).
TLogColor XtermPaletteRgb(int index);
