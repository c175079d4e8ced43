// The launcher-entry progress of Linux desktops: a D-Bus signal on the session
// bus that names the launcher's desktop entry and carries its progress.

#include "windows/taskbar_progress.h"

#include "windows/launcher_entry.h"

struct TTaskbarProgress::TPlatform {
  TLauncherEntry entry{QDBusConnection::sessionBus()};
};

TTaskbarProgress::TTaskbarProgress(QWidget*) : platform_(std::make_unique<TPlatform>()) {}

TTaskbarProgress::~TTaskbarProgress() = default;

void TTaskbarProgress::Publish() { platform_->entry.Update(Fraction(), state_); }
