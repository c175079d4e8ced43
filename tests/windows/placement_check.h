#pragma once
// The child side of the placement test: a program of its own, since Qt takes
// the screen's scale when the application object is made.

// Started as `windows_tests --placement-check=<dpi>:<width>x<height>[:unfitted]`:
// an offscreen screen of that size and DPI, with a task bar of 40 pixels at
// its scale taken off the free area; the launcher window's scale fitted to it
// (unless "unfitted"), the window placed and shown. Exit code 0 when the
// window lies inside the screen's free area, 1 when not, 2 when the option is
// malformed.
int RunPlacementCheck(const char* spec);
