#pragma once
// Russian texts on Qt's own controls (OK and Cancel on message boxes, the
// labels of the folder chooser), for every window program of the launcher.

#include <QTranslator>

// Loads Qt's Russian translation into `translator` and installs it in the
// running application: the one the program carries in its resources (Debian's
// qtbase_ru.qm, built in), else the host Qt's own. False when neither can be
// read: the standard controls then keep Qt's English.
bool InstallRussianStandardTexts(QTranslator& translator);
