// The server list a descriptor announces: when it counts as new, what
// launcher.ini holds afterwards, which lists are refused, and what a failed
// write leaves behind.
#include "common/file_size_limit.h"
#include "common/operation_test.h"
#include "descriptor/descriptor_text.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"
#include "settings/update_servers.h"
#include "update/server_descriptor.h"

#include <QDir>

#include <functional>
#include <string>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#endif
#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace {

const QString kServers = QStringLiteral("UpdateServers");

// A server list as lines of "address|name", to compare and print.
std::string Texts(const QList<TUpdateServer>& servers) {
  // Order and letter case both count in the text, so two lists compare equal only when they hold
  // the same servers in the same places.
  QString texts;
  for (const TUpdateServer& server : servers) texts += server.IP + QLatin1Char('|') + server.name + QLatin1Char('\n');
  return texts.toStdString();
}

#ifdef __linux__
// Counts how often a file of a folder is replaced: every whole-file write
// renames a finished temporary onto the file's name. The temporary's side of
// each rename is watched too: the kernel folds an event into an identical one
// still unread, and the two sides alternate.
class TReplacementCounter {
 public:
  // The descriptor is non-blocking so that Count can drain the queue and return instead of waiting
  // for a next event. Only renames after construction are seen, so the counter has to be made
  // after the test's own setup writes and before the write it measures.
  explicit TReplacementCounter(const QString& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_MOVED_FROM | IN_MOVED_TO), 0);
  }
  ~TReplacementCounter() { close(fd_); }
  // A copy would close the same descriptor a second time.
  TReplacementCounter(const TReplacementCounter&) = delete;
  TReplacementCounter& operator=(const TReplacementCounter&) = delete;

  // Replacements of `name` so far; a lost event counts as countless.
  int Count(const QByteArray& name) {
    // The buffer is read as inotify_event records, hence the alignment. A read returns whole
    // events only, so a record is not split between two rounds of the loop.
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      // An empty queue gives -1 here because the descriptor does not block; that is the normal way
      // out. Events read are gone from the queue, so the total lives in count_ and a later call
      // adds to it.
      if (got <= 0) return count_;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Half of INT_MAX fails a comparison with a small expected count, yet leaves room for the
        // increments that may follow without overflowing.
        if (event->mask & IN_Q_OVERFLOW) count_ = INT_MAX / 2;
        // Only the arriving side of a rename counts, so one replacement adds one. The kernel pads
        // the name with zero bytes and len includes them; the comparison stops at the first zero,
        // so the padding does not matter.
        if ((event->mask & IN_MOVED_TO) && event->len > 0 && name == event->name) ++count_;
        // Records vary in length: the fixed header is followed by len bytes of padded name. For
        // launcher.ini, 12 characters and a zero are padded to 16, so with the 16-byte header the
        // next record starts 32 bytes on.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
  int count_ = 0;
};
#endif

// The fixture is new for each test but shared by the cases of a table, so the loops below reset
// launcher.ini and the held list themselves before each case.
class ServerListTest : public OperationTest {
 protected:
  // Tests pick these by index from 0, while the keys in launcher.ini and in the descriptor count
  // from 1: held[1] is UpdateServerHost_2.
  const QList<TUpdateServer> held = {{QStringLiteral("http://127.0.0.1:8080/alpha/"), QStringLiteral("Alpha")},
                                     {QStringLiteral("http://127.0.0.2/beta/"), QStringLiteral("Beta")},
                                     {QStringLiteral("http://127.0.0.3/gamma/"), QStringLiteral("Gamma")}};
  // launcher.ini as the launcher keeps it with `held`, the second server
  // chosen.
  const QByteArray heldIni =
      "[Options]\r\nVersion=3\r\n\r\n"
      "[UpdateServers]\r\nServerCount=3\r\nCurrentServer=2\r\n"
      "UpdateServerHost_1=http://127.0.0.1:8080/alpha/"
      "\r\nUpdateServerName_1=Alpha\r\n"
      "UpdateServerHost_2=http://127.0.0.2/beta/\r\nUpdateServerName_2=Beta\r\n"
      "UpdateServerHost_3=http://127.0.0.3/gamma/"
      "\r\nUpdateServerName_3=Gamma\r\n";

  // Sets the session only and leaves launcher.ini alone; a test that needs the file writes it
  // separately. `current` counts from 0 and must be an index of `servers`, since the address is
  // looked up with it.
  void HoldServers(const QList<TUpdateServer>& servers, int current) {
    session.servers.list = servers;
    session.servers.currentIndex = current;
    // The address in use is set apart from the list and the index, so all three have to be set
    // here to agree.
    session.servers.SetUrl(session.servers.list[current].IP);
  }

  // The descriptor's lines that announce `servers`, under the count `count`.
  QString ServerLines(const QList<TUpdateServer>& servers, const QString& count) {
    // The count is text and independent of the servers, so that a test can announce an empty
    // count, a word, or a number that does not match the servers named.
    QString lines = QStringLiteral("UpdateServersCount=") + count + QStringLiteral("\r\n");
    for (qsizetype i = 0; i < servers.size(); ++i) {
      // The address is filled in last, so a percent sign in it would not be taken for a place
      // still to be filled.
      lines += QStringLiteral("UpdateServerHost_%1=%2\r\n").arg(i + 1).arg(servers[i].IP);
      lines += QStringLiteral("UpdateServerName_%1=%2\r\n").arg(i + 1).arg(servers[i].name);
    }
    return lines;
  }
  QString ServerLines(const QList<TUpdateServer>& servers) {
    return ServerLines(servers, QString::number(servers.size()));
  }

  // The descriptor last announced, and taking its list.
  TDescriptorText announcement;
  void Announce(const QString& descriptor) {
    // Other keys stand before the list, as the list is only one part of a descriptor. The text is
    // kept in the fixture so that a test can apply the same announcement twice.
    announcement = TDescriptorText(QStringLiteral("Version=5\r\nLauncherVer=6\r\n") + descriptor);
  }
  bool ApplyAnnounced() { return ApplyServerList(session, announcement); }

  // launcher.log as text (UTF-16LE).
  QString LogText() {
    const QByteArray log = ReadFile(QStringLiteral("launcher.log"));
    // The length is given in UTF-16 units, two bytes each, not in bytes.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(log.constData()), log.size() / 2);
  }

  void RemoveSettingsFile() {
    // A case may have left the file read-only, and Windows does not delete such a file; the
    // owner's write permission therefore comes back first. With no file there, both calls fail
    // without effect and their results are ignored.
    QFile::setPermissions(PathOf(QStringLiteral("launcher.ini")), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(PathOf(QStringLiteral("launcher.ini")));
  }
};

}  // namespace

TEST_F(ServerListTest, WhetherTheAnnouncedListIsNew) {
  const struct {
    const char* what;
    QList<TUpdateServer> held;
    QString announced;
    bool changes;
    QList<TUpdateServer> result;
  } cases[] = {
      {"a host that differs in letter case only",
       {held[0]},
       ServerLines({{QStringLiteral("http://127.0.0.1:8080/Alpha/"), QStringLiteral("Alpha")}}),
       true,
       {{QStringLiteral("http://127.0.0.1:8080/Alpha/"), QStringLiteral("Alpha")}}},
      {"a name that differs in letter case only",
       {held[0], held[1]},
       ServerLines({held[0], {held[1].IP, QStringLiteral("BETA")}}),
       true,
       {held[0], {held[1].IP, QStringLiteral("BETA")}}},
      {"the same servers and one more", {held[0]}, ServerLines({held[0], held[1]}), true, {held[0], held[1]}},
      {"https and a scheme in capitals", {held[0]},
       ServerLines({{QStringLiteral("https://mirror.example/"), QStringLiteral("S")},
                    {QStringLiteral("HTTP://127.0.0.5/"), QStringLiteral("C")}}),
       true,
       {{QStringLiteral("https://mirror.example/"), QStringLiteral("S")},
        {QStringLiteral("HTTP://127.0.0.5/"), QStringLiteral("C")}}},
      // Request paths are appended to the address: it is taken, and kept, with its final "/".
      {"an address without its final slash", {held[0]},
       ServerLines({{QStringLiteral("https://mirror.example/up"), QStringLiteral("S")}}),
       true,
       {{QStringLiteral("https://mirror.example/up/"), QStringLiteral("S")}}},
      {"an empty count", {held[0]}, ServerLines({held[1]}, QString()), false, {held[0]}},
      {"Cyrillic letters, which launcher.ini holds", {held[0]},
       ServerLines({{QStringLiteral("http://зеркало.рф/обновления/"), QStringLiteral("Зеркало")}}),
       true,
       {{QStringLiteral("http://зеркало.рф/обновления/"), QStringLiteral("Зеркало")}}},
  };
  for (const auto& c : cases) {
    RemoveSettingsFile();
    HoldServers(c.held, 0);
    Announce(c.announced);
    EXPECT_EQ(ApplyAnnounced(), c.changes) << c.what;
    EXPECT_EQ(Texts(session.servers.list), Texts(c.result)) << c.what;
    EXPECT_EQ(session.servers.CurrentUrl(), c.result[0].IP) << c.what;
    // An unchanged list is not written; a changed one is read back the same.
    EXPECT_EQ(QFile::exists(PathOf(QStringLiteral("launcher.ini"))), c.changes) << c.what;
    if (!c.changes) continue;
    const TIniFile ini(session.SettingsFilePath());
    EXPECT_EQ(ini.ReadInteger(kServers, QStringLiteral("ServerCount"), 0), c.result.size()) << c.what;
    for (qsizetype i = 0; i < c.result.size(); ++i) {
      EXPECT_EQ(ini.ReadString(kServers, QStringLiteral("UpdateServerHost_%1").arg(i + 1), QStringLiteral("-")),
                c.result[i].IP)
          << c.what;
      EXPECT_EQ(ini.ReadString(kServers, QStringLiteral("UpdateServerName_%1").arg(i + 1), QStringLiteral("-")),
                c.result[i].name)
          << c.what;
    }
  }
}

TEST_F(ServerListTest, NewListReplacesItsKeysAndLeavesTheRestOfTheFile) {
  const struct {
    const char* what;
    QList<TUpdateServer> announced;
    QByteArray ini;
    QString updateUrl;
  } cases[] = {
      // The chosen index stays: it now names another server.
      {"the same servers in another order",
       {held[2], held[0], held[1]},
       "[Options]\r\nVersion=3\r\n\r\n"
       "[UpdateServers]\r\nServerCount=3\r\nCurrentServer=2\r\n"
       "UpdateServerHost_1=http://127.0.0.3/gamma/"
       "\r\nUpdateServerName_1=Gamma\r\n"
       "UpdateServerHost_2=http://127.0.0.1:8080/alpha/"
       "\r\nUpdateServerName_2=Alpha\r\n"
       "UpdateServerHost_3=http://127.0.0.2/beta/"
       "\r\nUpdateServerName_3=Beta\r\n",
       held[0].IP},
      // The keys of the third server stay behind, unread.
      {"a shorter list",
       {held[1], held[2]},
       "[Options]\r\nVersion=3\r\n\r\n"
       "[UpdateServers]\r\nServerCount=2\r\nCurrentServer=2\r\n"
       "UpdateServerHost_1=http://127.0.0.2/beta/"
       "\r\nUpdateServerName_1=Beta\r\n"
       "UpdateServerHost_2=http://127.0.0.3/gamma/"
       "\r\nUpdateServerName_2=Gamma\r\n"
       "UpdateServerHost_3=http://127.0.0.3/gamma/"
       "\r\nUpdateServerName_3=Gamma\r\n",
       held[2].IP},
  };
  for (const auto& c : cases) {
    WriteFile(QStringLiteral("launcher.ini"), heldIni);
    // Index 1 is the CurrentServer=2 of heldIni. After the reordering to Gamma, Alpha, Beta that
    // index names Alpha, so the address in use moves from Beta's to held[0].IP. In the shorter
    // list it names Gamma.
    HoldServers(held, 1);
    Announce(ServerLines(c.announced));
    EXPECT_TRUE(ApplyAnnounced()) << c.what;
    EXPECT_EQ(Texts(session.servers.list), Texts(c.announced)) << c.what;
    EXPECT_EQ(session.servers.currentIndex, 1) << c.what;
    EXPECT_EQ(session.servers.CurrentUrl(), c.updateUrl) << c.what;
    // The whole file is compared, which also covers the [Options] section, the order of the keys
    // and the line ends.
    EXPECT_EQ(ReadFile(QStringLiteral("launcher.ini")).toStdString(), c.ini.toStdString()) << c.what;
  }
}

// A list that is not whole and sound would leave the launcher without a
// usable server: the list in use stays, nothing is written to launcher.ini,
// and launcher.log says why.
TEST_F(ServerListTest, AnUnsoundListIsRefusedAndTheReasonLogged) {
  const TUpdateServer mirror = {QStringLiteral("http://127.0.0.9/mirror/"), QStringLiteral("Mirror")};
  const struct {
    const char* what;
    QString announced;
    QString reason;
  } cases[] = {
      {"a count and no servers", QStringLiteral("UpdateServersCount=2\r\n"), "нет ключа UpdateServerHost_1"},
      {"a host without a scheme", ServerLines({{QStringLiteral("127.0.0.9/mirror/"), QStringLiteral("M")}}),
       "UpdateServerHost_1=127.0.0.9/mirror/: адрес должен начинаться с "
       "http:// или https:// и называть сервер"},
      {"another scheme", ServerLines({{QStringLiteral("ftp://127.0.0.9/"), QStringLiteral("M")}}),
       "UpdateServerHost_1=ftp://127.0.0.9/"},
      {"an empty host", ServerLines({{QStringLiteral(""), QStringLiteral("M")}}), "UpdateServerHost_1=:"},
      {"a scheme without a host", ServerLines({{QStringLiteral("http:///"), QStringLiteral("M")}}),
       "UpdateServerHost_1=http:///:"},
      {"an empty name", ServerLines({mirror, {held[1].IP, QString()}}), "нет имени сервера UpdateServerName_2"},
      {"a missing name", QStringLiteral("UpdateServersCount=1\r\nUpdateServerHost_1=http://127.0.0.9/\r\n"),
       "нет имени сервера UpdateServerName_1"},
      {"a count above the servers named", ServerLines({mirror}, QStringLiteral("2")), "нет ключа UpdateServerHost_2"},
      {"a count below the servers named", ServerLines({mirror, held[0], held[1]}, QStringLiteral("2")),
       "серверов названо больше, чем UpdateServersCount=2"},
      {"a zero count", ServerLines({mirror}, QStringLiteral("0")), "UpdateServersCount=0 вне пределов"},
      {"a negative count", QStringLiteral("UpdateServersCount=-2\r\n"), "UpdateServersCount=-2 вне пределов"},
      {"a huge count", ServerLines({mirror}, QStringLiteral("2147483647")),
       "UpdateServersCount=2147483647 вне пределов"},
      {"a count that is no number", ServerLines({mirror}, QStringLiteral("two")), "UpdateServersCount=two не число"},
      // launcher.ini (code page 1251) would hold '?' in the letter's place:
      // a wrong address for every later request.
      {"a Greek letter sent as UTF-8, one character per byte",
       ServerLines({mirror, {QString::fromLatin1("http://127.0.0.9/\xce\xb1/"), QStringLiteral("M")}}),
       QString::fromLatin1("UpdateServerHost_2=http://127.0.0.9/\xce\xb1/") + QStringLiteral(": символ «") + QChar(0xCE) +
           QStringLiteral("» (U+00CE) не может быть сохранён в launcher.ini (кодовая страница 1251)")},
      {"a Chinese letter in the host", ServerLines({{QStringLiteral("http://镜像.example/"), QStringLiteral("M")}}),
       QStringLiteral("UpdateServerHost_1=http://镜像.example/: символ «镜» (U+955C)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(QStringLiteral("launcher.ini"), heldIni);
    QFile::remove(PathOf(QStringLiteral("launcher.log")));
    HoldServers(held, 1);
    Announce(c.announced);
    EXPECT_FALSE(ApplyAnnounced());
    EXPECT_EQ(Texts(session.servers.list), Texts(held));
    EXPECT_EQ(session.servers.CurrentUrl(), held[1].IP);
    EXPECT_EQ(ReadFile(QStringLiteral("launcher.ini")).toStdString(), heldIni.toStdString());
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Список серверов обновлений из version.ini "
                                            "не принят, остаётся прежний: ") +
                             c.reason))
        << log.toStdString();
  }
}

TEST_F(ServerListTest, TheLongestListIsStoredInOneWrite) {
  QList<TUpdateServer> announced;
  for (int i = 1; i <= MaxServerCount; ++i)
    announced.append({QStringLiteral("http://127.0.0.%1/s%2/").arg(i % 250 + 1).arg(i), QStringLiteral("S%1").arg(i)});
  WriteFile(QStringLiteral("launcher.ini"), heldIni);
  HoldServers(held, 1);
  Announce(ServerLines(announced));
#ifdef __linux__
  TReplacementCounter replacements(session.launcherDir);
#endif
  ASSERT_TRUE(ApplyAnnounced());
#ifdef __linux__
  // One rename for the whole list means that no half-written list is ever on disk under the file's
  // name; a write per key would show up here as a higher count.
  EXPECT_EQ(replacements.Count("launcher.ini"), 1);
#endif
  EXPECT_EQ(Texts(session.servers.list), Texts(announced));
  EXPECT_EQ(session.servers.CurrentUrl(), announced[1].IP);

  const TIniFile ini(session.SettingsFilePath());
  EXPECT_EQ(ini.ReadInteger(kServers, QStringLiteral("ServerCount"), 0), MaxServerCount);
  const QString last = QString::number(MaxServerCount);
  // The keys of the last server are read because a list cut short on its way to the file would
  // lose these first.
  EXPECT_EQ(ini.ReadString(kServers, QStringLiteral("UpdateServerHost_") + last, QString()), announced.last().IP);
  EXPECT_EQ(ini.ReadString(kServers, QStringLiteral("UpdateServerName_") + last, QString()), announced.last().name);

  // The same announcement again is the list now held: nothing is written.
  const QByteArray stored = ReadFile(QStringLiteral("launcher.ini"));
  EXPECT_FALSE(ApplyAnnounced());
  // The comparison is made inside EXPECT_TRUE, so a failure does not print two copies of the
  // longest file.
  EXPECT_TRUE(ReadFile(QStringLiteral("launcher.ini")) == stored);
}

TEST_F(ServerListTest, FailedWriteLeavesTheFileAndTheListAsTheyWere) {
  // Longer than the held list, so launcher.ini grows by more than a few bytes.
  const QList<TUpdateServer> announced = {
      {QStringLiteral("http://127.0.0.9:8080/a-mirror-with-a-long-address/"), QStringLiteral("Mirror")}, held[0]};
  // The new content is written under this name first; a folder of that name keeps the file from
  // being created.
  const QString temporary = PathOf(QStringLiteral("launcher.ini.tmp"));
  // `block` makes the write fail and `unblock` clears the way again. The read-only case needs no
  // `unblock`, because RemoveSettingsFile restores the permission before it deletes the file.
  const struct {
    const char* what;
    std::function<void()> block;
    std::function<void()> unblock;
  } cases[] = {
      {"launcher.ini is read-only",
       [this] { QFile::setPermissions(PathOf(QStringLiteral("launcher.ini")), QFileDevice::ReadOwner); }, [] {}},
      {"a folder holds the temporary's name", [&] { QDir().mkpath(temporary); }, [&] { QDir().rmdir(temporary); }},
  };
  for (const auto& c : cases) {
    RemoveSettingsFile();
    WriteFile(QStringLiteral("launcher.ini"), heldIni);
    HoldServers(held, 2);
    Announce(ServerLines(announced));
    // The block comes after the file is written, since the permission can only be taken from a
    // file that exists and the setup write itself must succeed.
    c.block();
    EXPECT_THROW(ApplyAnnounced(), EIniFileError) << c.what;
    c.unblock();
    EXPECT_EQ(ReadFile(QStringLiteral("launcher.ini")).toStdString(), heldIni.toStdString()) << c.what;
    EXPECT_EQ(Texts(session.servers.list), Texts(held)) << c.what;
    EXPECT_EQ(session.servers.currentIndex, 2) << c.what;
    EXPECT_EQ(session.servers.CurrentUrl(), held[2].IP) << c.what;

    // The list held is still the old one, so the next check stores the new.
    RemoveSettingsFile();
    WriteFile(QStringLiteral("launcher.ini"), heldIni);
    // The same announcement must count as new again. Had the failed attempt already put it in the
    // session, it would equal the held list, the call would return false and launcher.ini would
    // never get it.
    EXPECT_TRUE(ApplyAnnounced()) << c.what;
    EXPECT_EQ(Texts(session.servers.list), Texts(announced)) << c.what;
    EXPECT_EQ(
        TIniFile(session.SettingsFilePath()).ReadString(kServers, QStringLiteral("UpdateServerHost_1"), QString()),
        announced[0].IP)
        << c.what;
  }
}

#ifndef _WIN32
TEST_F(ServerListTest, DiskThatFillsDuringTheWriteLeavesTheOldList) {
  // In the file the first address grows by 23 characters and its name by 1, the second address by
  // 6 and its name by 1. The third server's keys stay, so the new file is 31 bytes longer than
  // heldIni and goes over a limit of exactly the old size.
  const QList<TUpdateServer> announced = {
      {QStringLiteral("http://127.0.0.9:8080/a-mirror-with-a-long-address/"), QStringLiteral("Mirror")}, held[0]};
  WriteFile(QStringLiteral("launcher.ini"), heldIni);
  HoldServers(held, 2);
  Announce(ServerLines(announced));
  {
    // Room for a file of the old size, not for the whole new list.
    const TFileSizeLimit limit(static_cast<rlim_t>(heldIni.size()));
    // The limit ends with this block, before the checks below.
    EXPECT_THROW(ApplyAnnounced(), EIniFileError);
  }
  EXPECT_EQ(ReadFile(QStringLiteral("launcher.ini")).toStdString(), heldIni.toStdString());
  // The write fails in the temporary, before the rename, so launcher.ini is never touched; the
  // unfinished temporary must be removed as well.
  EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("launcher.ini.tmp"))));
  EXPECT_EQ(Texts(session.servers.list), Texts(held));
  EXPECT_EQ(session.servers.CurrentUrl(), held[2].IP);
}
#endif
