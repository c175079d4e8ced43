// The guild icon refresh against a real guild icon service on loopback, with
// a real surfaces.pck in a temporary launcher folder and the recording front
// end in place of the window.
#include "update/guild_icons.h"

#include "common/archive_fixture.h"
#include "common/archive_members.h"
#include "common/guild_icon_service.h"
#include "common/operation_test.h"
#include "common/stand_in_game.h"
#include "frontend/log_output.h"
#include "operations/reinstall_guild_icons.h"
#include "pck/file_table.h"
#include "pck/pck_members.h"
#include "settings/ini_file.h"
#include "update/dds_picture.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStringEncoder>
#include <QtEndian>

#include <utility>

using namespace fixture;

namespace {

// Paths as the archive stores them, with backslashes. Other tests look members up by this exact
// spelling.
const QString kArchiveDds = QStringLiteral("surfaces\\iconset\\iconlist_guild.dds");
const QString kArchiveIndex = QStringLiteral("surfaces\\iconset\\iconlist_guild.txt");
const QString kConnectionError = QStringLiteral("Ошибка соединения с сервером обновлений.");
// GuildIconCheck ends with this line when a refresh inside the update run fails. A direct
// GuildIconRefresh ends with the connection error instead.
const QString kIconsSkipped = QStringLiteral("Значки кланов не обновлены, обновление клиента продолжается.");

// A PNG of `width` x `height` with alpha whose pixels do not repeat, so its
// size grows with its area.
QByteArray Png(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  // The seed depends on the size alone: 64 x 32 gives 64032. Repeated calls with the same size
  // therefore make the same picture, and cases can compare against a freshly made one.
  QRandomGenerator random(static_cast<quint32>(width * 1000 + height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, random.generate());
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "PNG"));
  return bytes;
}

// An index text as the service writes it: code page 1251, CR LF.
const QByteArray kIndex = QByteArray("iconlist_guild.dds\r\n64 32\r\n") + QByteArray("\xCA\xEB\xE0\xED 1\r\n");

// By default version 7 is recorded and a good version 8 is on offer, so a plain GuildIconCheck
// performs a full refresh. Tests change the one answer or setting they are about.
class GuildIconsTest : public OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    session.options.GuildIconService = service.Url();
    session.options.GuildIconVer = 7;
    ASSERT_TRUE(QDir(PathOf(QString())).mkpath(QStringLiteral("element")));
    TArchiveBuilder builder;
    // An unrelated member that has to survive a refresh.
    builder.AddMember("surfaces\\other.dds", "another picture");
    builder.WriteTo(Archive());
    // Taken after the archive is written, so that later comparisons cover the whole file byte for
    // byte and not just its members.
    before = ReadAll(Archive());
    service.Serve(TGuildIconService::Atlas, atlas);
    service.Serve(TGuildIconService::Index, kIndex);
    service.Serve(TGuildIconService::Version, "8");
  }

  QString Archive() { return PathOf(QStringLiteral("element/surfaces.pck")); }

  // Every member of surfaces.pck with its stored path and content.
  QMap<QString, QByteArray> Members() { return MembersOf(Archive(), TMemberKey::StoredPath); }

  // What the DDS writer makes of `png`, the bytes the archive must hold.
  QByteArray DdsOf(const QByteArray& png) {
    // The file names differ from those of the refresh, so building the expected bytes neither
    // overwrites nor leaves an iconlist_guild file. The same converter is used on both sides: this
    // proves what was stored, while the pixels are checked in the DDS tests.
    WriteFile(QStringLiteral("expected.png"), png);
    const TDdsConversion conversion = WritePngAsDds(PathOf(QStringLiteral("expected.png")),
                                                    PathOf(QStringLiteral("expected.dds")));
    EXPECT_TRUE(conversion.written) << conversion.error.toStdString();
    const QByteArray dds = ReadFile(QStringLiteral("expected.dds"));
    QFile::remove(PathOf(QStringLiteral("expected.png")));
    QFile::remove(PathOf(QStringLiteral("expected.dds")));
    return dds;
  }

  // GuildIconVer as launcher.ini holds it; -1 when it holds none.
  int SavedVersion() {
    // Reads the file anew, so it shows what was saved and not what the session holds in memory.
    return TIniFile(session.launcherDir + QStringLiteral("launcher.ini"))
        .ReadInteger(QStringLiteral("Options"), QStringLiteral("GuildIconVer"), -1);
  }

  // The names come in the fixed order of the loop, which lets a test compare the result with a
  // literal list.
  QStringList LeftInLauncherFolder() {
    QStringList left;
    for (const char* name : {"iconlist_guild.png", "iconlist_guild.txt", "iconlist_guild.dds"})
      if (QFileInfo::exists(PathOf(QString::fromLatin1(name)))) left << QString::fromLatin1(name);
    return left;
  }

  // With an empty log the index is -1, for which value() returns an empty string instead of
  // reading out of range.
  QString LastLine() const { return ui.LogLines().value(ui.LogLines().size() - 1); }

  // Checks the three places a refresh changes: the archive's bytes, the version in memory and the
  // version in launcher.ini. SetUp saves no version, so -1 means that nothing was written since.
  void ExpectNothingInstalled() {
    EXPECT_EQ(ReadAll(Archive()), before);
    EXPECT_EQ(session.options.GuildIconVer, 7);
    EXPECT_EQ(SavedVersion(), -1);
  }

  // Initialised before SetUp runs, which serves it. Its DDS takes 128 + 64 * 32 * 4 = 8320 bytes,
  // well above the smallest accepted size.
  const QByteArray atlas = Png(64, 32);
  QByteArray before;
  TGuildIconService service;
};

// Answers that bring no refresh: the line the player reads, and nothing is
// fetched but the version.
TEST_F(GuildIconsTest, AnAnswerThatIsNoNewVersionFetchesNothing) {
  // Two expected lines mean that the answer was refused and an error line ended the first one. The
  // case with control characters gives its length of 7 explicitly, because the array would
  // otherwise stop at the NUL byte and leave it out.
  const struct {
    const char* name;
    QByteArray answer;
    QStringList lines;
  } cases[] = {
      {"the installed version", "7", {"Получение версии значков...7, текущая 7"}},
      {"blanks and control characters around it", QByteArray(" \x01\t7\r\n\0", 7),
       {"Получение версии значков...7, текущая 7"}},
      {"five characters", "00007", {"Получение версии значков...00007, текущая 7"}},
      {"zero", "0", {"Получение версии значков...0, текущая 7"}},
      {"a negative number", "-3", {"Получение версии значков..., текущая 7"}},
      {"empty", "", {"Получение версии значков...", "Ошибка! Попробуйте позже., текущая 7"}},
      {"six characters", "000008",
       {"Получение версии значков...", "Ошибка получения версии значков кланов, текущая 7"}},
      {"an error page", "<html><body>502 Bad Gateway</body></html>",
       {"Получение версии значков...", "Ошибка получения версии значков кланов, текущая 7"}},
      // Short answers that are no number are no version either.
      {"null", "null", {"Получение версии значков...", "Ошибка получения версии значков кланов, текущая 7"}},
      {"letters and digits", "1x", {"Получение версии значков...", "Ошибка получения версии значков кланов, текущая 7"}},
      {"a sign alone", "+", {"Получение версии значков...", "Ошибка получения версии значков кланов, текущая 7"}},
      {"a hexadecimal number", "0x1F",
       {"Получение версии значков...", "Ошибка получения версии значков кланов, текущая 7"}},
      {"a fraction", "8.0", {"Получение версии значков...", "Ошибка получения версии значков кланов, текущая 7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one recording front end, so the log has to start empty for each.
    ui.logPieces.clear();
    service.Serve(TGuildIconService::Version, c.answer);
    // True means that the update run goes on, even when the answer was unusable.
    EXPECT_TRUE(GuildIconCheck(context));
    EXPECT_EQ(ui.LogLines(), c.lines);
    ASSERT_FALSE(ui.logPieces.isEmpty());
    EXPECT_EQ(ui.logPieces.last().text, "7");
    // The recorded version ends the line and is shown as good here; it turns to the error colour
    // when the service has a newer one.
    EXPECT_EQ(ui.logPieces.last().color, DoneColor);
    EXPECT_EQ(ui.logPieces.first().color, TextColor);
    // The answer's own piece: an error line, the number shown as good, or
    // nothing for a negative number.
    if (c.lines.size() > 1) {
      EXPECT_EQ(ui.logPieces[1].color, ErrorColor);
    } else if (c.answer.trimmed() != "-3") {
      EXPECT_EQ(ui.logPieces[1].color, DoneColor);
    }
  }
  // Counted over all cases together, since they share the fixture's service.
  EXPECT_EQ(service.Requests(TGuildIconService::Atlas), 0);
  EXPECT_EQ(service.Requests(TGuildIconService::Index), 0);
  ExpectNothingInstalled();
  EXPECT_EQ(ui.unscriptedQuestions, 0);
}

// No answer at all counts as an empty one, without asking whether to try
// again: the update run goes on.
TEST_F(GuildIconsTest, AVersionThatCannotBeFetchedBringsNoRefresh) {
  service.Fail(TGuildIconService::Version, 500);
  EXPECT_TRUE(GuildIconCheck(context));
  EXPECT_TRUE(ui.questions.isEmpty());
  const QStringList lines = ui.LogLines();
  // Just a lower bound and the last line are checked, because the failed request may log lines of
  // its own in between.
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines.last(), QStringLiteral("Ошибка! Попробуйте позже., текущая 7"));
  EXPECT_EQ(service.Requests(TGuildIconService::Atlas), 0);
  ExpectNothingInstalled();
}

TEST_F(GuildIconsTest, AnErrorPageForTheVersionGoesToLauncherLog) {
  service.Serve(TGuildIconService::Version, "<html>busy</html>");
  EXPECT_TRUE(GuildIconCheck(context));
  const QByteArray log = ReadFile(QStringLiteral("launcher.log"));
  // The log file holds UTF-16, so its byte count is halved to get code units. The window shows a
  // general message for such an answer; the log also keeps the answer's text.
  const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(log.constData()), log.size() / 2);
  EXPECT_TRUE(text.contains(QStringLiteral("Ошибка получения версии значков кланов:<html>busy</html>")))
      << text.toStdString();
}

TEST_F(GuildIconsTest, ANewerVersionIsFetchedAndStoredInSurfacesPck) {
  EXPECT_TRUE(GuildIconCheck(context));
  EXPECT_EQ(ui.LogLines(), (QStringList{"Получение версии значков...8, текущая 7", "Получение значков кланов...",
                                        "iconlist_guild.png...готово", "iconlist_guild.txt...готово",
                                        "Значки обновлены до версии 8"}));
  const QList<std::pair<QString, TLogColor>> pieces = {
      {"Получение версии значков...", TextColor}, {"8", DoneColor}, {", текущая ", TextColor}, {"7", ErrorColor},
      {"Получение значков кланов...", NoteColor}, {"iconlist_guild.png...", NumberColor}, {"готово", DoneColor},
      {"iconlist_guild.txt...", NumberColor}, {"готово", DoneColor}, {"Значки обновлены до версии 8", UpToDateColor}};
  // Must hold before the loop indexes both lists in step.
  ASSERT_EQ(ui.logPieces.size(), pieces.size());
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(ui.logPieces[i].text, pieces[i].first) << i;
    EXPECT_EQ(ui.logPieces[i].color, pieces[i].second) << pieces[i].first.toStdString();
  }

  const QMap<QString, QByteArray> members = Members();
  // The two icon files joined the unrelated member, and nothing else was added.
  EXPECT_EQ(members.size(), 3);
  EXPECT_EQ(members.value(kArchiveDds), DdsOf(atlas));
  EXPECT_EQ(members.value(kArchiveIndex), kIndex);
  EXPECT_EQ(members.value("surfaces\\other.dds"), "another picture");
  EXPECT_EQ(session.options.GuildIconVer, 8);
  // Memory and launcher.ini must agree after a successful refresh, or the next start would fetch
  // the same icons again.
  EXPECT_EQ(SavedVersion(), 8);
  EXPECT_TRUE(LeftInLauncherFolder().isEmpty()) << LeftInLauncherFolder().join(' ').toStdString();
  EXPECT_EQ(service.Requests(TGuildIconService::Atlas), 1);
  EXPECT_EQ(service.Requests(TGuildIconService::Index), 1);
  // Each request carries a stamp of the time it was made.
  for (const QString& stamp : service.Stamps()) {
    bool number = false;
    // toLongLong sets number while this line runs, which is why the check on it follows. Text that
    // is no number would give 0 and fail here too.
    EXPECT_GT(stamp.toLongLong(&number), 1700000000) << stamp.toStdString();
    EXPECT_TRUE(number);
  }
}

TEST_F(GuildIconsTest, TheServiceSettingMayEndWithASlash) {
  // The installed version is announced, so each setting costs one version request and no refresh.
  service.Serve(TGuildIconService::Version, "7");
  for (const QString& setting : {service.Url() + "/", service.Url() + "//"}) {
    session.options.GuildIconService = setting;
    ui.logPieces.clear();
    EXPECT_TRUE(GuildIconCheck(context));
    EXPECT_EQ(ui.LogLines(), QStringList{"Получение версии значков...7, текущая 7"}) << setting.toStdString();
  }
  // Two settings, two requests: both forms reached the service under its proper path.
  EXPECT_EQ(service.Requests(TGuildIconService::Version), 2);
}

TEST_F(GuildIconsTest, LeftoversOfAnEarlierRefreshAreNotInstalled) {
  WriteFile(QStringLiteral("iconlist_guild.dds"), RandomBytes(5000, 3));
  WriteFile(QStringLiteral("iconlist_guild.txt"), "stale.dds index of an earlier refresh");
  // The atlas cannot be fetched, so files of these names found afterwards could only be the stale
  // ones written above.
  service.Fail(TGuildIconService::Atlas, 404);
  ui.ScriptAnswer(false);  // no repeated attempt
  // Called directly with the target version, so no version is requested first. False reports the
  // failed fetch, which GuildIconCheck would turn into a line in the log.
  EXPECT_FALSE(GuildIconRefresh(context, 8));
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("iconlist_guild.dds"))));
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("iconlist_guild.txt"))));
  ExpectNothingInstalled();
}

// A fetch that fails ends the refresh, after the player declined to try
// again. Inside the update run it is said once, nothing is offered again, and
// the run goes on. Nothing is installed either way.
TEST_F(GuildIconsTest, AFailedFetchEndsTheRefreshButNotTheUpdateRun) {
  const QString noAnswer = QStringLiteral("Ошибка! Попробуйте позже., текущая 7");
  const struct {
    const char* name;
    TGuildIconService::TKind failing;
    bool serverDown;
    // The atlas is fetched first: when it fails, the index is not requested, hence 0 in the first
    // case and 1 in the second.
    int index;             // requests for the index by one refresh
    QString runLastLine;   // the update run's last line of the step
  } cases[] = {
      {"atlas not found", TGuildIconService::Atlas, false, 0, kIconsSkipped},
      {"index not found", TGuildIconService::Index, false, 1, kIconsSkipped},
      // Inside the run: no version, so no refresh to give up.
      {"nobody listening", TGuildIconService::Atlas, true, 0, noAnswer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new service for each case, so that request counts and failures do not carry over.
    TGuildIconService local;
    local.Serve(TGuildIconService::Atlas, atlas);
    local.Serve(TGuildIconService::Index, kIndex);
    local.Serve(TGuildIconService::Version, "8");
    local.Fail(c.failing, 404);
    session.options.GuildIconService =
        c.serverDown ? QStringLiteral("http://127.0.0.1:%1").arg(ClosedLoopbackPort()) : local.Url();

    ui.logPieces.clear();
    EXPECT_TRUE(GuildIconCheck(context));
    // No answer is scripted yet, as the update run must not ask the player anything.
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_EQ(ui.LogLines().count(c.runLastLine), 1) << ui.LogLines().join('\n').toStdString();
    EXPECT_EQ(LastLine(), c.runLastLine);
    ExpectNothingInstalled();

    ui.logPieces.clear();
    // The update run above may already have asked for the index, so the direct refresh is measured
    // as a difference.
    const int indexBefore = local.Requests(TGuildIconService::Index);
    ui.ScriptAnswer(false);  // the player gives up instead of trying again
    EXPECT_FALSE(GuildIconRefresh(context, 8));
    // Zero left over shows that the question was really asked and used up the scripted answer.
    EXPECT_EQ(ui.UnansweredScript(), 0);
    EXPECT_EQ(LastLine(), kConnectionError);
    EXPECT_EQ(ui.logPieces.last().color, ErrorColor);
    EXPECT_EQ(local.Requests(TGuildIconService::Index) - indexBefore, c.index);
    ExpectNothingInstalled();
    // The next case expects an empty list after its update run, so this case's question must go.
    ui.questions.clear();
  }
  EXPECT_EQ(ui.unscriptedQuestions, 0);
}

// With GuildIconService=off the update run asks no service, and the button
// says the service is switched off.
TEST_F(GuildIconsTest, TheServiceCanBeSwitchedOff) {
  // Case and surrounding blanks do not matter in the setting.
  for (const char* setting : {"off", "OFF", " Off "}) {
    SCOPED_TRACE(setting);
    session.options.GuildIconService = QString::fromLatin1(setting);
    ui.logPieces.clear();
    ui.messages.clear();
    // For the update run a switched-off service is no error: the result is true and not even a log
    // line appears.
    EXPECT_TRUE(GuildIconCheck(context));
    EXPECT_TRUE(ui.logPieces.isEmpty());
    // The button fails with a message, and the refusal comes before the question whether to
    // refresh.
    EXPECT_FALSE(ReinstallGuildIcons(context));
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Сервис значков кланов отключён в launcher.ini: "
                                                      "GuildIconService=off.")});
  }
  EXPECT_EQ(service.Requests(TGuildIconService::Version), 0);
  EXPECT_EQ(service.Requests(TGuildIconService::Atlas), 0);
  ExpectNothingInstalled();
}

TEST_F(GuildIconsTest, AStopDuringAFetchEndsTheUpdateRun) {
  // The stop arrives while the atlas is being requested, in the middle of the refresh and after
  // the version was read.
  service.onRequest = [this](TGuildIconService::TKind kind) {
    if (kind == TGuildIconService::Atlas) control.cancelled = true;
  };
  // False, unlike after a failed fetch: the player wants the whole run to end, not just this step.
  EXPECT_FALSE(GuildIconCheck(context));
  EXPECT_TRUE(ui.LogLines().join('\n').contains(QStringLiteral("отменено"))) << ui.LogLines().join('\n').toStdString();
  // A stop must not be reported as a fault of the connection.
  EXPECT_FALSE(ui.LogLines().join('\n').contains(kConnectionError));
  EXPECT_EQ(service.Requests(TGuildIconService::Index), 0);
  ExpectNothingInstalled();
}

// The game runs and the player keeps it running: the update run goes on,
// nothing is installed, the fetched files wait for the next refresh.
TEST_F(GuildIconsTest, ThePlayerKeepsTheGameRunning) {
  TStandInGame game(session);
  ASSERT_TRUE(game.Start());
  // The game is closed while the question is open, but the player has
  // already chosen Cancel.
  ui.ScriptAnswer(false, [&game] { game.Stop(); });
  // The result is kept until the game is stopped, so no failing check can leave it running.
  const bool goesOn = GuildIconRefresh(context, 8);
  game.Stop();
  EXPECT_TRUE(goesOn);
  ASSERT_EQ(ui.questions.size(), 1);
  EXPECT_EQ(LastLine(), QStringLiteral("Отмена обновления"));
  EXPECT_EQ(ui.logPieces.last().color, ErrorColor);
  // Both fetched files stay, but no converted DDS is left beside them.
  EXPECT_EQ(LeftInLauncherFolder(), (QStringList{"iconlist_guild.png", "iconlist_guild.txt"}));
  ExpectNothingInstalled();
}

// The encoder writes no byte-order mark by default, so the mark is passed in; an empty one gives
// text whose encoding cannot be told from its first bytes.
QByteArray Utf16(const QString& text, QStringEncoder::Encoding encoding, const QByteArray& bom) {
  return bom + QByteArray(QStringEncoder(encoding)(text));
}

// Each check on the fetched files, with the files as the service might send
// them.
TEST_F(GuildIconsTest, TheFetchedFilesAreCheckedBeforeTheyAreInstalled) {
  const QString indexText = QStringLiteral("iconlist_guild.dds\r\nКланы\r\n");
  // The sizes sit on the limits: 99 against 100 picture bytes, 17 against 18 index bytes. One side
  // long enough passes the picture check, so 20 x 10 fails later, as a DDS of 128 + 800 = 928
  // bytes, while 16 x 16 gives 1152 and passes. UTF-16 without a mark has a zero byte between its
  // Latin letters, so no extension is found in it as 8-bit text.
  const struct {
    const char* name;
    QByteArray png;
    QByteArray index;
    QString refusal;  // empty: installed
  } cases[] = {
      {"picture below 100 bytes", Png(64, 32).left(99), kIndex, "Ошибка размера iconlist_guild.png"},
      {"100 bytes that are no picture", RandomBytes(100, 5), kIndex, "iconlist_guild.png format error"},
      {"index below 18 bytes", atlas, "conlist_guild.dds", "Ошибка размера iconlist_guild.txt"},
      {"picture of 10 x 10", Png(10, 10), kIndex, "iconlist_guild.png format error"},
      {"picture of 20 x 10: wide enough, too small a DDS", Png(20, 10), kIndex, "Ошибка размера iconlist_guild.dds"},
      {"picture of 10 x 20: high enough, too small a DDS", Png(10, 20), kIndex, "Ошибка размера iconlist_guild.dds"},
      {"picture of 16 x 16: a DDS of 1152 bytes", Png(16, 16), kIndex, ""},
      {"extension only in capitals", atlas, "ICONLIST_GUILD.DDS\r\n64 32\r\n", "iconlist_guild.txt format error"},
      {"index of 18 bytes", atlas, "a.dds\r\n0123456789a", ""},
      {"index in UTF-8 with a byte-order mark", atlas, "\xEF\xBB\xBF" + indexText.toUtf8(), ""},
      {"index in UTF-16LE with a byte-order mark", atlas, Utf16(indexText, QStringEncoder::Utf16LE, "\xFF\xFE"), ""},
      {"index in UTF-16BE with a byte-order mark", atlas, Utf16(indexText, QStringEncoder::Utf16BE, "\xFE\xFF"), ""},
      {"index in UTF-16LE without a byte-order mark: read as 8-bit text", atlas,
       Utf16(indexText, QStringEncoder::Utf16LE, ""), "iconlist_guild.txt format error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every picture but the short one passes the size check.
    if (c.refusal != QStringLiteral("Ошибка размера iconlist_guild.png")) {
      ASSERT_GE(c.png.size(), 100);
    }
    // An earlier case may have installed its icons, so the archive, the saved version and the
    // version in memory are put back before each one.
    WriteAll(Archive(), before);
    QFile::remove(session.launcherDir + "launcher.ini");
    session.options.GuildIconVer = 7;
    ui.logPieces.clear();
    WriteFile(QStringLiteral("iconlist_guild.png"), c.png);
    WriteFile(QStringLiteral("iconlist_guild.txt"), c.index);
    // Works on the files already in the launcher folder, so no service is involved and each check
    // can be reached alone.
    const bool installed = InstallGuildIcons(session, 8);
    EXPECT_EQ(installed, c.refusal.isEmpty());
    if (!c.refusal.isEmpty()) {
      EXPECT_EQ(ui.LogLines(), QStringList{c.refusal});
      EXPECT_EQ(ui.logPieces.last().color, ErrorColor);
      EXPECT_EQ(ReadAll(Archive()), before);
      EXPECT_EQ(SavedVersion(), -1);
      // A refused picture stays in the folder; a successful installation removes the files.
      EXPECT_TRUE(QFileInfo::exists(PathOf(QStringLiteral("iconlist_guild.png"))));
      continue;
    }
    EXPECT_EQ(ui.LogLines(), QStringList{"Значки обновлены до версии 8"});
    const QMap<QString, QByteArray> members = Members();
    EXPECT_EQ(members.value(kArchiveDds), DdsOf(c.png));
    // The index is stored byte for byte as it came, mark included: its encoding matters for the
    // check but is not converted.
    EXPECT_EQ(members.value(kArchiveIndex), c.index);
    EXPECT_EQ(SavedVersion(), 8);
    EXPECT_TRUE(LeftInLauncherFolder().isEmpty()) << LeftInLauncherFolder().join(' ').toStdString();
  }
  // Ties the 16 x 16 case to the limit: its DDS has 128 + 1024 bytes.
  EXPECT_EQ(DdsOf(Png(16, 16)).size(), 1152);
}

// An atlas or an index beyond what the launcher takes is refused: a file
// larger than its kind may be is cut off as it arrives, a picture of too
// many pixels before it is decoded; the update run goes on, and
// launcher.log says why.
TEST_F(GuildIconsTest, AnAtlasOrIndexBeyondItsBoundIsRefused) {
  const QString kIconsNotUpdated = QStringLiteral("Значки кланов не обновлены, обновление клиента продолжается.");
  QByteArray vastAtlas = atlas;
  qToBigEndian<quint32>(5000, vastAtlas.data() + 16);
  qToBigEndian<quint32>(5000, vastAtlas.data() + 20);
  const QByteArray longIndex = kIndex + QByteArray(4 * 1024 * 1024 - kIndex.size() + 1, 'x');
  const struct {
    const char* what;
    QByteArray png;
    QByteArray index;
    QString refusal;
    QString reason;
  } cases[] = {
      {"an atlas file beyond 32 MiB", atlas + QByteArray(qsizetype(MaxPngFileBytes) - atlas.size() + 1, '\0'), kIndex,
       kIconsNotUpdated, "answer longer than 33554432 bytes"},
      {"an atlas claiming 5000 x 5000 pixels", vastAtlas, kIndex, "Ошибка размера iconlist_guild.png",
       "is a picture of 5000 x 5000 pixels, more than the 16777216 an atlas may have"},
      {"an index beyond 4 MiB", atlas, longIndex, kIconsNotUpdated, "answer longer than 4194304 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(PathOf(QStringLiteral("launcher.log")));
    ui.logPieces.clear();
    service.Serve(TGuildIconService::Atlas, c.png);
    service.Serve(TGuildIconService::Index, c.index);
    EXPECT_TRUE(GuildIconCheck(context));
    EXPECT_EQ(LastLine(), c.refusal);
    ExpectNothingInstalled();
    const QByteArray log = ReadFile(QStringLiteral("launcher.log"));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(log.constData()), log.size() / 2);
    EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
  }
}

TEST_F(GuildIconsTest, AMissingSurfacesPckIsCreated) {
  ASSERT_TRUE(QFile::remove(Archive()));
  EXPECT_TRUE(GuildIconRefresh(context, 8));
  const QStringList lines = ui.LogLines();
  ASSERT_GE(lines.size(), 3);
  // The lines about fetching come first, so just the last three are compared.
  EXPECT_EQ(lines.mid(lines.size() - 3),
            (QStringList{"surfaces.pck не найден!", "Создание surfaces.pck...готово", "Значки обновлены до версии 8"}));
  const QMap<QString, QByteArray> members = Members();
  // The new archive holds the two icon files alone. QMap sorts its keys, which puts .dds before
  // .txt.
  EXPECT_EQ(members.keys(), (QList<QString>{kArchiveDds, kArchiveIndex}));
  EXPECT_EQ(members.value(kArchiveIndex), kIndex);
  EXPECT_EQ(session.options.GuildIconVer, 8);
}

TEST_F(GuildIconsTest, ASurfacesPckThatCannotBeCreatedEndsWithTheFetchedFilesDeleted) {
  // A file where the client folder should be.
  ASSERT_TRUE(QDir(PathOf(QStringLiteral("element"))).removeRecursively());
  // A file of that name prevents the folder from being created, and with it the archive.
  WriteFile(QStringLiteral("element"), "not a folder");
  // True although nothing was installed: the lost archive does not end the update run. The log and
  // the unchanged version tell the difference.
  EXPECT_TRUE(GuildIconRefresh(context, 8));
  const QStringList lines = ui.LogLines();
  ASSERT_GE(lines.size(), 2);
  EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"surfaces.pck не найден!", "Создание surfaces.pck...ошибка"}));
  EXPECT_EQ(ui.logPieces.last().color, ErrorColor);
  // Unlike files refused by a check, the fetched files are removed here.
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("iconlist_guild.png"))));
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("iconlist_guild.txt"))));
  EXPECT_EQ(session.options.GuildIconVer, 7);
  EXPECT_EQ(SavedVersion(), -1);
}

TEST_F(GuildIconsTest, InstalledIconsAreReplaced) {
  TArchiveBuilder builder;
  builder.AddMember("surfaces\\other.dds", "another picture");
  // Stored in another case than the refresh uses. It must be found all the same and replaced under
  // its stored spelling, without a second entry beside it.
  builder.AddMember("Surfaces\\IconSet\\IconList_Guild.dds", "the old atlas");
  builder.AddMember("surfaces\\iconset\\iconlist_guild.txt", "the old index .dds");
  builder.WriteTo(Archive());
  const qint64 oldSize = QFileInfo(Archive()).size();
  EXPECT_TRUE(GuildIconRefresh(context, 8));
  const QMap<QString, QByteArray> members = Members();
  EXPECT_EQ(members.size(), 3);
  EXPECT_EQ(members.value("Surfaces\\IconSet\\IconList_Guild.dds"), DdsOf(atlas));
  EXPECT_EQ(members.value(kArchiveIndex), kIndex);
  // The new atlas holds thousands of random bytes in place of the 13 old ones, so the archive has
  // to be larger.
  EXPECT_GT(QFileInfo(Archive()).size(), oldSize);
  EXPECT_EQ(SavedVersion(), 8);
}

// The guild icon button installs the service's files under the version
// already recorded, whatever version the service announces.
TEST_F(GuildIconsTest, TheButtonRefreshesUnderTheRecordedVersion) {
  const struct {
    const char* name;
    bool confirmed;
    QByteArray png;
    bool installed;
    // Expected requests for the atlas. Declining the question must fetch nothing, while a refused
    // picture has been fetched once.
    int fetches;
  } cases[] = {
      {"confirmed", true, Png(64, 32), true, 1},
      {"cancelled", false, Png(64, 32), false, 0},
      {"confirmed, the picture refused", true, Png(10, 10), false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGuildIconService local;
    local.Serve(TGuildIconService::Atlas, c.png);
    local.Serve(TGuildIconService::Index, kIndex);
    // A newer version on offer, to show that the button neither asks for it nor records it.
    local.Serve(TGuildIconService::Version, "9");
    session.options.GuildIconService = local.Url();
    ui.logPieces.clear();
    ui.statusTexts.clear();
    // The button has to clear this flag before it starts; otherwise the fetch would end as it does
    // after a real stop.
    control.cancelled = true;  // left from an earlier stop
    ui.ScriptAnswer(c.confirmed);
    EXPECT_EQ(ReinstallGuildIcons(context), c.installed);
    // Must hold before the first question is read below.
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_EQ(ui.questions[0].text, QStringLiteral("Обновить значки кланов?"));
    ui.questions.clear();
    EXPECT_EQ(local.Requests(TGuildIconService::Atlas), c.fetches);
    EXPECT_EQ(local.Requests(TGuildIconService::Version), 0);
    // The commands have to be enabled again after all three outcomes, including a refusal.
    EXPECT_TRUE(ui.commandsEnabled);
    EXPECT_EQ(session.options.GuildIconVer, 7);
    if (!c.confirmed) {
      EXPECT_TRUE(ui.logPieces.isEmpty());
      continue;
    }
    // Once the work has begun, the status text must return to the client version at the end,
    // whether or not the icons were installed.
    EXPECT_EQ(ui.statusTexts.value(ui.statusTexts.size() - 1), VersionLabelText(session.clientVersion));
    if (c.installed) {
      EXPECT_EQ(LastLine(), QStringLiteral("Значки обновлены до версии 7"));
      // The recorded version is written again under its old number, so the service's 9 still
      // counts as new for the next update run.
      EXPECT_EQ(SavedVersion(), 7);
      EXPECT_EQ(Members().value(kArchiveDds), DdsOf(c.png));
    }
  }
}

// launcher.ini cannot take the version: the icons are in the archive, but
// neither the file nor memory claims the new version, and the window's
// commands come back.
TEST_F(GuildIconsTest, AVersionThatCannotBeSavedIsNotTaken) {
  // A folder of this name stands where the file should be, so settings cannot be written there.
  ASSERT_TRUE(QDir(PathOf(QString())).mkdir(QStringLiteral("launcher.ini")));
  ui.ScriptAnswer(true);
  // The button lets the exception pass to its caller, but must first restore the commands and the
  // status text checked next.
  EXPECT_ANY_THROW(ReinstallGuildIcons(context));
  EXPECT_TRUE(ui.commandsEnabled);
  EXPECT_EQ(ui.statusTexts.value(ui.statusTexts.size() - 1), VersionLabelText(session.clientVersion));
  EXPECT_EQ(session.options.GuildIconVer, 7);

  // Inside the update run the failure is said and the run goes on.
  ui.logPieces.clear();
  // Here the same failure is caught and the result is true. Version 8 was fetched, yet memory must
  // keep 7, so that a later run tries again.
  EXPECT_TRUE(GuildIconCheck(context));
  EXPECT_EQ(LastLine(), kIconsSkipped);
  EXPECT_EQ(session.options.GuildIconVer, 7);
}

}  // namespace
