// The full check with members and loose files read ahead and hashed on
// every core: what it fetches, says and stores, and in which order, is what
// checking one entry after the other gives, for clients whose members are
// small and large, sound, damaged, lying beyond the data area, or stored
// again earlier in the same run, and whose loose files differ, are replaced
// earlier in the run, or are no files to read at all.
#include "engine/engine_run_fixture.h"
#include "engine/file_check_runner.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <mutex>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace fixture;

namespace {

class DigestReadAheadTest : public EngineRunTest {
 protected:
  void SetUp() override {
    EngineRunTest::SetUp();
    server.onRequest = [this](const std::string& path) {
      if (path.rfind("/element/", 0) != 0) return;
      const std::lock_guard lock(requestsMutex);
      requests << QString::fromStdString(path);
    };
  }
  void TearDown() override {
    server.onRequest = nullptr;
    EngineRunTest::TearDown();
  }

  bool Run(const QStringList& list) {
    requests.clear();
    return RunFileCheck(context, FullCheckFinalText, &list, QString()) == TEngineOutcome::Completed;
  }

  // The server paths the engine asks for when it fetches `names`, in order,
  // one a line.
  static std::string RequestsFor(const QStringList& names) {
    QStringList paths;
    for (const QString& name : names) {
      const QString encoded = EncodeServerPath(name.toLower()).replace(QLatin1Char('\\'), QLatin1Char('/'));
      paths << QStringLiteral("/element/") + encoded;
    }
    return Lines(paths);
  }

  std::string Requests() {
    const std::lock_guard lock(requestsMutex);
    return Lines(requests);
  }

  // Lines of the log that say a member could not be read, in order.
  std::string ReadFailures() const {
    QStringList failures;
    for (const QString& line : ui.LogLines())
      if (line.startsWith(QStringLiteral("Ошибка чтения файла из архива "))) failures << line;
    return Lines(failures);
  }

  static std::string Lines(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

  std::mutex requestsMutex;
  QStringList requests;
};

// Content that packs, of `size` bytes, different for every seed.
QByteArray Text(int size, int seed) {
  const QByteArray line = "member " + QByteArray::number(seed) + " of the client, line ";
  QByteArray content;
  for (int i = 0; content.size() < size; ++i) content += line + QByteArray::number(i) + '\n';
  return content.left(size);
}

}  // namespace

TEST_F(DigestReadAheadTest, EveryEntryIsComparedInListOrderWhateverItsSizeOrState) {
  // Two archives of many members; a few large ones (one beyond what is read
  // ahead at a time), some stored as their content; every 23rd member of
  // models.pck differs from the list, a few are damaged or lie beyond the
  // data area. Loose files between them, every seventh differing, one
  // missing.
  struct TMember {
    QString name;
    QByteArray content;  // what the list and the server hold
    QByteArray old;      // what the client holds, when it differs
    enum { Sound, Damaged, Beyond, Missing } state = Sound;
  };
  std::vector<TMember> models;
  std::vector<TMember> gfx;
  for (int i = 0; i < 240; ++i) {
    TMember member;
    member.name = QStringLiteral("models\\m%1.ski").arg(i, 3, 10, QLatin1Char('0'));
    const int size = i == 60 ? 9 << 20 : i == 61 || i == 150 ? 3 << 20 : 200 + (i * 7919) % 60000;
    member.content = i % 5 == 0 ? RandomBytes(size, static_cast<quint32>(i)) : Text(size, i);
    if (i % 23 == 5) member.old = Text(size, 1000 + i);
    if (i == 100 || i == 180) member.state = TMember::Damaged;
    if (i == 130) member.state = TMember::Beyond;
    models.push_back(member);
  }
  for (int i = 0; i < 40; ++i)
    gfx.push_back({QStringLiteral("gfx\\g%1.gfx").arg(i, 2, 10, QLatin1Char('0')), Text(100 + i * 900, 500 + i), {}});
  gfx[7].old = "an older effect";
  std::vector<TMember> loose;
  for (int i = 0; i < 24; ++i) {
    TMember file{QStringLiteral("data\\l%1.bin").arg(i, 2, 10, QLatin1Char('0')), Text(500 + i * 30000, 900 + i), {}};
    if (i % 7 == 3) file.old = Text(700, 950 + i);
    if (i == 11) file.state = TMember::Missing;
    loose.push_back(file);
  }

  const auto write = [](const std::vector<TMember>& members, const QString& file) {
    TArchiveBuilder builder;
    for (const TMember& m : members) {
      const QByteArray name = m.name.toLatin1();
      if (m.state == TMember::Damaged) {
        builder.AddRecord({name, builder.AddData("not zlib at all"), static_cast<uint32_t>(m.content.size()), 15,
                           TRecordForm::Packed, false, {}});
      } else if (m.state == TMember::Beyond) {
        builder.AddRecord({name, 1u << 30, 10, 10, TRecordForm::Packed, false, {}});
      } else {
        builder.AddMember(name, m.old.isNull() ? m.content : m.old);
      }
    }
    builder.WriteTo(file);
  };
  write(models, ElementFile("models.pck"));
  write(gfx, ElementFile("gfx.pck"));
  QDir().mkpath(ElementFile("data"));
  for (const TMember& file : loose)
    if (file.state != TMember::Missing)
      WriteAll(ElementFile(QString(file.name).replace('\\', '/')), file.old.isNull() ? file.content : file.old);

  // The archives interleave in the list, so one is opened while the other's
  // members are being read ahead; loose files sit between members.
  QStringList list;
  QStringList fetched;
  QStringList failures;
  const auto add = [&](const TMember& m) {
    list << ListLine(m.name, m.content);
    server.Put(m.name, m.content);
    if (!m.old.isNull() || m.state != TMember::Sound) fetched << m.name;
    if (m.state == TMember::Damaged || m.state == TMember::Beyond) failures << QStringLiteral("Ошибка чтения файла из архива ") + m.name;
  };
  for (int i = 0; i < 100; ++i) add(models[static_cast<size_t>(i)]);
  for (int i = 0; i < 20; ++i) add(gfx[static_cast<size_t>(i)]);
  for (int i = 100; i < 240; ++i) {
    add(models[static_cast<size_t>(i)]);
    if (i % 6 == 0) add(loose[static_cast<size_t>((i - 100) / 6)]);
  }
  for (int i = 20; i < 40; ++i) add(gfx[static_cast<size_t>(i)]);

  EXPECT_TRUE(Run(list));
  EXPECT_EQ(Requests(), RequestsFor(fetched));
  EXPECT_EQ(ReadFailures(), Lines(failures));
  const QMap<QString, QByteArray> modelsAfter = Members(ElementFile("models.pck"));
  for (const TMember& m : models) EXPECT_EQ(modelsAfter.value(m.name), m.content) << m.name.toStdString();
  EXPECT_EQ(Members(ElementFile("gfx.pck")).value(gfx[7].name), gfx[7].content);
  for (const TMember& file : loose)
    EXPECT_EQ(ReadAll(ElementFile(QString(file.name).replace('\\', '/'))), file.content) << file.name.toStdString();
  EXPECT_EQ(session.clientVersion, 7);

  // Everything is equal now: nothing is fetched and nothing changes.
  const QByteArray before = ReadAll(ElementFile("models.pck"));
  EXPECT_TRUE(Run(list));
  EXPECT_EQ(Requests(), "");
  EXPECT_EQ(ReadFailures(), Lines(failures)) << "the first run's lines, none more";
  EXPECT_EQ(ReadAll(ElementFile("models.pck")), before);
}

// Entries whose member or loose file changed or was passed by after it had
// been read ahead: what the check compares is the file as it is when it comes
// to the entry.
TEST_F(DigestReadAheadTest, AnEntryIsComparedAsItIsWhenTheCheckComesToIt) {
  const QByteArray oldTree = "tree model, version one";
  const QByteArray newTree = "tree model, version two";
  const QByteArray oldReadme = "readme, version one";
  const QByteArray newReadme = "readme, version two";
  const QByteArray rock = Text(3000, 2);
  const QByteArray sky = Text(5000, 1);
  const QByteArray emblems = "the emblems installed by the guild icon refresh";
  struct TCase {
    const char* what;
    QStringList list;
    QStringList fetched;
  } cases[] = {
      {"a member named twice is stored by the first entry and equal at the second",
       {ListLine("models\\tree.ski", newTree), ListLine("models\\rock.ski", rock),
        ListLine("models\\tree.ski", newTree)},
       {"models\\tree.ski"}},
      {"a member named again in other letters",
       {ListLine("models\\tree.ski", newTree), ListLine("Models\\TREE.ski", newTree)},
       {"models\\tree.ski"}},
      {"a loose file named twice is replaced by the first entry and equal at the second",
       {ListLine("data\\readme.txt", newReadme), ListLine("models\\rock.ski", rock),
        ListLine("data\\readme.txt", newReadme)},
       {"data\\readme.txt"}},
      {"a loose file named again in other letters",
       {ListLine("data\\readme.txt", newReadme), ListLine("Data\\README.txt", newReadme)},
       {"data\\readme.txt"}},
      {"the guild icons in an open archive are passed by",
       {ListLine("surfaces\\sky.dds", sky), ListLine("surfaces\\iconset\\iconlist_guild.dds", "other emblems"),
        ListLine("surfaces\\zenith.dds", sky), ListLine("models\\tree.ski", newTree)},
       {"models\\tree.ski"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TArchiveBuilder models;
    models.AddMember("models\\tree.ski", oldTree);
    models.AddMember("models\\rock.ski", rock);
    models.WriteTo(ElementFile("models.pck"));
    TArchiveBuilder surfaces;
    surfaces.AddMember("surfaces\\sky.dds", sky);
    surfaces.AddMember("surfaces\\iconset\\iconlist_guild.dds", emblems);
    surfaces.AddMember("surfaces\\zenith.dds", sky);
    surfaces.WriteTo(ElementFile("surfaces.pck"));
    QDir().mkpath(ElementFile("data"));
    WriteAll(ElementFile("data/readme.txt"), oldReadme);
    server.Put("models\\tree.ski", newTree);
    server.Put("data\\readme.txt", newReadme);

    EXPECT_TRUE(Run(c.list));
    EXPECT_EQ(Requests(), RequestsFor(c.fetched));
    const bool treeListed = c.list.join(QString()).contains(QStringLiteral("tree.ski"));
    EXPECT_EQ(Members(ElementFile("models.pck")).value("models\\tree.ski"), treeListed ? newTree : oldTree);
    EXPECT_EQ(ReadAll(ElementFile("data/readme.txt")), c.fetched.contains("data\\readme.txt") ? newReadme : oldReadme);
    EXPECT_EQ(Members(ElementFile("surfaces.pck")).value("surfaces\\iconset\\iconlist_guild.dds"), emblems);
  }
}

#ifndef _WIN32
// What the check never reads is never read ahead either: a name that leads
// out of the client folder, here to a pipe that would hold up whoever opens
// it, is passed by, and the run completes.
TEST_F(DigestReadAheadTest, ANameLeadingOutOfTheClientFolderIsNeverOpened) {
  const QString outside = PathOf("outside");
  QDir().mkpath(outside);
  ASSERT_EQ(::mkfifo(QFile::encodeName(outside + "/pipe").constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(outside, ElementFile("link")));
  QDir().mkpath(ElementFile("data"));
  WriteAll(ElementFile("data/readme.txt"), "readme");

  EXPECT_TRUE(Run({ListLine("link\\pipe", "anything"), ListLine("data\\readme.txt", "readme")}));
  EXPECT_TRUE(ui.LogLines().contains(QStringLiteral("Битое имя файла link\\pipe пропущено")));
  EXPECT_EQ(Requests(), "");
}
#endif
