#pragma once
// The server list a version descriptor announces, taken into the launcher.

#include "descriptor/descriptor_text.h"

class TLauncherSession;

// Takes the server list of `descriptor` into the session's list and
// launcher.ini when it differs from the one in use; true when it changed
// anything. A descriptor without a server count leaves the list alone. A list
// is taken only whole and sound (ReadSoundServerList); anything else leaves the
// list in use as it is, and launcher.log says why. The new list reaches
// launcher.ini in one replacement of the file. Raises EIniFileError when it
// cannot be stored; the list in memory is then unchanged.
bool ApplyServerList(TLauncherSession& session, const TDescriptorText& descriptor);
