// The manual installation: an update received as files in a local folder,
// hashed on the walk's thread and installed by the engine into real archives
// of a temporary launcher folder, with the recording front end in place of
// the window.
#include "engine/engine_run_fixture.h"

#include "operations/install_from_folder.h"
#include "settings/ini_file.h"
#include "settings/settings_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

using namespace fixture;

namespace {

const QByteArray kSettings = QByteArray("view distance=300\r\n").repeated(40);  // packs well
const QByteArray kClientProgram = "the game client program, new build";
const QByteArray kSame = "a file the client already has";
const QByteArray kHidden = "a hidden file of the update";
const QDateTime kOldTime = QDateTime::fromSecsSinceEpoch(946684800);  // 2000-01-01

class ManualInstallTest : public EngineRunTest {
 public:
  // A file below the update folder ("element/configs/x.dat").
  void PutUpdateFile(const QString& name, const QByteArray& content) {
    const QString path = update_.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteAll(path, content);
  }

  // The update folder in launcher form, as the folder chooser gives it.
  QString UpdateFolder() const { return QDir::toNativeSeparators(update_.path()); }

  bool Install(const std::optional<QString>& folder) {
    return InstallFromFolder(context, [folder] { return folder; });
  }

  // The update: a member of configs.pck, the client program, a file equal to
  // the client's, a hidden file, and the guild icon pair.
  void PutFullUpdate() {
    PutUpdateFile("element/configs/x.dat", kSettings);
    PutUpdateFile("element/elementclient.exe", kClientProgram);
    PutUpdateFile("element/Data/same.txt", kSame);
    PutUpdateFile("element/.hidden.cfg", kHidden);
    PutUpdateFile("element/surfaces/iconset/iconlist_guild.dds", "guild icons of the update");
    PutUpdateFile("element/surfaces/iconset/iconlist_guild.txt", "guild icon names of the update");
  }

  void ExpectWindowBackToIdle() {
    EXPECT_TRUE(ui.commandsEnabled);
    EXPECT_FALSE(ui.stopButtonVisible);
  }

  QTemporaryDir update_;
};

TEST_F(ManualInstallTest, WalkListsEveryFileWithItsCaseHiddenOnesAndStopsOnRequest) {
  PutFullUpdate();
  PutUpdateFile("element/Data/Deep/Nested.BIN", "nested");
  QStringList list;
  CollectMd5List(control, UpdateFolder() + "\\element", QString(), list);
  list.sort();
  QStringList expected{ListLine("configs\\x.dat", kSettings),
                       ListLine("elementclient.exe", kClientProgram),
                       ListLine("Data\\same.txt", kSame),
                       ListLine("Data\\Deep\\Nested.BIN", "nested"),
                       ListLine(".hidden.cfg", kHidden),
                       ListLine("surfaces\\iconset\\iconlist_guild.dds", "guild icons of the update"),
                       ListLine("surfaces\\iconset\\iconlist_guild.txt", "guild icon names of the update")};
  expected.sort();
  EXPECT_EQ(list, expected);

  QStringList stopped;
  control.cancelled = true;
  CollectMd5List(control, UpdateFolder() + "\\element", QString(), stopped);
  EXPECT_TRUE(stopped.isEmpty());
}

#ifndef _WIN32
TEST_F(ManualInstallTest, WalkDoesNotFollowALinkBackIntoItself) {
  PutUpdateFile("element/configs/x.dat", kSettings);
  ASSERT_TRUE(QFile::link(update_.filePath("element"), update_.filePath("element/configs/loop")));
  QStringList list;
  CollectMd5List(control, UpdateFolder() + "\\element", QString(), list);
  EXPECT_EQ(list, QStringList{ListLine("configs\\x.dat", kSettings)});
}
#endif

TEST_F(ManualInstallTest, InstallsWhatDiffersAndLeavesTheRest) {
  // The client: configs.pck with an old x.dat and a member the update does
  // not name; the same file as the update's, dated long ago.
  TArchiveBuilder builder;
  builder.AddMember("configs\\x.dat", "old settings");
  builder.AddMember("configs\\kept.dat", "kept as it is");
  builder.WriteTo(ElementFile("configs.pck"));
  QDir().mkpath(ElementFile("Data"));
  WriteAll(ElementFile("Data/same.txt"), kSame);
  {
    QFile same(ElementFile("Data/same.txt"));
    ASSERT_TRUE(same.open(QIODevice::ReadWrite));
    ASSERT_TRUE(same.setFileTime(kOldTime, QFileDevice::FileModificationTime));
  }
  PutFullUpdate();
  // An earlier step than the server's newest (7).
  PutUpdateFile("version.ini", "Version=5\r\n");

  EXPECT_TRUE(Install(UpdateFolder()));

  const QMap<QString, QByteArray> members = Members(ElementFile("configs.pck"));
  EXPECT_EQ(members.value("configs\\x.dat"), kSettings);
  EXPECT_EQ(members.value("configs\\kept.dat"), "kept as it is");
  // Packed at level 9 on its way into the archive.
  atableentry table;
  TNameIndex index;
  uint32_t key1 = 0, key2 = 0;
  ASSERT_TRUE(LoadFileTable(ElementFile("configs.pck"), table, index, key1, key2));
  for (const fileTableEntry& entry : table)
    if (entry.fileName == "configs\\x.dat") {
      EXPECT_EQ(entry.fileDataDecompressedSize, static_cast<uint32_t>(kSettings.size()));
      EXPECT_EQ(entry.fileDataCompressedSize, static_cast<uint32_t>(Zlib(kSettings, 9).size()));
    }
  EXPECT_EQ(ReadAll(ElementFile("elementclient.exe")), kClientProgram);
  EXPECT_EQ(ReadAll(ElementFile(".hidden.cfg")), kHidden);
  EXPECT_EQ(QFileInfo(ElementFile("Data/same.txt")).lastModified(), kOldTime) << "an equal file was copied";
  // The guild icons belong to their own refresh, whether loose or in
  // surfaces.pck.
  EXPECT_FALSE(QFileInfo::exists(ElementFile("surfaces/iconset/iconlist_guild.dds")));
  EXPECT_FALSE(QFileInfo::exists(ElementFile("surfaces/iconset/iconlist_guild.txt")));
  EXPECT_TRUE(Members(ElementFile("surfaces.pck")).isEmpty());

  const QStringList lines = ui.LogLines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines[0], "Получение списка MD5 файлов...готово");
  EXPECT_EQ(ui.logPieces[1].color, DoneColor);
  EXPECT_TRUE(lines.contains("Обновление файлов клиента...")) << lines.join('|').toStdString();
  EXPECT_TRUE(lines.contains("Установка завершена")) << lines.join('|').toStdString();
  EXPECT_EQ(lines.last(), "Установлено обновление 5");
  EXPECT_EQ(server.fileRequests, 0);
  EXPECT_EQ(session.clientVersion, 5) << "the folder's version, not the server's";
  EXPECT_TRUE(ReadFile("launcher.ini").contains("Version=5"));
  EXPECT_EQ(TIniFile(session.SettingsFilePath()).ReadString("Options", "HandInstallDir", {}), UpdateFolder());
  EXPECT_EQ(session.options.HandInstallDir, UpdateFolder());
  ExpectWindowBackToIdle();
}

// The client takes the version the folder says it holds; a folder that says
// none, or says it unreadably, leaves the client's version as it was, and
// the log tells why.
TEST_F(ManualInstallTest, TheClientTakesTheVersionTheFolderNames) {
  const struct {
    const char* what;
    const char* versionIni;  // nullptr: none in the folder
    int recorded;
    const char* told;
  } cases[] = {
      {"a later step than the server's", "Version=9\r\nLauncherVer=6\r\n", 9, "Установлено обновление 9"},
      {"no version.ini", nullptr, 1,
       "Версия обновления клиента не изменена: в папке нет version.ini с номером обновления."},
      {"no Version line", "LauncherVer=6\r\n", 1,
       "Версия обновления клиента не изменена: в version.ini нет номера обновления (Version)."},
      {"a Version that is no number", "Version=five\r\n", 1,
       "Версия обновления клиента не изменена: в version.ini номер обновления не число: five."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(QDir(update_.path()).removeRecursively());
    PutUpdateFile("element/elementclient.exe", kClientProgram + c.what);
    if (c.versionIni != nullptr) PutUpdateFile("version.ini", QByteArray(c.versionIni));
    session.clientVersion = 1;
    IniWriteInteger(session, "Options", "Version", 1);
    ui.logPieces.clear();

    EXPECT_TRUE(Install(UpdateFolder()));

    EXPECT_EQ(ReadAll(ElementFile("elementclient.exe")), kClientProgram + c.what);
    EXPECT_EQ(ui.LogLines().value(ui.LogLines().size() - 1).toStdString(), c.told)
        << ui.LogLines().join('|').toStdString();
    EXPECT_EQ(session.clientVersion, c.recorded);
    EXPECT_EQ(TIniFile(session.SettingsFilePath()).ReadString("Options", "Version", {}), QString::number(c.recorded));
  }
}

TEST_F(ManualInstallTest, FoldersThatGiveNothingToInstall) {
  const struct {
    const char* what;
    bool chosen;                    // the player confirmed a folder
    std::function<void(ManualInstallTest&)> prepare;
    QStringList messages;           // message boxes
    QStringList lines;              // the log
  } cases[] = {
      {"no folder confirmed", false, [](ManualInstallTest&) {}, {}, {}},
      {"no element subfolder", true, [](ManualInstallTest& t) { t.PutUpdateFile("configs/x.dat", kSettings); },
       {"папка element не найдена, выберите правильный путь"}, {}},
      {"an empty element subfolder", true, [](ManualInstallTest& t) { QDir(t.update_.path()).mkdir("element"); },
       {},
       {"Получение списка MD5 файлов...готово", QStringLiteral("C") + "писок файлов обновления пуст"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(QDir(update_.path()).removeRecursively());
    QDir().mkpath(update_.path());
    QFile::remove(PathOf("launcher.ini"));
    session.options.HandInstallDir.clear();
    ui.logPieces.clear();
    ui.messages.clear();
    c.prepare(*this);

    EXPECT_FALSE(Install(c.chosen ? std::optional<QString>(UpdateFolder()) : std::nullopt)) << c.what;
    EXPECT_EQ(ui.messages, c.messages) << c.what;
    EXPECT_EQ(ui.LogLines(), c.lines) << c.what << ": " << ui.LogLines().join('|').toStdString();
    // The chosen folder is remembered even when it holds no update.
    EXPECT_EQ(TIniFile(session.SettingsFilePath()).ReadString("Options", "HandInstallDir", {}),
              c.chosen ? UpdateFolder() : QString())
        << c.what;
    EXPECT_FALSE(QFileInfo::exists(ElementFile("configs.pck"))) << c.what;
    EXPECT_EQ(session.clientVersion, 1) << c.what;
    ExpectWindowBackToIdle();
  }
}

TEST_F(ManualInstallTest, StopDuringTheWalkInstallsNothing) {
  PutFullUpdate();
  // The stop button is pressed as the walk begins.
  EXPECT_FALSE(InstallFromFolder(context, [this] {
    control.cancelled = true;
    return std::optional<QString>(UpdateFolder());
  }));
  const QStringList lines = ui.LogLines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines[0], "Получение списка MD5 файлов...отменено");
  EXPECT_EQ(ui.logPieces[1].color, ErrorColor);
  EXPECT_FALSE(lines.contains("Установка завершена"));
  EXPECT_FALSE(QFileInfo::exists(ElementFile("elementclient.exe")));
  EXPECT_FALSE(QFileInfo::exists(ElementFile("configs.pck")));
  EXPECT_EQ(session.clientVersion, 1);
  ExpectWindowBackToIdle();
}

// Linux only: a file its owner may not read (Windows lets the owner read it).
#ifndef _WIN32
// A file of the update folder that cannot be read ends the walk, and nothing
// is installed: a part of the update must not pass for all of it.
TEST_F(ManualInstallTest, FileThatCannotBeReadInstallsNothing) {
  PutFullUpdate();
  ASSERT_TRUE(QFile::link(update_.filePath("element/nowhere.dat"), update_.filePath("element/broken.dat")));
  EXPECT_FALSE(Install(UpdateFolder()));
  const QStringList lines = ui.LogLines();
  ASSERT_GE(lines.size(), 2) << lines.join('|').toStdString();
  EXPECT_EQ(lines[0], "Получение списка MD5 файлов...ошибка");
  EXPECT_FALSE(lines.contains("Установка завершена"));
  EXPECT_FALSE(QFileInfo::exists(ElementFile("elementclient.exe")));
  EXPECT_FALSE(QFileInfo::exists(ElementFile("configs.pck")));
  EXPECT_EQ(session.clientVersion, 1);
  ExpectWindowBackToIdle();
}
#endif

}  // namespace
