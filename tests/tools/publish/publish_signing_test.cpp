// mirvane-publish --sign with keys made by the minisign program: what it
// signs passes `minisign -V`, a later run signs what it rewrites and keeps
// the rest, the release manifest names exactly what the server publishes,
// and a run that cannot sign writes nothing. A signed server is published
// unsigned only when the operator says so.
#include "catalog/server_path.h"
#include "common/archive_fixture.h"
#include "common/minisign_program.h"
#include "common/tool_run.h"
#include "descriptor/version_descriptor.h"
#include "signing/release_manifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// Publishes a small client folder to a server folder with the publish program and has the separate
// minisign program verify the signatures. Each test makes its key pair in the temporary folder,
// runs Publish with or without SignWith, then looks at the server files. Several tests run it
// twice on the same server folder, because what the second run signs depends on what the first one
// left. The password reaches the tool through an environment variable of the test process.
const QByteArray kPassword = "operator's password";

class PublishSigning : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  const QString keys = dir.filePath(QStringLiteral("keys"));
  const QString client = dir.filePath(QStringLiteral("client"));
  const QString server = dir.filePath(QStringLiteral("server"));

  void SetUp() override {
    // A missing minisign fails the test instead of skipping it, and the fatal check stops SetUp
    // before it creates anything.
    ASSERT_TRUE(MinisignInstalled()) << "the minisign program is missing (Debian package minisign)";
    QDir().mkpath(keys);
    QDir().mkpath(client + QStringLiteral("/element"));
    TArchiveBuilder builder;
    builder.AddMember("configs\\a.txt", "a");
    builder.WriteTo(client + QStringLiteral("/element/configs.pck"));
    WriteAll(client + QStringLiteral("/element/readme.txt"), "readme");
    WriteAll(dir.filePath(QStringLiteral("launcher.exe")), QByteArray(1000000, 'L'));
  }

  // The variable belongs to the whole test process and is inherited by the programs it starts, so
  // a password left set would reach the tests that follow.
  void TearDown() override { qunsetenv("MIRVANE_SIGN_PASSWORD"); }

  TToolRun Publish(const QStringList& options = {}) {
    return RunProgram(QStringLiteral(PUBLISH_PATH), QStringList{server, client} + options);
  }
  QStringList SignWith() const { return {QStringLiteral("--sign"), keys + QStringLiteral("/key.sec")}; }

  // `minisign -V` of the server file `name` with the key pair's public key;
  // what it printed goes to `printed`.
  int Verify(const QString& name, QByteArray* printed = nullptr) const {
    // minisign looks for the signature in name + ".minisig". With -H it accepts only signatures
    // made over a hash of the file, so one of the older kind fails.
    return RunMinisign(server, {"-V", "-H", "-p", keys + QStringLiteral("/key.pub"), "-m", name}, {}, printed);
  }

  // Gives the raw signature file for comparison between runs; for a file without a signature the
  // tests expect it to be empty.
  QByteArray Signature(const QString& name) const { return ReadAll(server + QLatin1Char('/') + name + ".minisig"); }

  QStringList ServerFiles() const {
    QStringList files;
    // A server folder that does not exist yields no files, so an empty list also covers a run that
    // never created it.
    QDirIterator walk(server, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext()) files << walk.next();
    return files;
  }

  // Every server file with its content.
  QMap<QString, QByteArray> ServerContent() const {
    QMap<QString, QByteArray> content;
    for (const QString& file : ServerFiles()) content.insert(file, ReadAll(file));
    return content;
  }

  QByteArray ServerFile(const QString& name) const { return ReadAll(server + QLatin1Char('/') + name); }

  signing::TReleaseManifest Manifest() const {
    return signing::ReadReleaseManifest(ServerFile(QStringLiteral("release.manifest")));
  }

  // The manifest's entry of `name` is the server file's size and SHA-256.
  void ExpectEntryOf(const signing::TReleaseManifest& manifest, const QString& name) const {
    const QByteArray content = ServerFile(name);
    const std::optional<signing::TManifestEntry> entry = manifest.Published(name);
    ASSERT_TRUE(entry) << name.toStdString();
    EXPECT_EQ(entry->size, content.size()) << name.toStdString();
    EXPECT_EQ(entry->sha256, QCryptographicHash::hash(content, QCryptographicHash::Sha256)) << name.toStdString();
  }
};

// The server path the engine asks for a client file by.
QString ServerPathOf(const QString& listPath) { return QStringLiteral("element\\") + EncodeServerPath(listPath.toLower()); }

TEST_F(PublishSigning, TheReleaseManifestNamesEveryStepAndFileOfTheServerAndVersionIniNamesIt) {
  ASSERT_EQ(MakeMinisignKeys(keys), 0);
  const QStringList launcher{"--launcher", dir.filePath("launcher.exe"), "--launcher-version", "7"};
  ASSERT_EQ(Publish(SignWith() + launcher).exitCode, 0);
  WriteAll(client + QStringLiteral("/element/readme.txt"), "readme, changed");

  const TToolRun run = Publish(SignWith() + QStringList{"--expires", "30"});

  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("the release expires in 30 days"))) << run.out.toStdString();
  const signing::TReleaseManifest manifest = Manifest();
  EXPECT_EQ(manifest.version, 2);
  ASSERT_TRUE(manifest.expiresAt);
  EXPECT_EQ(*manifest.expiresAt - manifest.signedAt, 30 * 24 * 3600);
  // The step published before stays in the release beside the new one.
  for (const QString name : {"update1.list", "update2.list", "md5files.list", "launcher.exe"}) ExpectEntryOf(manifest, name);
  EXPECT_EQ(manifest.Published(QStringLiteral("launcher.exe"))->launcherVersion, 7);
  EXPECT_FALSE(manifest.Published(QStringLiteral("update3.list")));
  for (const QString path : {"configs\\a.txt", "readme.txt"}) {
    QString served = EncodeServerPath(path.toLower());
    const QByteArray packed = ServerFile(QStringLiteral("element/") + served.replace(QLatin1Char('\\'), QLatin1Char('/')));
    ASSERT_FALSE(packed.isEmpty()) << path.toStdString();
    EXPECT_EQ(manifest.PackedSize(ServerPathOf(path)), packed.size()) << path.toStdString();
  }
  EXPECT_EQ(manifest.PackedFiles().size(), 2u);
  const std::optional<TManifestReference> named =
      ReadManifestReference(TDescriptorText::FromBytes(ServerFile(QStringLiteral("version.ini"))));
  ASSERT_TRUE(named);
  EXPECT_EQ(named->size, ServerFile(QStringLiteral("release.manifest")).size());
  EXPECT_EQ(named->sha256, QCryptographicHash::hash(ServerFile(QStringLiteral("release.manifest")),
                                                    QCryptographicHash::Sha256));
  EXPECT_EQ(Verify(QStringLiteral("version.ini")), 0);
}

TEST_F(PublishSigning, AnUnchangedServerKeepsItsReleaseUnlessAnExpiryIsAskedFor) {
  ASSERT_EQ(MakeMinisignKeys(keys), 0);
  ASSERT_EQ(Publish(SignWith()).exitCode, 0);
  const QMap<QString, QByteArray> published = ServerContent();

  const TToolRun unchanged = Publish(SignWith());

  ASSERT_EQ(unchanged.exitCode, 0) << unchanged.err.toStdString();
  EXPECT_TRUE(unchanged.out.contains(QStringLiteral("Nothing changed"))) << unchanged.out.toStdString();
  EXPECT_EQ(ServerContent(), published);

  const TToolRun renewed = Publish(SignWith() + QStringList{"--expires", "7"});

  ASSERT_EQ(renewed.exitCode, 0) << renewed.err.toStdString();
  EXPECT_TRUE(Manifest().expiresAt);
  EXPECT_EQ(Manifest().version, 1);
  EXPECT_EQ(Verify(QStringLiteral("version.ini")), 0);
}

TEST_F(PublishSigning, ASignedServerIsPublishedUnsignedOnlyWhenTheOperatorSaysSo) {
  ASSERT_EQ(MakeMinisignKeys(keys), 0);
  ASSERT_EQ(Publish(SignWith()).exitCode, 0);
  WriteAll(client + QStringLiteral("/element/readme.txt"), "readme, changed");
  const QMap<QString, QByteArray> published = ServerContent();

  const TToolRun refused = Publish();

  EXPECT_EQ(refused.exitCode, 1);
  for (const QString told : {"is a signed server", "--sign SECRETKEY", "--unsigned", "version.ini.minisig"})
    EXPECT_TRUE(refused.err.contains(told)) << refused.err.toStdString();
  EXPECT_EQ(ServerContent(), published);

  const TToolRun run = Publish({QStringLiteral("--unsigned")});

  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Published unsigned: removed "))) << run.out.toStdString();
  EXPECT_TRUE(ServerFiles().filter(QStringLiteral(".minisig")).isEmpty()) << ServerFiles().join('|').toStdString();
  EXPECT_FALSE(QFileInfo::exists(server + QStringLiteral("/release.manifest")));
  EXPECT_FALSE(ServerFile(QStringLiteral("version.ini")).contains("ReleaseManifest"));
  EXPECT_TRUE(QFileInfo::exists(server + QStringLiteral("/update2.list")));
  // Unsigned from now on, the server is published as any unsigned one.
  WriteAll(client + QStringLiteral("/element/readme.txt"), "readme, changed again");
  EXPECT_EQ(Publish().exitCode, 0);
}

TEST_F(PublishSigning, SigningOptionsThatContradictEachOtherAreWrongUsage) {
  const QStringList wrong[] = {
      {QStringLiteral("--unsigned"), QStringLiteral("--sign"), QStringLiteral("key.sec")},
      {QStringLiteral("--expires"), QStringLiteral("30")},
      {QStringLiteral("--sign"), QStringLiteral("key.sec"), QStringLiteral("--expires"), QStringLiteral("0")},
      {QStringLiteral("--sign"), QStringLiteral("key.sec"), QStringLiteral("--expires"), QStringLiteral("3651")},
  };
  for (const QStringList& options : wrong) {
    SCOPED_TRACE(options.join(' ').toStdString());
    const TToolRun run = Publish(options);
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString();
    EXPECT_TRUE(ServerFiles().isEmpty());
  }
}

TEST_F(PublishSigning, EveryFileLaunchersCheckPassesMinisignNamedInItsComment) {
  ASSERT_EQ(MakeMinisignKeys(keys), 0);

  const TToolRun run =
      Publish(SignWith() + QStringList{"--launcher", dir.filePath("launcher.exe"), "--launcher-version", "7"});

  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Signed with key "))) << run.out.toStdString();
  for (const QString name : {"version.ini", "update1.list", "md5files.list", "launcher.exe"}) {
    SCOPED_TRACE(name.toStdString());
    QByteArray printed;
    EXPECT_EQ(Verify(name, &printed), 0) << printed.toStdString();
    // minisign prints the signed comment when it verifies. The file name in it ties the signature
    // to this file, and the tabs on both sides rule out a longer name that merely contains it.
    EXPECT_TRUE(printed.contains("\tfile:" + name.toLatin1() + "\thashed")) << printed.toStdString();
  }
}

TEST_F(PublishSigning, ALaterRunSignsWhatItWritesAndKeepsTheRestsSignatures) {
  ASSERT_EQ(MakeMinisignKeys(keys), 0);
  ASSERT_EQ(Publish(SignWith()).exitCode, 0);
  const QByteArray firstList = Signature(QStringLiteral("update1.list"));
  const QByteArray firstDescriptor = Signature(QStringLiteral("version.ini"));
  // Changes one file, so that the next run has a new version to publish: update2.list appears,
  // while update1.list is left alone.
  WriteAll(client + QStringLiteral("/element/readme.txt"), "readme, changed");

  const TToolRun run = Publish(SignWith());

  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // Equal bytes mean that the old signature was kept, not made again for the same content.
  EXPECT_EQ(Signature(QStringLiteral("update1.list")), firstList);
  EXPECT_NE(Signature(QStringLiteral("version.ini")), firstDescriptor);
  for (const QString name : {"version.ini", "update1.list", "update2.list", "md5files.list"})
    EXPECT_EQ(Verify(name), 0) << name.toStdString();
}

TEST_F(PublishSigning, AServerPublishedUnsignedIsSignedByTheNextRunWithAKey) {
  ASSERT_EQ(Publish().exitCode, 0);
  ASSERT_TRUE(Signature(QStringLiteral("version.ini")).isEmpty());
  ASSERT_EQ(MakeMinisignKeys(keys), 0);

  const TToolRun run = Publish(SignWith());

  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // No new update: the release is written, and version.ini names it.
  EXPECT_FALSE(run.out.contains(QStringLiteral("Published update"))) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("Wrote release.manifest."))) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("version.ini now announces update 1."))) << run.out.toStdString();
  for (const QString name : {"version.ini", "update1.list", "md5files.list"})
    EXPECT_EQ(Verify(name), 0) << name.toStdString();
}

TEST_F(PublishSigning, AKeyWithAPasswordTakesItFromTheEnvironmentWithoutATerminal) {
  ASSERT_EQ(MakeMinisignKeys(keys, kPassword), 0);
  // The order matters: the case without a password has to run before the next one sets the
  // variable, which then stays set.
  const struct {
    const char* what;
    const char* password;  // nullptr: not set
    const char* told;
  } refusals[] = {
      {"no password", nullptr, "MIRVANE_SIGN_PASSWORD"},
      {"a wrong password", "wrong", "wrong password"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.what);
    if (c.password != nullptr) qputenv("MIRVANE_SIGN_PASSWORD", c.password);
    const TToolRun run = Publish(SignWith());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.told))) << run.err.toStdString();
    // A run that cannot sign writes nothing.
    EXPECT_TRUE(ServerFiles().isEmpty()) << ServerFiles().join('|').toStdString();
  }
  // Replaces the wrong password of the last case; the same key and the same empty server must now
  // work.
  qputenv("MIRVANE_SIGN_PASSWORD", kPassword);

  const TToolRun run = Publish(SignWith());

  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(Verify(QStringLiteral("version.ini")), 0);
}

}  // namespace
