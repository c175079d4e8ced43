#pragma once
// The desktop's launcher-entry progress (com.canonical.Unity.LauncherEntry):
// docks and panels that follow it show a progress bar on the launcher's icon.
// Without a session bus nothing is sent.

#include "frontend/front_end.h"

#include <QDBusConnection>
#include <QString>

class TLauncherEntry {
 public:
  static constexpr const char* Interface = "com.canonical.Unity.LauncherEntry";
  static constexpr const char* ObjectPath = "/com/mirvane/launcher";

  explicit TLauncherEntry(const QDBusConnection& bus);

  // "application://<desktop file name>.desktop" of this program.
  static QString AppUri();

  // Sends the progress `fraction` (0 to 1) in `state`: hidden for None, shown
  // for Normal, shown and asking for attention for Error.
  void Update(double fraction, TTaskbarState state);

 private:
  QDBusConnection bus_;
};
