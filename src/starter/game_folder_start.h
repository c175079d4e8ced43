#pragma once
// What the start command does: find the game folder (the one remembered, or
// one the player picks that holds an `element` folder or launcher.ini, or an
// empty one for a new installation when the package carries the operator's
// settings), put the packaged launcher there when the folder has none, and
// the packaged launcher.ini when it has none, and start the folder's launcher
// in it. The launcher in the game folder then keeps itself current, so the
// packaged one is only ever a first copy.

#include <QString>

class TRememberedGameFolder;
class TStarterDialogs;

enum class TStartOutcome {
  Started,    // the game folder's launcher runs
  Cancelled,  // the player cancelled the folder question
  Failed,     // the player was told why nothing started
};

struct TStarterSetup {
  TRememberedGameFolder& remembered;
  // The launcher the package installs, copied into a game folder that has none.
  QString packagedLauncher;
  // The operator's launcher.ini the package carries (scripts/package --ini),
  // copied into a game folder that has none; no such file: the package
  // carries none, and only folders that have their own are game folders.
  QString packagedSettings;
  // Where the folder question starts when nothing is remembered.
  QString firstQuestionFolder;
};

// Whether `folder` is a game folder: it holds the folder `element`, or the
// launcher.ini of a game that is still to be installed there.
bool IsGameFolder(const QString& folder);

TStartOutcome StartGameFolderLauncher(const TStarterSetup& setup, TStarterDialogs& dialogs);
