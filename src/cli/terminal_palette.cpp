#include "cli/terminal_palette.h"

namespace {

// Mid-tone entries whose contrast is at least 3.5:1 against white, against
// black and against the dark grey many terminals use.
constexpr int kErrorAccent = 196;    // #ff0000
constexpr int kSuccessAccent = 28;   // #008700
constexpr int kNumberAccent = 130;   // #af5f00

// The six levels of the xterm colour cube.
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

}  // namespace

std::optional<int> TerminalAccent(TLogColor color) {
  switch (color) {
    case ErrorColor:
    case CheckErrorColor:
      return kErrorAccent;
    case DoneColor:
    case CheckDoneColor:
    case UpToDateColor:
      return kSuccessAccent;
    case NumberColor:
      return kNumberAccent;
    default:
      return std::nullopt;
  }
}

TLogColor XtermPaletteRgb(int index) {
  if (index >= 232) {
    const auto level = static_cast<TLogColor>(8 + (index - 232) * 10);
    return level << 16 | level << 8 | level;
  }
  const int cube = index - 16;
  const auto r = static_cast<TLogColor>(kCubeLevels[cube / 36]);
  const auto g = static_cast<TLogColor>(kCubeLevels[cube / 6 % 6]);
  const auto b = static_cast<TLogColor>(kCubeLevels[cube % 6]);
  return r << 16 | g << 8 | b;
}
