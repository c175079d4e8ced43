/*
 * Fixes the text form a client path takes on the server: each part between backslashes becomes the
 * Base64 of its UTF-16LE bytes, with the backslashes kept. The helpers for splitting, cleaning and
 * ending a path are checked on their own. The tests share no state, and each table adds its input
 * to the failure message.
 */
#include "catalog/server_path.h"

#include <gtest/gtest.h>

namespace {

TEST(ServerPath, EncodesEveryPartOnItsOwn) {
  const QString surfaces = QStringLiteral("cwB1AHIAZgBhAGMAZQBzAA==");
  // The two-character name is the bytes FE 56 07 68, in Base64 "/lYHaA=="; its slash becomes a
  // tilde. Empty parts encode to nothing, so leading, trailing and doubled backslashes survive.
  const struct {
    QString path, encoded;
  } cases[] = {
      {QString(), QString()},
      {QStringLiteral("surfaces"), surfaces},
      {QStringLiteral("surfaces\\iconset\\iconlist_guild.dds"),
       QStringLiteral("cwB1AHIAZgBhAGMAZQBzAA==\\aQBjAG8AbgBzAGUAdAA=\\aQBjAG8AbgBsAGkAcwB0AF8AZwB1AGkAbABkAC4AZABkAHMA")},
      {QStringLiteral("\u56FE\u6807"), QStringLiteral("~lYHaA==")},
      {QStringLiteral("surfaces\\"), surfaces + QStringLiteral("\\")},
      {QStringLiteral("\\surfaces"), QStringLiteral("\\") + surfaces},
      {QStringLiteral("surfaces\\\\surfaces"), surfaces + QStringLiteral("\\\\") + surfaces},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeServerPath(c.path), c.encoded) << c.path.toStdString();
}

TEST(ServerPath, LongPartStaysOneLine) {
  const QString part = QStringLiteral("a_rather_long_file_name_of_a_model_texture_in_the_client.dds");
  const QString encoded = EncodeServerPath(part);
  // Three bytes become four characters, rounded up: 60 characters are 120 bytes and give 160.
  EXPECT_EQ(encoded.size(), (part.size() * 2 + 2) / 3 * 4);
  // MIME Base64 breaks its lines at 76 characters, so the part must be longer than that for the
  // next check to mean anything.
  EXPECT_GT(encoded.size(), 76);
  EXPECT_FALSE(encoded.contains(QLatin1Char('\r')) || encoded.contains(QLatin1Char('\n')));
  EXPECT_EQ(encoded.left(8), QStringLiteral("YQBfAHIA"));
}

TEST(ServerPath, SplitToListKeepsEmptyPieces) {
  // Empty text is one empty piece, not none, and an empty separator leaves the text whole. A
  // separator matches only in full, so the single colon in "a::b:c" does not cut.
  const struct {
    QString text, separator;
    QStringList items;
  } cases[] = {
      {"a\\b", "\\", {"a", "b"}},
      {"", "\\", {""}},
      {"a\\\\b", "\\", {"a", "", "b"}},
      {"a\\", "\\", {"a", ""}},
      {"\\", "\\", {"", ""}},
      {"a::b:c", "::", {"a", "b:c"}},
      {"a\\b", "", {"a\\b"}},
  };
  for (const auto& c : cases) {
    QStringList list{QStringLiteral("old")};
    SplitToList(c.text, c.separator, list);
    EXPECT_EQ(list, c.items) << c.text.toStdString() << " / " << c.separator.toStdString();
  }
}

TEST(ServerPath, CleanEncodedPartFitsAPathPart) {
  // Line breaks vanish wherever they stand and each slash becomes a tilde, while the padding
  // stays.
  EXPECT_EQ(CleanEncodedPart(QStringLiteral("/lY\r\nHa/A==\n")), QStringLiteral("~lYHa~A=="));
  EXPECT_EQ(CleanEncodedPart(QString()), QString());
}

TEST(ServerPath, AddBackslashEndsAFolder) {
  // An empty folder stays empty, since a lone backslash would turn a relative path into one from
  // the drive's root.
  const struct {
    QString folder, result;
  } cases[] = {
      {"", ""},
      {"C:\\Games", "C:\\Games\\"},
      {"C:\\Games\\", "C:\\Games\\"},
      {"element", "element\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddBackslash(c.folder), c.result) << c.folder.toStdString();
}

}  // namespace
