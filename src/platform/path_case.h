#pragma once
// The game sees its folder without regard to letter case (it was made for
// Windows); on a case-sensitive file system element\configs.pck may exist as
// element/Configs.pck. Paths the launcher forms must find such files.

#include <QString>

namespace platform {

// `base` + `relative` (launcher form), where every part of `relative` that
// names an existing file or folder in another letter case is replaced by
// that entry's real name, part by part. A part with no such entry, and all
// parts after it, keep the case given, so new folders and files take it. An
// entry whose name matches exactly wins; among several that differ only in
// case the first in name order is taken. `base` is used as given. On Windows
// the file system itself ignores case and the path is returned unchanged.
QString ResolveLetterCase(const QString& base, const QString& relative);

}  // namespace platform
