#pragma once
// Russian texts on Qt's own controls (OK and Cancel on message boxes, the
// labels of the folder chooser), for every window program of the launcher.

#include <QTranslator>

// Loads Qt's Russian translation into `translator` and installs it in the
// running application. False when the host has no such translation: the
// standard controls then keep Qt's English.
bool InstallRussianStandardTexts(QTranslator& translator);
