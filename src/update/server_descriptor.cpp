#include "update/server_descriptor.h"

#include "descriptor/sound_server_list.h"
#include "frontend/ui_thread.h"
#include "settings/ini_file.h"
#include "settings/launcher_session.h"
#include "settings/settings_file.h"

#include <algorithm>

namespace {

bool SameServers(const QList<TDescriptorServer>& a, const QList<TUpdateServer>& b) {
  // The four-iterator form also compares the lengths, and order counts: the same servers in
  // another order are a change.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TDescriptorServer& x, const TUpdateServer& y) {
    return x.host == y.IP && x.name == y.name;
  });
}

// launcher.ini keeps its text in one 8-bit code page. An address with a
// letter the code page lacks would be stored as another address ('?' in its
// place), and every later request would go to a wrong path: why such a list
// cannot be taken, or empty when every address can be stored as it is.
QString UnstorableAddress(const QList<TDescriptorServer>& servers) {
  for (qsizetype i = 0; i < servers.size(); ++i) {
    const std::optional<char32_t> letter = FirstCharacterIniCannotHold(servers[i].host);
    if (!letter) continue;
    const QString code = QString::number(static_cast<uint>(*letter), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    return QStringLiteral("%1=%2: символ «%3» (U+%4) не может быть сохранён в launcher.ini (кодовая страница 1251)")
        .arg(ServerHostKey(static_cast<int>(i) + 1), servers[i].host, QString::fromUcs4(&*letter, 1), code);
  }
  return QString();
}

void LogRefusal(const TLauncherSession& session, const QString& fault) {
  session.Log(QStringLiteral("Список серверов обновлений из version.ini не "
                             "принят, остаётся прежний: ") +
              fault);
}

}  // namespace

bool ApplyServerList(TLauncherSession& session, const TDescriptorText& descriptor) {
  TServerList& inUse = session.servers;
  const TServerListReading announced = ReadSoundServerList(descriptor);
  if (!announced.fault.isEmpty()) {
    LogRefusal(session, announced.fault);
    return false;
  }
  if (!announced.servers) return false;
  if (const QString fault = UnstorableAddress(*announced.servers); !fault.isEmpty()) {
    LogRefusal(session, fault);
    return false;
  }
  // The list in use belongs to the UI thread, where the server box and the
  // error dialog read it.
  bool same = false;
  RunOnUiThread([&] { same = SameServers(*announced.servers, inUse.list); });
  if (same) return false;
  const QList<TDescriptorServer>& servers = *announced.servers;
  const int count = static_cast<int>(servers.size());
  TIniValues values{{QStringLiteral("ServerCount"), QString::number(count)}};
  for (int i = 1; i <= count; ++i) {
    values.append({ServerHostKey(i), servers[i - 1].host});
    values.append({ServerNameKey(i), servers[i - 1].name});
  }
  IniWriteStrings(session, QStringLiteral("UpdateServers"), values);
  QList<TUpdateServer> taken;
  for (const TDescriptorServer& server : servers) taken.append({server.host, server.name});
  RunOnUiThread([&] {
    inUse.list = taken;
    if (inUse.currentIndex > count - 1) inUse.currentIndex = 0;
    inUse.SetUrl(inUse.list[inUse.currentIndex].IP);
  });
  return true;
}
