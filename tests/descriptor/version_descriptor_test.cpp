// One descriptor, two readings: the launcher takes an announced server list
// only whole and sound, the publishing tool takes up whatever its own
// version.ini says; and what the tool writes reads back the same.
#include "descriptor/descriptor_text.h"
#include "descriptor/sound_server_list.h"
#include "descriptor/version_descriptor.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A row holds one descriptor text and what each reader must make of it. Both readers get the same
// parsed text, so a row can show where they part: UpdateServersCount=1001 is a fault for the
// launcher, while the publishing tool takes it as MaxServerCount servers.
struct TReadingCase {
  const char* what;
  QByteArray text;
  // The launcher: the servers it takes, or the start of why it refuses the
  // list (both empty: no list announced).
  qsizetype launcherTakes;
  QString launcherFault;
  // The publishing tool.
  int version;
  int launcherVer;
  // nullopt means the tool sees no list. Otherwise this is the size of the list it builds, which
  // follows the count rather than the servers named: a count of 2 with one server named gives 2.
  std::optional<qsizetype> publisherServers;
};

}  // namespace

TEST(VersionDescriptor, LauncherAndPublisherReadTheSameText) {
  const TReadingCase cases[] = {
      {"no server list", "Version=12\r\nLauncherVer=6\r\n", 0, {}, 12, 6, std::nullopt},
      {"keys in any letter case, lone LF",
       "version=3\nUPDATESERVERSCOUNT=1\nupdateserverhost_1=http://127.0.0.1/\nUpdateServerName_1=A", 1, {}, 3, 0, 1},
      {"first line of a key counts, nothing trimmed", "Version =9\rVersion=4\rVersion=5\r", 0, {}, 4, 0,
       std::nullopt},
      {"an empty count", "Version=1\r\nUpdateServersCount=\r\n", 0, {}, 1, 0, std::nullopt},
      {"an address of another scheme",
       "UpdateServersCount=1\r\nUpdateServerHost_1=ftp://127.0.0.1/\r\nUpdateServerName_1=A\r\n", 0,
       QStringLiteral("UpdateServerHost_1=ftp://127.0.0.1/: адрес должен начинаться с http:// или https://"), 0, 0, 1},
      {"a zero count", "UpdateServersCount=0\r\n", 0, QStringLiteral("UpdateServersCount=0 вне пределов"), 0, 0,
       std::nullopt},
      {"a count above the servers named",
       "UpdateServersCount=2\r\nUpdateServerHost_1=http://127.0.0.1/\r\nUpdateServerName_1=A\r\n", 0,
       QStringLiteral("нет ключа UpdateServerHost_2"), 0, 0, 2},
      {"a count above the most servers", "UpdateServersCount=1001\r\n", 0,
       QStringLiteral("UpdateServersCount=1001 вне пределов"), 0, 0, MaxServerCount},
      {"a release manifest named, which the reading passes over",
       "Version=12\r\nLauncherVer=6\r\nReleaseManifest=812 "
       "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\r\nUpdateServersCount=1\r\n"
       "UpdateServerHost_1=http://127.0.0.1/\r\nUpdateServerName_1=A\r\n",
       1, {}, 12, 6, 1},
      {"a server named beyond the count",
       "UpdateServersCount=1\r\nUpdateServerHost_1=http://127.0.0.1/\r\nUpdateServerName_1=A\r\n"
       "updateservername_2=B\r\n",
       0, QStringLiteral("серверов названо больше"), 0, 0, 1},
  };
  for (const TReadingCase& c : cases) {
    SCOPED_TRACE(c.what);
    const TDescriptorText text = TDescriptorText::FromBytes(c.text);
    const TServerListReading launcher = ReadSoundServerList(text);
    EXPECT_EQ(launcher.servers ? launcher.servers->size() : 0, c.launcherTakes);
    EXPECT_TRUE(launcher.fault.startsWith(c.launcherFault)) << launcher.fault.toStdString();
    EXPECT_EQ(launcher.fault.isEmpty(), c.launcherFault.isEmpty());
    const TVersionDescriptor publisher = ReadVersionDescriptor(text);
    EXPECT_EQ(publisher.version, c.version);
    EXPECT_EQ(publisher.launcherVer, c.launcherVer);
    EXPECT_EQ(publisher.servers ? std::optional(publisher.servers->size()) : std::nullopt, c.publisherServers);
  }
}

TEST(VersionDescriptor, AnAnnouncedAddressWithoutItsFinalSlashIsTakenWithIt) {
  const TServerListReading reading = ReadSoundServerList(TDescriptorText::FromBytes(
      "UpdateServersCount=3\r\nUpdateServerHost_1=http://127.0.0.1\r\nUpdateServerName_1=A\r\n"
      "UpdateServerHost_2=HTTPS://127.0.0.1:8443/up\r\nUpdateServerName_2=B\r\n"
      "UpdateServerHost_3=http://127.0.0.1/up/\r\nUpdateServerName_3=C\r\n"));
  // The test stops here if the list was refused, since the lines after it dereference the
  // optional, and the fault text says why.
  ASSERT_TRUE(reading.servers) << reading.fault.toStdString();
  ASSERT_EQ(reading.servers->size(), 3);
  EXPECT_EQ(reading.servers->at(0).host, QStringLiteral("http://127.0.0.1/"));
  EXPECT_EQ(reading.servers->at(1).host, QStringLiteral("HTTPS://127.0.0.1:8443/up/"));
  EXPECT_EQ(reading.servers->at(2).host, QStringLiteral("http://127.0.0.1/up/"));
}

TEST(VersionDescriptor, ANumberThatIsNoNumberNamesItsKeyAndValue) {
  for (const QByteArray& text : {QByteArray("Version=twelve\r\n"), QByteArray("LauncherVer=6x\r\n"),
                                QByteArray("UpdateServersCount= 1x\r\n")}) {
    SCOPED_TRACE(text.toStdString());
    try {
      ReadVersionDescriptor(TDescriptorText::FromBytes(text));
      // Reached when nothing was thrown. Without it a value that was wrongly accepted would let
      // the test pass with no check made.
      ADD_FAILURE() << "read as a number";
    } catch (const EVersionValueError& error) {
      // Key and value must join up to the input line again. For " 1x" this means the error carries
      // the value with its leading space, as it stood in the text.
      EXPECT_EQ((error.key + QLatin1Char('=') + error.value + QStringLiteral("\r\n")).toLatin1(), text);
    }
  }
}

TEST(VersionDescriptor, WrittenDescriptorReadsBackTheSame) {
  TVersionDescriptor descriptor;
  descriptor.version = 7;
  descriptor.launcherVer = 6;
  descriptor.servers = QList<TDescriptorServer>{{QStringLiteral("http://127.0.0.1:8080/up/"), QStringLiteral("Main")},
                                                {QStringLiteral("https://[::1]/"), QStringLiteral("Reserve")}};
  const QByteArray bytes = FormatVersionDescriptor(descriptor);
  // The exact bytes are compared, so key order, numbering from 1 and the line break after the last
  // line are all fixed here, which a round trip alone would not show.
  EXPECT_EQ(bytes.toStdString(),
            "Version=7\r\nLauncherVer=6\r\nUpdateServersCount=2\r\n"
            "UpdateServerHost_1=http://127.0.0.1:8080/up/\r\nUpdateServerName_1=Main\r\n"
            "UpdateServerHost_2=https://[::1]/\r\nUpdateServerName_2=Reserve\r\n");
  const TDescriptorText text = TDescriptorText::FromBytes(bytes);
  const TVersionDescriptor again = ReadVersionDescriptor(text);
  EXPECT_EQ(again.version, 7);
  EXPECT_EQ(again.launcherVer, 6);
  // The launcher takes what the tool wrote, server for server.
  const TServerListReading taken = ReadSoundServerList(text);
  // Both lists must exist and, in the next two checks, hold two servers each before the loop may
  // index into them.
  ASSERT_TRUE(again.servers && taken.servers);
  ASSERT_EQ(again.servers->size(), 2);
  ASSERT_EQ(taken.servers->size(), 2);
  for (qsizetype i = 0; i < 2; ++i) {
    EXPECT_EQ(again.servers->at(i).host, descriptor.servers->at(i).host);
    EXPECT_EQ(again.servers->at(i).name, descriptor.servers->at(i).name);
    EXPECT_EQ(taken.servers->at(i).host, descriptor.servers->at(i).host);
    EXPECT_EQ(taken.servers->at(i).name, descriptor.servers->at(i).name);
  }
}

TEST(VersionDescriptor, AReleaseManifestIsNamedBySizeAndLowerCaseSha256) {
  const QByteArray digest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  const struct {
    const char* what;
    QByteArray line;
    std::optional<int64_t> size;  // none: no reference read
  } cases[] = {
      {"size and digest", "ReleaseManifest=812 " + digest, 812},
      {"the key in another letter case", "releasemanifest=0 " + digest, 0},
      {"no key", "Manifest=812 " + digest, std::nullopt},
      {"no size", "ReleaseManifest= " + digest, std::nullopt},
      {"a size that is no number", "ReleaseManifest=8x2 " + digest, std::nullopt},
      {"a negative size", "ReleaseManifest=-812 " + digest, std::nullopt},
      {"two blanks", "ReleaseManifest=812  " + digest, std::nullopt},
      {"an upper-case digest", "ReleaseManifest=812 " + digest.toUpper(), std::nullopt},
      {"a short digest", "ReleaseManifest=812 " + digest.chopped(1), std::nullopt},
      {"something after the digest", "ReleaseManifest=812 " + digest + " x", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<TManifestReference> reference =
        ReadManifestReference(TDescriptorText::FromBytes("Version=3\r\n" + c.line + "\r\n"));
    EXPECT_EQ(reference ? std::optional(reference->size) : std::nullopt, c.size);
    if (reference) {
      EXPECT_EQ(reference->sha256.toHex(), digest);
    }
  }
  TVersionDescriptor descriptor;
  descriptor.version = 3;
  descriptor.manifest = TManifestReference{812, QByteArray::fromHex(digest)};
  const QByteArray written = FormatVersionDescriptor(descriptor);
  EXPECT_TRUE(written.contains("\r\nReleaseManifest=812 " + digest + "\r\n")) << written.toStdString();
  EXPECT_EQ(ReadVersionDescriptor(TDescriptorText::FromBytes(written)).manifest, descriptor.manifest);
}

TEST(VersionDescriptor, TheFullClientsSizeIsADecimalNumberOfBytes) {
  const struct {
    const char* what;
    QByteArray line;
    std::optional<int64_t> size;  // none: no size read
  } cases[] = {
      {"a size", "FullClientBytes=4831838208", 4831838208},
      {"the key in another letter case", "fullclientbytes=0", 0},
      {"eighteen digits", "FullClientBytes=999999999999999999", 999999999999999999},
      {"no key", "ClientBytes=10", std::nullopt},
      {"no value", "FullClientBytes=", std::nullopt},
      {"a negative size", "FullClientBytes=-10", std::nullopt},
      {"a unit after it", "FullClientBytes=10 MB", std::nullopt},
      {"nineteen digits", "FullClientBytes=1000000000000000000", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadFullClientBytes(TDescriptorText::FromBytes("Version=3\r\n" + c.line + "\r\n")), c.size);
  }
  TVersionDescriptor descriptor;
  descriptor.version = 3;
  descriptor.fullClientBytes = 4831838208;
  const QByteArray written = FormatVersionDescriptor(descriptor);
  EXPECT_TRUE(written.contains("\r\nFullClientBytes=4831838208\r\n")) << written.toStdString();
  EXPECT_EQ(ReadVersionDescriptor(TDescriptorText::FromBytes(written)).fullClientBytes, descriptor.fullClientBytes);
}
