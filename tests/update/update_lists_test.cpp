// Fetching the lists of the missing update steps from a loopback update
// server and merging them into one list.
#include "common/client_server.h"
#include "common/no_pauses.h"
#include "common/operation_test.h"
#include "settings/update_servers.h"
#include "update/update_lists.h"

#include <QMutex>

namespace {

// A path compares without regard to letter case, and the text before the first "=" is the path. A
// repeated path changes the value at the slot where it first appeared, so {a=1, b=2, c=3} followed
// by {a=, c=4} gives {a=, b=2, c=4}. Dropping "a" for its empty value would shift "c" away from
// its slot.
TEST(MergeListLines, LaterStepsReplaceValuesInPlaceAndKeepTheFirstSpelling) {
  const struct {
    const char* what;
    QList<QStringList> parts;
    QStringList merged;
  } cases[] = {
      {"distinct paths in order of first appearance",
       {{"a.txt=1", "b.txt=2"}, {"c.txt=3"}},
       {"a.txt=1", "b.txt=2", "c.txt=3"}},
      {"a path named again takes the later value at its first place",
       {{"a.txt=1", "b.txt=2"}, {"c.txt=3", "a.txt=9"}},
       {"a.txt=9", "b.txt=2", "c.txt=3"}},
      {"paths differing in letter case are one, spelled as first written",
       {{"Data\\Readme.TXT=1"}, {"data\\readme.txt=2", "DATA\\README.txt=3"}},
       {"Data\\Readme.TXT=3"}},
      {"the same path twice in one list", {{"x=1", "X=2"}}, {"x=2"}},
      {"lines without a path are skipped", {{"=abc", "", "no separator", "y=1"}}, {"y=1"}},
      {"the value is all after the first \"=\"", {{"z=a=b"}, {"z=c=d"}}, {"z=c=d"}},
      {"an empty value keeps the line and the positions behind it",
       {{"a=1", "b=2", "c=3"}, {"a=", "c=4"}},
       {"a=", "b=2", "c=4"}},
  };
  // One list and one index serve all parts of a case, which is how a later part finds a path that
  // an earlier one added. Both start empty for the next case, so no path carries over.
  for (const auto& c : cases) {
    QStringList updateList;
    QHash<QString, qsizetype> pathIndex;
    for (const QStringList& part : c.parts) MergeListLines(part, updateList, pathIndex);
    EXPECT_EQ(updateList, c.merged) << c.what;
  }
}

// The client stands at version 10 and the server at 13, so the missing steps are 11, 12 and 13 and
// the log counts them as 1 to 3 of 3.
class FetchUpdateListsTest : public OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    session.servers.SetUrl(server.Url());
    session.clientVersion = 10;
    session.serverVersion = 13;
    ui.stopButtonVisible = true;
    // The handler appends to the same list that Requests() reads from the test body, so both sides
    // take the lock.
    server.onRequest = [this](const std::string& path) {
      QMutexLocker lock(&requestsLock);
      requests << QString::fromStdString(path);
    };
  }
  void TearDown() override {
    // The handler uses the lock and the request list, which are declared after the server and
    // therefore destroyed before it. Clearing it here keeps a late request from reaching members
    // that are gone.
    server.onRequest = nullptr;
    OperationTest::TearDown();
  }

  static QString ListName(int step) { return QStringLiteral("update%1.list").arg(step); }

  QStringList Requests() {
    // The copy is made under the lock, so the caller can compare it without holding anything.
    QMutexLocker lock(&requestsLock);
    return requests;
  }

  // The log line that announces the fetch of list `position` of `count`.
  static QString FetchLine(int position, int count) {
    return QStringLiteral("Загрузка списка файлов %1 из %2...").arg(position).arg(count);
  }

  TClientServer server;
  QMutex requestsLock;
  QStringList requests;
};

TEST_F(FetchUpdateListsTest, MissingStepsAreFetchedInOrderAndMerged) {
  server.PutList({"data\\shared.txt=AAAA", "Data\\Mixed.TXT=B1", "data\\eleven.txt=E11"}, ListName(11));
  server.PutList({"data\\twelve.txt=T12", "DATA\\mixed.txt=B2"}, ListName(12));
  server.PutList({"data\\thirteen.txt=T13", "data\\shared.txt=CCCC"}, ListName(13));
  // The entry left in the list must not show up in the result: the fetch starts from an empty
  // list, not from what the caller passes in.
  QStringList updateList{"left over=from an earlier run"};

  ASSERT_TRUE(FetchUpdateLists(context, updateList));

  EXPECT_EQ(Requests(), QStringList({"/update11.list", "/update12.list", "/update13.list"}));
  // shared.txt arrives as AAAA in step 11 and CCCC in step 13 and stays first; Mixed.TXT keeps the
  // spelling of step 11 with the value B2 of step 12.
  EXPECT_EQ(updateList, QStringList({"data\\shared.txt=CCCC", "Data\\Mixed.TXT=B2", "data\\eleven.txt=E11",
                                     "data\\twelve.txt=T12", "data\\thirteen.txt=T13"}));
  const QStringList log = ui.LogLines();
  for (int position = 1; position <= 3; ++position)
    EXPECT_TRUE(log.contains(FetchLine(position, 3))) << log.join('|').toStdString();
  // indexOf gives -1 for a missing line, which would pass as "earlier", so the loop above has to
  // prove first that the lines are there.
  EXPECT_LT(log.indexOf(FetchLine(1, 3)), log.indexOf(FetchLine(2, 3)));
  EXPECT_LT(log.indexOf(FetchLine(2, 3)), log.indexOf(FetchLine(3, 3)));
  // The pieces of one announcement and their colours.
  const qsizetype first = [&] {
    for (qsizetype i = 0; i < ui.logPieces.size(); ++i)
      if (ui.logPieces[i].text == "Загрузка списка файлов ") return i;
    return qsizetype{-1};
  }();
  // At least 1, because the next check reads the piece before the announcement, which must be an
  // empty one that ends the previous line.
  ASSERT_GE(first, 1);
  EXPECT_TRUE(ui.logPieces[first - 1].newLine && ui.logPieces[first - 1].text.isEmpty());
  const struct {
    const char* text;
    TLogColor color;
    bool newLine;
  } pieces[] = {{"Загрузка списка файлов ", NoteColor, false}, {"1", DoneColor, false}, {" из ", NoteColor, false},
                {"3", DoneColor, false},  {"...", NoteColor, false},  {"", TextColor, true}};
  // The loop below reads six pieces from this position, so a shorter log has to end the test here.
  ASSERT_GE(ui.logPieces.size(), first + 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ui.logPieces[first + i].text, QString::fromUtf8(pieces[i].text)) << i;
    EXPECT_EQ(ui.logPieces[first + i].color, pieces[i].color) << i;
    EXPECT_EQ(ui.logPieces[first + i].newLine, pieces[i].newLine) << i;
  }
  // After a successful merge the fetched lists are gone from the disk.
  for (int step = 11; step <= 13; ++step) EXPECT_FALSE(QFile::exists(PathOf(ListName(step)))) << step;
  EXPECT_TRUE(ui.stopButtonVisible);
}

TEST_F(FetchUpdateListsTest, AStopDuringTheSecondListEndsTheFetchWithNothingLaterMerged) {
  server.PutList({"data\\a.txt=A11"}, ListName(11));
  server.PutList({"data\\a.txt=A12", "data\\b.txt=B12"}, ListName(12));
  server.PutList({"data\\c.txt=C13"}, ListName(13));
  // This replaces the handler from SetUp, so it has to record the request itself. The inner block
  // releases the lock before the stop is raised.
  server.onRequest = [this](const std::string& path) {
    {
      QMutexLocker lock(&requestsLock);
      requests << QString::fromStdString(path);
    }
    if (path == "/update12.list") control.cancelled = true;
  };
  QStringList updateList;

  EXPECT_FALSE(FetchUpdateLists(context, updateList));

  // Step 11 was merged before the stop and remains in the caller's list; A12 never replaces A11. A
  // false result can thus come with a partly filled list.
  EXPECT_EQ(updateList, QStringList({"data\\a.txt=A11"}));
  EXPECT_EQ(Requests(), QStringList({"/update11.list", "/update12.list"}));
  const QStringList log = ui.LogLines();
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.last(), "отменено") << log.join('|').toStdString();
  EXPECT_EQ(log.count("отменено"), 1);
  EXPECT_EQ(ui.logPieces.last().color, ErrorColor);
  EXPECT_FALSE(log.contains(FetchLine(3, 3)));
  EXPECT_FALSE(ui.stopButtonVisible);
  // What the stopped transfer may have left is no list and is not kept.
  EXPECT_FALSE(QFile::exists(PathOf(ListName(12))));
}

TEST_F(FetchUpdateListsTest, AListThatDoesNotLoadEndsTheFetchAndStays) {
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {
      {"not packed", "this is no packed list"},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    // Both cases share one fixture: the error line of the first would still be in the log, and its
    // failure has already hidden the stop button.
    ui.logPieces.clear();
    ui.stopButtonVisible = true;
    server.PutList({"data\\a.txt=A11"}, ListName(11));
    // PutRaw serves the bytes as given, so the download itself succeeds and the failure comes from
    // reading the list.
    server.PutRaw(ListName(12), c.bytes);
    server.PutList({"data\\c.txt=C13"}, ListName(13));
    QStringList updateList;

    EXPECT_FALSE(FetchUpdateLists(context, updateList)) << c.what;

    EXPECT_EQ(updateList, QStringList({"data\\a.txt=A11"})) << c.what;
    const QStringList log = ui.LogLines();
    ASSERT_FALSE(log.isEmpty()) << c.what;
    EXPECT_EQ(log.last(), "Ошибка загрузки файла") << c.what << ": " << log.join('|').toStdString();
    EXPECT_EQ(ui.logPieces.last().color, ErrorColor) << c.what;
    EXPECT_FALSE(log.contains(FetchLine(3, 3))) << c.what;
    EXPECT_FALSE(ui.stopButtonVisible) << c.what;
    EXPECT_FALSE(QFile::exists(PathOf(ListName(11)))) << c.what;
    // The list that failed stays on disk with the bytes the server sent, unlike one cut off by a
    // stop. Step 11 was merged and removed, and step 13 was never asked for.
    EXPECT_EQ(ReadFile(ListName(12)), c.bytes) << c.what;
    EXPECT_FALSE(QFile::exists(PathOf(ListName(13)))) << c.what;
  }
}

}  // namespace
