// The update run against a signed update server: with UpdateKey in
// launcher.ini the launcher takes version.ini, the step lists, md5files.list
// and launcher.exe only when a trusted key signed them and they are the files
// of the release the descriptor names, and every refusal leaves the client
// and launcher.ini as they were.
#include "common/test_release.h"
#include "common/test_signing_key.h"
#include "operations/check_whole_client.h"
#include "operations/update_run_fixture.h"
#include "settings/settings_loader.h"
#include "update/self_update.h"
#include "update/version_check.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

// Taken once at program start, so every signature made with the default time carries the same
// value and the time kept in launcher.ini can be compared exactly.
const qint64 kSignedAt = QDateTime::currentSecsSinceEpoch() - 60;

class SignedUpdateTest : public UpdateRunTest {
 protected:
  // The base set-up comes first: Trust needs the addresses of the loopback services, and
  // SignServer needs files to sign.
  void SetUp() override {
    UpdateRunTest::SetUp();
    Trust({key.PublicKeyLine()});
    SignServer(key);
  }

  // launcher.ini as the player's launcher has it, trusting `keys`, read as
  // the launcher reads it at start.
  void Trust(const QStringList& keys, qint64 versionSignedAt = 0) {
    // Writes the whole file anew, so anything an earlier run stored there is gone. Several keys
    // are joined with a space in the one UpdateKey value.
    QByteArray ini = "[Options]\r\nVersion=10\r\nGuildIconVer=4\r\nGuildIconService=" + icons.Url().toLatin1() +
                     "\r\nUpdateKey=" + keys.join(QLatin1Char(' ')).toLatin1() + "\r\n";
    // Zero leaves the entry out, as for a launcher that has not yet kept a descriptor's time. It
    // has to be added before the [UpdateServers] header, or it would land in that section instead
    // of [Options].
    if (versionSignedAt > 0) ini += "VersionSignedAt=" + QByteArray::number(versionSignedAt) + "\r\n";
    ini += "[UpdateServers]\r\nServerCount=1\r\nUpdateServerHost_1=" + server.Url().toLatin1() +
           "\r\nUpdateServerName_1=loopback\r\n";
    WriteAll(session.SettingsFilePath(), ini);
    ASSERT_TRUE(LoadSettings(session));
  }

  // Signs what the launcher checks, as mirvane-publish --sign does: each
  // file, then the release and the descriptor that names it.
  void SignServer(const TTestSigningKey& by, qint64 signedAt = kSignedAt) {
    for (const char* name : {"update11.list", "update12.list", "update13.list", "md5files.list"})
      SignServed(by, QString::fromLatin1(name), signedAt);
    if (QFileInfo::exists(server.FilePath(QStringLiteral("launcher.exe"))))
      SignServed(by, QStringLiteral("launcher.exe"), signedAt);
    SignRelease(by, server.FilePath(QString()), signedAt);
  }

  void SignServed(const TTestSigningKey& by, const QString& name, qint64 signedAt = kSignedAt) {
    by.SignFile(server.FilePath(name), signedAt);
  }

  QByteArray Settings() { return ReadAll(session.SettingsFilePath()); }

  // The client as installed, the server as published and signed by `key`,
  // nothing recorded: where each case of a table starts.
  void Reset() {
    // Signing is the last step because it must cover the files PublishSteps has just put out. The
    // time stored by Trust equals that of the new signatures, and an equal time is still accepted;
    // only an older descriptor is refused.
    ClearRecords();
    ui.ClearScript();
    MakeInstalledClient();
    PublishSteps();
    // This launcher has taken the server's version.ini before.
    Trust({key.PublicKeyLine()}, kSignedAt);
    SignServer(key);
  }

  // The update after `change` to the server as Reset() leaves it fails,
  // tells `refused` as refused, and changes nothing.
  // `cutAtItsSize`: the file is larger than the release says, and is cut
  // off as it arrives rather than refused once it is whole.
  void ExpectRunRefused(const std::function<void()>& change, const QString& refused, bool cutAtItsSize = false) {
    Reset();
    change();
    const QByteArray settings = Settings();
    ui.ScriptAnswer(true);

    EXPECT_FALSE(Run());

    if (cutAtItsSize) {
      const qsizetype line = LineStarting(QStringLiteral("Ошибка загрузки файла ") + refused);
      ASSERT_GE(line, 0) << Log();
      EXPECT_TRUE(ui.LogLines().value(line + 1).contains(QStringLiteral("прислал больше данных, чем ожидалось")))
          << Log();
    } else {
      ExpectRefused(refused);
    }
    ExpectClientAsInstalled();
    EXPECT_EQ(Settings(), settings);
    EXPECT_TRUE(ListsLeftInLauncherDir().isEmpty()) << ListsLeftInLauncherDir().join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("release.manifest"))));
  }

  // The log has the refusal of `name` with what to do, and the retry
  // question named it.
  void ExpectRefused(const QString& name) {
    const QString refused = QStringLiteral("Файл %1 отклонён: ").arg(name);
    const qsizetype line = LineStarting(refused);
    ASSERT_GE(line, 0) << Log();
    EXPECT_EQ(ui.LogLines().value(line + 1), QStringLiteral("Сообщите об этом администратору сервера обновлений."))
        << Log();
    const bool asked = std::any_of(ui.questions.cbegin(), ui.questions.cend(), [&](const TAskedQuestion& question) {
      return question.kind == TQuestionKind::Retry && question.text.contains(refused);
    });
    EXPECT_TRUE(asked) << QuestionTexts().join('|').toStdString();
    // launcher.log keeps the refusal with the address it came from, on a line
    // of its own.
    const QString logged = LogFileText();
    const qsizetype at = logged.lastIndexOf(refused);
    ASSERT_GE(at, 0) << logged.toStdString();
    const QString address = logged.mid(at).section(QStringLiteral("\r\n"), 1, 1);
    EXPECT_TRUE(address.startsWith(QStringLiteral("Url: ") + server.Url())) << logged.toStdString();
    EXPECT_TRUE(address.contains(name)) << logged.toStdString();
  }

  // The one key SetUp trusts, and the default signer of everything published.
  const TTestSigningKey key;
  // Never put in UpdateKey, so what it signs has the signature of an unknown key.
  const TTestSigningKey stranger;
};

TEST_F(SignedUpdateTest, ASignedServerIsTakenAndItsDescriptorsTimeKept) {
  ui.ScriptAnswer(true);

  EXPECT_TRUE(Run()) << Log();

  ExpectClientAtLatest();
  for (const char* signature : {"/version.ini.minisig", "/update11.list.minisig", "/update13.list.minisig"})
    EXPECT_TRUE(Requests().contains(QString::fromLatin1(signature))) << signature;
  // The signature comes with the same query as its file, from the same server.
  EXPECT_LT(Requests().indexOf("/version.ini"), Requests().indexOf("/version.ini.minisig"));
  // SetUp wrote no VersionSignedAt, so a value found here was stored by this run. The file and the
  // session must both have it.
  EXPECT_EQ(
      TIniFile(session.SettingsFilePath()).ReadString(QStringLiteral("Options"), QStringLiteral("VersionSignedAt"), {}),
      QString::number(kSignedAt));
  EXPECT_EQ(session.options.VersionSignedAt, kSignedAt);
}

TEST_F(SignedUpdateTest, AnyKeyOfUpdateKeyMaySign) {
  const TTestSigningKey next;
  Trust({key.PublicKeyLine(), next.PublicKeyLine()});
  // The operator has moved to the next key for what was published since.
  SignServed(next, QStringLiteral("version.ini"));
  // Lists 11 and 12 keep their signatures by `key`, so this single run has to accept both keys.
  SignServed(next, QStringLiteral("update13.list"));
  ui.ScriptAnswer(true);

  EXPECT_TRUE(Run()) << Log();

  ExpectClientAtLatest();
}

TEST_F(SignedUpdateTest, WhatNoTrustedKeySignedAsItIsRefusedAndNothingChanges) {
  const struct {
    const char* what;
    const char* refused;  // the file named as refused
    std::function<void()> change;
  } cases[] = {
      {"a tampered list", "update12.list",
       [this] {
         server.PutList({ListLine("configs\\b.txt", "b, as someone else has it")}, QStringLiteral("update12.list"));
       }},
      {"a tampered descriptor", "version.ini", [this] { PublishVersion(14); }},
      {"another file's signature", "update12.list",
       [this] {
         QFile::remove(server.FilePath(QStringLiteral("update12.list.minisig")));
         QFile::copy(server.FilePath(QStringLiteral("update11.list.minisig")),
                     server.FilePath(QStringLiteral("update12.list.minisig")));
       }},
      {"a signature by another key", "update13.list",
       [this] { SignServed(stranger, QStringLiteral("update13.list")); }},
      {"a missing signature", "update11.list",
       [this] { QFile::remove(server.FilePath(QStringLiteral("update11.list.minisig"))); }},
      {"a damaged signature", "version.ini",
       [this] { server.PutRaw(QStringLiteral("version.ini.minisig"), "untrusted comment: x\n"); }},
      {"a signature longer than any signature file", "update12.list",
       [this] {
         const QString signature = server.FilePath(QStringLiteral("update12.list.minisig"));
         WriteAll(signature, ReadAll(signature) + QByteArray(20000, '\n'));
       }},
      {"an older descriptor handed out again", "version.ini",
       [this] { Trust({key.PublicKeyLine()}, kSignedAt + 3600); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRunRefused(c.change, QString::fromLatin1(c.refused));
  }
}

TEST_F(SignedUpdateTest, ASignedFileOfAnotherReleaseIsRefusedAndNothingChanges) {
  const struct {
    const char* what;
    const char* refused;
    std::function<void()> change;
    bool cutAtItsSize = false;
  } cases[] = {
      {"another server's list, signed by the same key", "update12.list",
       [this] {
         server.PutList({ListLine("configs\\b.txt", "b, as the other server has it")}, QStringLiteral("update12.list"));
         SignServed(key, QStringLiteral("update12.list"));
       }},
      {"an earlier release's list of the same step", "update13.list",
       [this] {
         server.PutList({ListLine("configs\\a.txt", kA11)}, QStringLiteral("update13.list"));
         SignServed(key, QStringLiteral("update13.list"), kSignedAt - 86400);
       },
       true},
      {"a descriptor signed without its release", "version.ini",
       [this] {
         PublishVersion(kLatestVersion);
         SignServed(key, QStringLiteral("version.ini"));
       }},
      {"a manifest other than the one the descriptor names", "release.manifest",
       [this] {
         const QString manifest = server.FilePath(QStringLiteral("release.manifest"));
         WriteAll(manifest, ReadAll(manifest).replace("version 13\n", "version 12\n"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRunRefused(c.change, QString::fromLatin1(c.refused), c.cutAtItsSize);
  }
}

TEST_F(SignedUpdateTest, WithoutTheManifestADescriptorIsNotTaken) {
  QFile::remove(server.FilePath(QStringLiteral("release.manifest")));
  const QByteArray settings = Settings();
  ui.ScriptAnswer(true);

  EXPECT_FALSE(Run());

  EXPECT_GE(LineStarting(QStringLiteral("Ошибка соединения с сервером обновлений.")), 0) << Log();
  ExpectClientAsInstalled();
  EXPECT_EQ(Settings(), settings);
  EXPECT_EQ(ListRequests(), QStringList());
}

TEST_F(SignedUpdateTest, AReleasePastItsExpiryIsToldAndNothingIsInstalled) {
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  const struct {
    const char* what;
    qint64 expiresAt;
    bool taken;
  } cases[] = {{"expired", now - 30, false}, {"not yet expired", now + 3600, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    SignRelease(key, server.FilePath(QString()), kSignedAt, c.expiresAt);
    const QByteArray settings = Settings();
    ui.ScriptAnswer(true);

    EXPECT_EQ(Run(), c.taken) << Log();

    const qsizetype told = LineStarting(QStringLiteral("Данные сервера обновлений устарели (срок их действия истёк "));
    if (c.taken) {
      EXPECT_LT(told, 0) << Log();
      ExpectClientAtLatest();
      continue;
    }
    ASSERT_GE(told, 0) << Log();
    EXPECT_TRUE(ui.LogLines()[told].endsWith(QStringLiteral("сообщите администратору сервера."))) << Log();
    EXPECT_TRUE(std::any_of(ui.questions.cbegin(), ui.questions.cend(), [](const TAskedQuestion& question) {
      return question.kind == TQuestionKind::Retry && question.text.contains(QStringLiteral("устарели"));
    })) << QuestionTexts().join('|').toStdString();
    ExpectClientAsInstalled();
    EXPECT_EQ(Settings(), settings);
    EXPECT_EQ(ListRequests(), QStringList());
  }
}

TEST_F(SignedUpdateTest, AFullCheckTakesOnlyTheReleasesOwnCompleteList) {
  const struct {
    const char* what;
    std::function<void()> change;
    bool taken;
  } cases[] = {
      {"the release's list", [] {}, true},
      // Validly signed once: taken, it would roll configs\a.txt back to step 11.
      {"an earlier release's list",
       [this] {
         server.PutList({ListLine("configs\\kept.txt", kKept), ListLine("configs\\a.txt", kA11)});
         SignServed(key, QStringLiteral("md5files.list"), kSignedAt - 86400);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    c.change();
    ui.ScriptAnswer(true);
    ASSERT_TRUE(CheckServerVersion(context)) << Log();
    ASSERT_TRUE(session.release);

    EXPECT_EQ(CheckWholeClient(context), c.taken) << Log();

    const QMap<QString, QByteArray> latest{
        {"configs\\kept.txt", kKept}, {"configs\\a.txt", kA13}, {"configs\\b.txt", kB12}};
    if (c.taken) {
      EXPECT_EQ(Members(ElementFile("configs.pck")), latest);
      continue;
    }
    ExpectRefused(QStringLiteral("md5files.list"));
    EXPECT_EQ(Members(ElementFile("configs.pck")).value("configs\\a.txt"), kA10);
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("md5files.list"))));
  }
}

TEST_F(SignedUpdateTest, AFullCheckTakesOnlyASignedCompleteList) {
  // Without a name, PutList replaces the complete list, which SetUp has already signed, so that
  // signature no longer fits.
  server.PutList({ListLine("configs\\kept.txt", "kept, as someone else has it")});
  // Set by hand, as the full check is called directly and no run has read version.ini.
  session.serverVersion = kLatestVersion;
  const QByteArray settings = Settings();
  ui.ScriptAnswer(true);

  EXPECT_FALSE(CheckWholeClient(context));

  ExpectRefused(QStringLiteral("md5files.list"));
  ExpectClientAsInstalled();
  EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("md5files.list"))));
  EXPECT_EQ(Settings(), settings);
}

TEST_F(SignedUpdateTest, ALauncherThatIsNotSignedIsReportedAndTheClientUpdateGoesOn) {
  const TLauncherSwap swap{InstalledLauncherPath(session), TLauncherSwapMode::ReplaceOnly};
  const QString launcher = InstalledLauncherPath(session);
  const QByteArray installed = "the launcher installed before";
  const QByteArray published = StandInLauncher(MinimumLauncherSize);
  const struct {
    const char* what;
    std::function<void()> change;
    bool replaced;
  } cases[] = {
      {"signed", [] {}, true},
      {"unsigned", [this] { QFile::remove(server.FilePath(QStringLiteral("launcher.exe.minisig"))); }, false},
      {"tampered",
       [this] {
         QByteArray changed = StandInLauncher(MinimumLauncherSize);
         changed[20] = 'X';
         server.PutRaw(QStringLiteral("launcher.exe"), changed);
       },
       false},
      // An older launcher, validly signed when it was published, handed out as
      // the one version 7 announces.
      {"signed, but of an earlier release",
       [this] {
         QByteArray older = StandInLauncher(MinimumLauncherSize);
         older[20] = 'O';
         server.PutRaw(QStringLiteral("launcher.exe"), older);
         SignServed(key, QStringLiteral("launcher.exe"), kSignedAt - 86400);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(OldLauncherPath(launcher));
    WriteAll(launcher, installed);
    server.PutRaw(QStringLiteral("launcher.exe"), published);
    Reset();
    PublishVersion(kLatestVersion, 7);
    SignRelease(key, server.FilePath(QString()), kSignedAt);
    c.change();
    ui.ScriptAnswer(true);

    EXPECT_TRUE(Run(swap)) << Log();

    EXPECT_EQ(ReadPath(launcher), c.replaced ? published : installed);
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("launcher.exe.new"))));
    EXPECT_EQ(TIniFile(session.SettingsFilePath())
                  .ReadInteger(QStringLiteral("Options"), QStringLiteral("InstalledLauncherVer"), 0),
              c.replaced ? 7 : 0);
    if (!c.replaced) {
      EXPECT_GE(LineStarting(QStringLiteral("Файл launcher.exe отклонён: ")), 0) << Log();
      EXPECT_FALSE(QFileInfo::exists(OldLauncherPath(launcher)));
    }
    // The refused launcher asks nothing: the update question is the only one.
    EXPECT_EQ(QuestionTexts(), QStringList{kUpdateQuestion});
    EXPECT_EQ(ListRequests(), AllLists());
    ExpectClientAtLatest();
  }
}

// A launcher without UpdateKey takes a signed server as any other: the
// descriptor's ReleaseManifest is passed over, and nothing signed is asked for.
TEST_F(UpdateRunTest, WithoutUpdateKeyASignedServerIsTakenAsAnyOther) {
  const TTestSigningKey key;
  SignRelease(key, server.FilePath(QString()), QDateTime::currentSecsSinceEpoch());
  ui.ScriptAnswer(true);

  EXPECT_TRUE(Run()) << Log();

  ExpectClientAtLatest();
  EXPECT_FALSE(Requests().contains(QStringLiteral("/release.manifest"))) << Requests().join('|').toStdString();
  EXPECT_TRUE(Requests().filter(QStringLiteral(".minisig")).isEmpty()) << Requests().join('|').toStdString();
}

TEST_F(UpdateRunTest, WithoutUpdateKeyNothingIsCheckedAndTheLogSaysSoOnce) {
  ui.ScriptAnswer(true);

  EXPECT_TRUE(Run());

  ExpectClientAtLatest();
  EXPECT_TRUE(Requests().filter(QStringLiteral(".minisig")).isEmpty()) << Requests().join('|').toStdString();
  EXPECT_EQ(
      LogFileText().count(QStringLiteral("Обновления не проверяются по подписи: в launcher.ini не задан UpdateKey.")),
      1);
}

}  // namespace

namespace {

// With a signed release, a client file is fetched no further than the packed
// size the release gives it: a server that sends more is cut off there,
// nothing of it is installed, and the version stays.
TEST_F(SignedUpdateTest, AClientFileLongerThanTheReleaseGivesItIsCutOff) {
  server.PutAsServed(QStringLiteral("configs\\a.txt"), fixture::Zlib(kA13 + QByteArray(200000, 'x'), 0));
  ui.ScriptAnswer(true);
  ui.ScriptAnswer(false);  // no repeated attempt

  EXPECT_FALSE(Run());

  const qsizetype line = LineStarting(QStringLiteral("Ошибка загрузки файла a.txt"));
  ASSERT_GE(line, 0) << Log();
  EXPECT_TRUE(ui.LogLines().value(line + 1).contains(QStringLiteral("прислал больше данных, чем ожидалось"))) << Log();
  EXPECT_EQ(Members(ElementFile("configs.pck")).value("configs\\a.txt"), kA10);
  EXPECT_EQ(StoredVersion(), kInstalledVersion);
}

}  // namespace
