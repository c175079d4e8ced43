/*
 * Broadcasts the launcher's progress as a D-Bus signal, from which docks can draw it on the icon.
 */
#include "windows/launcher_entry.h"

#include <QDBusMessage>
#include <QGuiApplication>
#include <QVariantMap>

TLauncherEntry::TLauncherEntry(const QDBusConnection& bus) : bus_(bus) {}

QString TLauncherEntry::AppUri() {
  return QStringLiteral("application://") + QGuiApplication::desktopFileName() + QStringLiteral(".desktop");
}

void TLauncherEntry::Update(double fraction, TTaskbarState state) {
  if (!bus_.isConnected()) return;
  QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(ObjectPath), QLatin1String(Interface),
                                                   QStringLiteral("Update"));
  const QVariantMap properties{{QStringLiteral("progress"), fraction},
                               {QStringLiteral("progress-visible"), state != TTaskbarState::None},
                               {QStringLiteral("urgent"), state == TTaskbarState::Error}};
  signal << AppUri() << properties;
  // A signal has no reply, so nothing here tells whether a dock took it.
  bus_.send(signal);
}
