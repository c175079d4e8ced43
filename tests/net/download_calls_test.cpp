// The download calls against loopback servers, with the recording front end
// in place of the window: what the player sees, what the log file gets, and
// what lands on disk.
#include "common/operation_test.h"
#include "common/test_servers.h"
#include "common/wait_until.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "net/download_calls.h"
#include "net/text_transfer.h"
#include "pck/memory_stream.h"
#include "settings/log_file.h"
#include "settings/shell_values.h"
#include "settings/update_servers.h"

#include <httplib.h>
#include <zlib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Gives content as a zlib stream at level 9, the form in which the server holds packed files.
// compressBound gives the largest size the result can have; compress2 then writes the true length
// into size, and the buffer is cut to it. The same input gives the same bytes, so tests can
// compare against a second call.
QByteArray Packed(const QByteArray& content) {
  uLongf size = compressBound(static_cast<uLong>(content.size()));
  QByteArray out(static_cast<qsizetype>(size), '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(content.constData()),
            static_cast<uLong>(content.size()), 9);
  out.truncate(static_cast<qsizetype>(size));
  return out;
}

// The explanation a player gets for a 404, below the headline in the log and after it in the retry
// question.
const QString kNotFound = QStringLiteral(
    "Сервер ответил: 404 Not Found. Этого файла нет на сервере обновлений: выберите другой сервер обновлений или "
    "сообщите об этом администрации проекта.");

class DownloadCalls : public OperationTest {
 protected:
  // Guards seen: the server's logger appends to it from other threads while a test reads it.
  std::mutex seenLock;
  std::vector<std::string> seen;  // request targets, query included
  // After what its logger writes to: the server, and the threads that log a
  // request once its answer is out, end first.
  THttpTestServer server;

  void SetUp() override {
    OperationTest::SetUp();
    // The target keeps the query, so tests can see the ?rand= part that the calls append to an
    // address.
    server.Routes().set_logger([this](const httplib::Request& req, const httplib::Response&) {
      std::lock_guard<std::mutex> lock(seenLock);
      seen.push_back(req.target);
    });
    Serve("/up/element/packed.bin", Packed("packed content"));
    Serve("/up/plain.txt", "plain content");
    Serve("/up/version.ini", "Version=12\r\nLauncherVer=6\r\n");
    Serve("/up/empty", "");
    server.Routes().Get("/up/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/up/plain.txt", 301);
    });
    // The address ends in a slash because relative names such as "plain.txt" are appended to it
    // directly.
    session.servers.list = {{server.Url(QStringLiteral("up/")), QStringLiteral("Основной")}};
    session.servers.SetUrl(session.servers.list[0].IP);
  }

  // Answers path with a fixed body. The bytes are copied into the handler, which runs long after
  // the argument is gone.
  void Serve(const std::string& path, const QByteArray& body) {
    const std::string bytes = body.toStdString();
    server.Routes().Get(path, [bytes](const httplib::Request&, httplib::Response& res) {
      res.set_content(bytes, "application/octet-stream");
    });
  }

  // Takes seenLock itself, so it must not be called with the lock held.
  size_t SeenCount() {
    std::lock_guard<std::mutex> lock(seenLock);
    return seen.size();
  }

  QStringList Log() const { return ui.LogLines(); }
};

}  // namespace

TEST_F(DownloadCalls, FileCallsStoreWhatTheServerSent) {
  ASSERT_TRUE(
      DownloadZipped(context, QStringLiteral("element\\packed.bin"), session.launcherDir + "update\\new\\a.bin", true, MaxServerFileBytes));
  EXPECT_EQ(ReadFile(QStringLiteral("update/new/a.bin")), QByteArray("packed content"));
  EXPECT_EQ(ui.statusTexts.last(), QStringLiteral("a.bin"));

  ASSERT_TRUE(DownloadFile(context, true, QStringLiteral("plain.txt"), session.launcherDir + "plain.txt", false, MaxServerFileBytes));
  ASSERT_TRUE(DownloadFile(context, true, QStringLiteral("plain.txt"), session.launcherDir + "plain.txt", false, MaxServerFileBytes));
  EXPECT_EQ(ReadFile(QStringLiteral("plain.txt")),
            QByteArray("plain content"));  // replaced, not appended

  ASSERT_TRUE(
      DownloadFile(context, false, server.Url(QStringLiteral("up/empty")), session.launcherDir + "empty", false, MaxServerFileBytes));
  EXPECT_TRUE(QFile::exists(PathOf(QStringLiteral("empty"))));
  EXPECT_TRUE(ui.questions.isEmpty());
}

TEST_F(DownloadCalls, MemberStaysPackedAndItsSizeAndSumAreMeasured) {
  TMemoryStream buffer;
  uint32_t size = 99;
  QString digest;
  ASSERT_TRUE(DownloadPckMember(context, QStringLiteral("element\\packed.bin"), QStringLiteral("models\\x.bin"), MaxServerFileBytes, size,
                                buffer, &digest));
  EXPECT_EQ(buffer.Bytes(), Packed("packed content"));
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(digest,
            QString::fromLatin1(QCryptographicHash::hash("packed content", QCryptographicHash::Md5).toHex().toUpper()));

  // Bytes that do not inflate are no error: the size is 0, there is no sum,
  // and the caller decides.
  ASSERT_TRUE(
      DownloadPckMember(context, QStringLiteral("plain.txt"), QStringLiteral("x"), MaxServerFileBytes, size, buffer, &digest));
  EXPECT_EQ(buffer.Bytes(), QByteArray("plain content"));
  EXPECT_EQ(size, 0u);
  EXPECT_TRUE(digest.isEmpty());
}

// A call told to give up says what failed and asks nothing: its step's
// failure must not hold up the operation it belongs to.
TEST_F(DownloadCalls, ACallThatGivesUpAsksNothing) {
  EXPECT_FALSE(
      DownloadFile(context, true, QStringLiteral("absent.png"), session.launcherDir + "a.png", false, MaxServerFileBytes, TRetry::GiveUp));
  EXPECT_EQ(DownloadText(context, session.servers.CurrentUrl() + "absent.ini", TRetry::GiveUp), QString());
  EXPECT_TRUE(ui.questions.isEmpty());
  EXPECT_TRUE(Log().contains(QStringLiteral("Ошибка загрузки файла a.png"))) << Log().join('|').toStdString();
  EXPECT_TRUE(Log().join('|').contains(QStringLiteral("ресурс не найден")));
}

TEST_F(DownloadCalls, MissingFileIsReportedAndTheTargetLeftEmpty) {
  ui.ScriptAnswer(false);
  ui.ScriptAnswer(false);
  EXPECT_FALSE(
      DownloadZipped(context, QStringLiteral("element\\absent.bin"), session.launcherDir + "z.bin", true, MaxServerFileBytes));
  EXPECT_FALSE(DownloadFile(context, true, QStringLiteral("absent.exe"), session.launcherDir + "f.exe", false, MaxServerFileBytes));

  EXPECT_TRUE(QFile::exists(PathOf(QStringLiteral("z.bin"))));
  EXPECT_EQ(ReadFile(QStringLiteral("z.bin")), QByteArray());
  const QStringList log = Log();
  EXPECT_TRUE(log.contains(QStringLiteral("Ошибка загрузки файла z.bin"))) << log.join('|').toStdString();
  EXPECT_TRUE(log.contains(kNotFound));
  // A server's failure is never told as a stop, by any worker.
  EXPECT_TRUE(log.join('|').contains(QStringLiteral("Ошибка загрузки файла f.exe|") + kNotFound));
  EXPECT_FALSE(log.join('|').contains(QStringLiteral("отменено")));
  EXPECT_FALSE(log.join('|').contains(QStringLiteral("HTTP/1.1"))) << "the library's words are for launcher.log";
  ASSERT_EQ(ui.questions.size(), 2);
  EXPECT_EQ(ui.questions[0].text, QStringLiteral("Ошибка загрузки файла z.bin\r\n") + kNotFound);
  EXPECT_EQ(ui.taskbarState, TTaskbarState::Error);
  EXPECT_TRUE(
      LogFileText().contains(QStringLiteral("Url: ") + session.servers.CurrentUrl() + "element/absent.bin?rand="));
  EXPECT_TRUE(LogFileText().contains(QStringLiteral("HTTP/1.1 404 Not Found (HTTP 404)")));
}

TEST_F(DownloadCalls, BrokenConnectionsAreToldAsSuch) {
  TRawServer silent(TRawServer::TBehaviour::CloseWithoutAnswer);
  TRawServer cut(TRawServer::TBehaviour::CloseMidBody);
  TFullBacklogListener full;
  const struct {
    const char* what;
    QString url;
    QString headline;
    QByteArray stored;
  } cases[] = {
      {"closed without an answer",
       silent.Url(QStringLiteral("f")),
       QStringLiteral("Соединение с сервером прервано, файл t.bin получен не полностью"),
       {}},
      {"closed in the middle", cut.Url(QStringLiteral("f")),
       QStringLiteral("Соединение с сервером прервано, файл t.bin получен не полностью"), "0123456789"},
      {"connect never completes", full.Url(QStringLiteral("f")), QStringLiteral("Таймаут получения данных"), {}},
  };
  for (const auto& c : cases) {
    ui.logPieces.clear();
    ui.ScriptAnswer(false);
    session.servers.SetUrl(c.url.chopped(1));
    EXPECT_FALSE(DownloadZipped(context, QStringLiteral("f"), session.launcherDir + "t.bin", false, MaxServerFileBytes))
        << c.what;
    EXPECT_EQ(ReadFile(QStringLiteral("t.bin")), c.stored) << c.what;
    EXPECT_TRUE(Log().contains(c.headline)) << c.what;
    EXPECT_TRUE(LogFileText().contains(c.headline + ": ")) << c.what;
    EXPECT_TRUE(LogFileText().contains("\r\nUrl: " + session.servers.CurrentUrl() + "f?rand=")) << c.what;
  }
}

// Asking again would bring the same bytes: the caller judges the file by its
// content, and the player is told why it will not match.
TEST_F(DownloadCalls, BodyThatDoesNotUnpackIsToldWithoutAQuestion) {
  EXPECT_TRUE(DownloadZipped(context, QStringLiteral("plain.txt"), session.launcherDir + "p.txt.part", true, MaxServerFileBytes,
                             session.launcherDir + "p.txt"));
  EXPECT_EQ(ReadFile(QStringLiteral("p.txt.part")), QByteArray());
  EXPECT_TRUE(Log().contains(QStringLiteral("Ошибка распаковки файла p.txt"))) << Log().join('|').toStdString();
  EXPECT_TRUE(ui.questions.isEmpty());
}

TEST_F(DownloadCalls, AMovedFileIsFetchedFromWhereItMoved) {
  ASSERT_TRUE(DownloadFile(context, true, QStringLiteral("moved"), session.launcherDir + "m", false, MaxServerFileBytes));
  EXPECT_EQ(ReadFile(QStringLiteral("m")), QByteArray("plain content"));
  EXPECT_TRUE(ui.questions.isEmpty());
}

TEST_F(DownloadCalls, RetryAfterAServerSwitchGoesToTheNextServer) {
  session.servers.list = {
      {QStringLiteral("http://127.0.0.1:%1/up/").arg(ClosedLoopbackPort()), QStringLiteral("Первый")},
      {server.Url(QStringLiteral("up/")), QStringLiteral("Второй")}};
  session.servers.currentIndex = 0;
  session.servers.SetUrl(session.servers.list[0].IP);
  ui.ScriptAnswer(true, [this] { SwitchToNextServer(session); });
  TMemoryStream buffer;
  uint32_t size = 0;
  ASSERT_TRUE(
      DownloadPckMember(context, QStringLiteral("element\\packed.bin"), QStringLiteral("m"), MaxServerFileBytes, size, buffer));
  EXPECT_EQ(size, 14u);
  EXPECT_EQ(session.servers.currentIndex, 1);
  EXPECT_TRUE(Log().contains(QStringLiteral("Повторная попытка...")));
  // The server logs a request once its answer is out, maybe after the call
  // returned.
  EXPECT_TRUE(WaitUntil([this] { return SeenCount() > 0; }));
  std::lock_guard<std::mutex> lock(seenLock);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].rfind("/up/element/packed.bin?rand=", 0), 0u) << seen[0];
}

TEST_F(DownloadCalls, DecliningLeavesTheMemberSizeAtZero) {
  ui.ScriptAnswer(false);
  TMemoryStream buffer;
  uint32_t size = 77;
  EXPECT_FALSE(DownloadPckMember(context, QStringLiteral("absent"), QStringLiteral("m"), MaxServerFileBytes, size, buffer));
  EXPECT_EQ(size, 0u);
}

TEST_F(DownloadCalls, AStopIsToldAsAStopNotAsATimeout) {
  // An answer that never ends; once its first block is out, the player stops
  // the operation, and the transfer is cut at its next block. It is a zlib
  // stream of stored blocks that never comes to its last one, so that even
  // the calls that unpack take it as it comes until the stop.
  // Answers still being written; the server goes only once the last has
  // noticed that its client is gone.
  std::atomic<int> answering{0};
  server.Routes().Get("/up/endless", [&answering, this](const httplib::Request&, httplib::Response& res) {
    ++answering;
    res.set_chunked_content_provider(
        "application/octet-stream",
        [first = true, this](size_t, httplib::DataSink& sink) mutable {
          // A stored block of 1000 bytes: not the last, its length, the
          // length's complement, the bytes; the first behind the zlib header.
          std::string block = first ? std::string("\x78\x01", 2) : std::string();
          block += std::string("\x00\xe8\x03\x17\xfc", 5) + std::string(1000, 's');
          if (!sink.write(block.data(), block.size())) return false;
          if (std::exchange(first, false)) control.cancelled = true;
          return true;
        },
        [&answering](bool) { --answering; });
  });
  TMemoryStream buffer;
  uint32_t size = 0;
  const struct {
    const char* call;
    std::function<bool()> run;
    QString target;  // the file left empty, if any
  } cases[] = {
      {"DownloadFile",
       [&] { return DownloadFile(context, true, QStringLiteral("endless"), session.launcherDir + "f.bin", false, MaxServerFileBytes); },
       QStringLiteral("f.bin")},
      {"DownloadZipped",
       [&] {
         return DownloadZipped(context, QStringLiteral("endless"), session.launcherDir + "z.bin", true, MaxServerFileBytes);
       },
       QStringLiteral("z.bin")},
      {"DownloadPckMember",
       [&] {
         return DownloadPckMember(context, QStringLiteral("endless"), QStringLiteral("m"), MaxServerFileBytes, size, buffer);
       },
       {}},
      {"DownloadText",
       [&] {
         EXPECT_TRUE(DownloadText(context, session.servers.CurrentUrl() + "endless").isEmpty())
             << "a stopped answer is no text";
         return false;
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    control.cancelled = false;
    // Each transfer belongs to a step with a line of its own.
    AddLog(QStringLiteral("Шаг..."), TextColor, true);
    ui.logPieces.clear();
    EXPECT_FALSE(c.run());
    ASSERT_EQ(ui.logPieces.size(), 1) << Log().join('|').toStdString();
    EXPECT_EQ(ui.logPieces[0].text, QStringLiteral("отменено"));
    EXPECT_EQ(ui.logPieces[0].color, ErrorColor);
    EXPECT_FALSE(ui.logPieces[0].newLine) << "appended to the step's line";
    if (!c.target.isEmpty()) {
      EXPECT_TRUE(QFile::exists(PathOf(c.target)));
      EXPECT_EQ(ReadFile(c.target), QByteArray()) << "a stopped transfer stores nothing";
    }
  }
  EXPECT_TRUE(ui.questions.isEmpty());
  EXPECT_FALSE(LogFileText().contains(QStringLiteral("Таймаут"))) << LogFileText().toStdString();
  EXPECT_TRUE(WaitUntil([&answering] { return answering == 0; }));
}

// The bar counts the whole operation: a file fetched among an engine run's
// entries leaves it to the run and shows its own bytes after its name, while
// a file that is a step of its own is the bar's whole count.
TEST_F(DownloadCalls, TheBarCountsTheOperationAndTheLabelTheFile) {
  const QByteArray big(100000, 'b');
  Serve("/up/element/big.bin", Packed(big));
  Serve("/up/big", big);
  const qint64 packedSize = Packed(big).size();
  SetProgressTotal(48, TProgressUnit::Entries);
  SetProgressCompleted(12);
  TMemoryStream buffer;
  uint32_t size = 0;
  const struct {
    const char* what;
    std::function<bool()> fetch;
    QString label;
  } amongEntries[] = {
      {"loose file",
       [&] { return DownloadZipped(context, QStringLiteral("element\\big.bin"), session.launcherDir + "b.part", true, MaxServerFileBytes,
                                   session.launcherDir + "big.bin"); },
       "big.bin"},
      {"member",
       [&] { return DownloadPckMember(context, QStringLiteral("element\\big.bin"), QStringLiteral("models\\m.bin"), MaxServerFileBytes,
                                      size, buffer); },
       "m.bin"},
  };
  for (const auto& c : amongEntries) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.fetch());
    EXPECT_EQ(ui.progressTotal, 48);
    EXPECT_EQ(ui.progressUnit, TProgressUnit::Entries);
    EXPECT_EQ(ui.progressCompleted, 12);
    EXPECT_EQ(ui.statusTexts.last(), c.label);
    EXPECT_EQ(ui.fileReceived, packedSize);
    EXPECT_EQ(ui.fileTotal, packedSize);
  }

  ASSERT_TRUE(DownloadFile(context, true, QStringLiteral("big"), session.launcherDir + "big", false, MaxServerFileBytes));
  EXPECT_EQ(ui.progressUnit, TProgressUnit::Bytes);
  EXPECT_EQ(ui.progressTotal, 100000);
  EXPECT_EQ(ui.progressCompleted, 100000);
  EXPECT_EQ(ui.statusTexts.last(), QStringLiteral("big"));
  EXPECT_EQ(ui.fileReceived, 100000);
}

TEST_F(DownloadCalls, EveryTransferStartsTheProgressBarAnew) {
  Serve("/up/big", QByteArray(100000, 'b'));
  const QString nobody = QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedLoopbackPort());
  const struct {
    const char* what;
    std::function<void()> run;
  } cases[] = {
      {"empty body", [&] { DownloadFile(context, true, QStringLiteral("empty"), session.launcherDir + "e", false, MaxServerFileBytes); }},
      {"error answer",
       [&] {
         ui.ScriptAnswer(false);
         DownloadFile(context, true, QStringLiteral("absent"), session.launcherDir + "a", false, MaxServerFileBytes);
       }},
      {"nobody listening",
       [&] {
         ui.ScriptAnswer(false);
         DownloadFile(context, false, nobody, session.launcherDir + "n", false, MaxServerFileBytes);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(DownloadFile(context, true, QStringLiteral("big"), session.launcherDir + "big", false, MaxServerFileBytes));
    ASSERT_EQ(ui.progressTotal, 100000);
    ASSERT_EQ(ui.progressCompleted, 100000);
    c.run();
    EXPECT_EQ(ui.progressCompleted, 0);
    EXPECT_EQ(ui.progressTotal, 0) << "total unknown";
  }
  // A short text answer, which the label does not name, leaves the figures of
  // the step before it alone.
  ASSERT_TRUE(DownloadFile(context, true, QStringLiteral("big"), session.launcherDir + "big", false, MaxServerFileBytes));
  EXPECT_FALSE(DownloadText(context, session.servers.CurrentUrl() + "version.ini").isEmpty());
  EXPECT_EQ(ui.progressCompleted, 100000);
  EXPECT_EQ(ui.statusTexts.last(), QStringLiteral("big"));
  EXPECT_EQ(ui.fileReceived, 100000);
}

TEST_F(DownloadCalls, ATargetThatCannotBeCreatedIsAFailedTransfer) {
  WriteFile(QStringLiteral("blocker"), "a file where a folder should be");
  ASSERT_TRUE(QDir().mkpath(PathOf(QStringLiteral("folder/t.bin"))));
  // Both say what failed, on a line of its own: no stop was asked for.
  const struct {
    const char* what;
    std::function<bool(const QString& target)> run;
  } calls[] = {
      {"DownloadZipped",
       [this](const QString& target) {
         return DownloadZipped(context, QStringLiteral("element\\packed.bin"), target, true, MaxServerFileBytes);
       }},
      {"DownloadFile",
       [this](const QString& target) {
         return DownloadFile(context, true, QStringLiteral("plain.txt"), target, false, MaxServerFileBytes);
       }},
  };
  const QString targets[] = {
      session.launcherDir + "blocker/sub/t.bin",  // its folder cannot be made
      session.launcherDir + "folder/t.bin",       // a folder stands in its place
  };
  for (const auto& call : calls) {
    for (const QString& target : targets) {
      SCOPED_TRACE(std::string(call.what) + " " + target.toStdString());
      ui.logPieces.clear();
      ui.questions.clear();
      ui.ScriptAnswer(false);
      EXPECT_FALSE(call.run(target));
      ASSERT_EQ(ui.logPieces.size(), 2);
      EXPECT_EQ(ui.logPieces[0].text, QStringLiteral("Ошибка загрузки файла t.bin"));
      EXPECT_EQ(ui.logPieces[0].color, ErrorColor);
      EXPECT_TRUE(ui.logPieces[0].newLine);
      EXPECT_EQ(ui.logPieces[1].color, TextColor);
      EXPECT_TRUE(ui.logPieces[1].text.contains(QStringLiteral("t.bin"))) << ui.logPieces[1].text.toStdString();
      ASSERT_EQ(ui.questions.size(), 1);
      EXPECT_EQ(ui.questions[0].text, QStringLiteral("Ошибка загрузки файла t.bin\r\n") + ui.logPieces[1].text);
    }
  }
  EXPECT_TRUE(QFileInfo(PathOf(QStringLiteral("blocker"))).isFile());
  EXPECT_TRUE(QFileInfo(PathOf(QStringLiteral("folder/t.bin"))).isDir());
  std::lock_guard<std::mutex> lock(seenLock);
  EXPECT_TRUE(seen.empty()) << "nothing is fetched for a file that cannot be stored";
}

TEST_F(DownloadCalls, TextAnswersAreOneCharacterPerByte) {
  // The bytes C0 41 are not valid UTF-8; read one byte at a time they give U+00C0 and "A".
  Serve("/up/bytes", QByteArray("\xC0\x41", 2));
  EXPECT_EQ(DownloadText(context, session.servers.CurrentUrl() + "bytes"), QString(QChar(0xC0)) + QLatin1Char('A'));
  EXPECT_EQ(DownloadText(context, session.servers.CurrentUrl() + "version.ini?rand=1"),
            QStringLiteral("Version=12\r\nLauncherVer=6\r\n"));
}

TEST_F(DownloadCalls, MissingTextIsNotFoundAndDecliningGivesNoText) {
  ui.ScriptAnswer(false);
  AddLog(QStringLiteral("Проверка обновлений..."), NoteColor, true);
  EXPECT_EQ(DownloadText(context, session.servers.CurrentUrl() + "absent.ini"), QString());
  ASSERT_EQ(ui.logPieces.size(), 3);
  EXPECT_EQ(ui.logPieces[1].text, QStringLiteral("ресурс не найден"));
  EXPECT_EQ(ui.logPieces[1].color, ErrorColor);
  EXPECT_FALSE(ui.logPieces[1].newLine);
  EXPECT_EQ(ui.LogLines(), (QStringList{"Проверка обновлений...ресурс не найден", kNotFound}));
  ASSERT_EQ(ui.questions.size(), 1);
  EXPECT_EQ(ui.questions[0].text, QStringLiteral("Ошибка загрузки данных\r\n") + kNotFound);
  EXPECT_TRUE(LogFileText().contains(QStringLiteral("Ошибка загрузки данных: HTTP/1.1 404 Not Found (HTTP 404)\r\n"
                                                    "Url: ") +
                                     session.servers.CurrentUrl() + "absent.ini"));
}

// A repeated attempt that fails again says so on a line of its own, never
// behind the explanation of the failure before it.
TEST_F(DownloadCalls, ATextAskedAgainFailsOnALineOfItsOwn) {
  const QString nobody = QStringLiteral("http://127.0.0.1:%1/version.ini").arg(ClosedLoopbackPort());
  // Yes, then no: the address is tried twice, and the second failure ends the call.
  ui.ScriptAnswer(true);
  ui.ScriptAnswer(false);
  AddLog(QStringLiteral("Проверка обновлений..."), NoteColor, true);
  EXPECT_EQ(DownloadText(context, nobody), QString());
  const QStringList lines = ui.LogLines();
  // Each attempt gives two lines, its step with "ошибка" appended and then the explanation. The
  // last line equals the second because both attempts fail for the same reason.
  ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("Проверка обновлений...ошибка"));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Нет соединения с сервером 127.0.0.1:")));
  EXPECT_EQ(lines[2], QStringLiteral("Повторная попытка...ошибка"));
  EXPECT_EQ(lines[3], lines[1]);
}

// A server that takes the request and never answers is a failure the player
// hears of, as a stalled answer, with the retry question.
TEST_F(DownloadCalls, SilentTextServerIsCutOffAtTheDeadlineAndSaysSo) {
  TRawServer mute(TRawServer::TBehaviour::NeverAnswer);
  ui.ScriptAnswer(false);
  AddLog(QStringLiteral("Проверка обновлений..."), NoteColor, true);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(DownloadText(context, mute.Url(QStringLiteral("version.ini"))), QString());
  // The lower bound shows that the call waited for the deadline and did not fail at once.
  EXPECT_GE(clock.elapsed(), 4000);
  const QString stalled =
      QStringLiteral("Сервер %1 перестал отвечать: время ожидания данных истекло. Повторите попытку позже.")
          .arg(QUrl(mute.Url(QString())).authority());
  EXPECT_EQ(Log(), (QStringList{QStringLiteral("Проверка обновлений...ошибка"), stalled}));
  ASSERT_EQ(ui.questions.size(), 1);
  EXPECT_EQ(ui.questions[0].text, QStringLiteral("Ошибка загрузки данных\r\n") + stalled);
  EXPECT_TRUE(LogFileText().contains(QStringLiteral("no complete answer before the text deadline")));
  // Cleared so that the emptiness checked below speaks for the second call alone.
  ui.logPieces.clear();
  EXPECT_EQ(DownloadText(context, session.servers.CurrentUrl() + "version.ini"),
            QStringLiteral("Version=12\r\nLauncherVer=6\r\n"))
      << "the next call has a deadline of its own";
  EXPECT_TRUE(ui.logPieces.isEmpty()) << Log().join('|').toStdString();
}

// The deadline is armed at 0 ms and again at about 300 ms, with an interval of 2000. The check
// comes at about 2100 ms, when a deadline kept from the first Arm has passed and one restarted at
// 300 would still run until 2300. Only once it has passed does Arm begin a new one.
TEST(TextDeadline, ARepeatedAttemptKeepsTheDeadlineUntilItHasPassed) {
  constexpr int kIntervalMs = 2000;
  TTextDeadline deadline(kIntervalMs);
  EXPECT_FALSE(deadline.Passed()) << "not armed";
  QElapsedTimer sinceFirst;
  sinceFirst.start();
  deadline.Arm();
  QThread::msleep(300);
  deadline.Arm();  // the repeated attempt, 300 ms later
  EXPECT_FALSE(deadline.Passed());
  // Past the first deadline, and short of where a restarted one would end.
  QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, kIntervalMs + 100 - sinceFirst.elapsed())));
  EXPECT_TRUE(deadline.Passed()) << "the first attempt's deadline held";
  deadline.Arm();
  EXPECT_FALSE(deadline.Passed()) << "a fresh deadline once the old one passed";
}

TEST_F(DownloadCalls, TextAnswersPastTheirCapAreRefusedWhole) {
  QByteArray longest(MaxTextAnswerBytes, '\0');
  for (qsizetype i = 0; i < longest.size(); ++i) longest[i] = static_cast<char>('0' + i % 10);
  Serve("/up/longest", longest);
  Serve("/up/too-long", longest + "X");

  EXPECT_EQ(DownloadText(context, session.servers.CurrentUrl() + "longest"), QString::fromLatin1(longest));
  EXPECT_TRUE(ui.logPieces.isEmpty());
  EXPECT_TRUE(ui.questions.isEmpty());

  ui.ScriptAnswer(false);
  EXPECT_EQ(DownloadText(context, session.servers.CurrentUrl() + "too-long"), QString())
      << "nothing of an answer past its cap is taken";
  ASSERT_EQ(ui.LogLines().size(), 2) << Log().join('|').toStdString();
  EXPECT_EQ(ui.logPieces[0].text, QStringLiteral("ошибка"));
  EXPECT_EQ(ui.logPieces[0].color, ErrorColor);
  ASSERT_EQ(ui.questions.size(), 1);
  EXPECT_EQ(ui.questions[0].text, QStringLiteral("Ошибка загрузки данных\r\n") + ui.logPieces.last().text);
}

// Each kind of failure is told in Russian by what happened and what to do:
// in the log, below the headline, and in the retry question. The library's
// own words, and the address, go to launcher.log.
TEST_F(DownloadCalls, EveryKindOfFailureIsToldInWordsOfItsOwn) {
  server.Routes().Get("/up/broken", [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
  server.Routes().Get("/up/loop", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/up/loop");
  });
  TRawServer cut(TRawServer::TBehaviour::CloseMidBody);
  TRawServer mute(TRawServer::TBehaviour::NeverAnswer);
  const int closedPort = ClosedLoopbackPort();
  const QString here = QStringLiteral("127.0.0.1:%1").arg(server.Port());
  const auto portOf = [](const QString& url) { return QStringLiteral("127.0.0.1:%1").arg(QUrl(url).port()); };
  struct TCase {
    const char* what;
    QString url;
    QString trustedAuthority;
    QString headline;
    QString text;
  };
  std::vector<TCase> cases = {
      {"404", server.Url(QStringLiteral("up/absent")), {}, QStringLiteral("Ошибка загрузки файла t.bin"), kNotFound},
      {"500", server.Url(QStringLiteral("up/broken")), {}, QStringLiteral("Ошибка загрузки файла t.bin"),
       QStringLiteral("Сервер ответил: 500 Internal Server Error. Сервер временно не может ответить: попробуйте позже "
                      "или выберите другой сервер обновлений.")},
      {"nobody listening", QStringLiteral("http://127.0.0.1:%1/f").arg(closedPort), {},
       QStringLiteral("Ошибка загрузки файла t.bin"),
       QStringLiteral("Нет соединения с сервером 127.0.0.1:%1: он не принимает соединения или недоступен. Проверьте "
                      "подключение к интернету; если оно в порядке, попробуйте позже или выберите другой сервер "
                      "обновлений.")
           .arg(closedPort)},
      {"connection cut", cut.Url(QStringLiteral("f")), {},
       QStringLiteral("Соединение с сервером прервано, файл t.bin получен не полностью"),
       QStringLiteral("Соединение с сервером %1 прервано до конца ответа. Проверьте подключение к интернету и "
                      "повторите попытку.")
           .arg(portOf(cut.Url(QString())))},
      {"answer stalls", mute.Url(QStringLiteral("f")), {}, QStringLiteral("Ошибка загрузки файла t.bin"),
       QStringLiteral("Сервер %1 перестал отвечать: время ожидания данных истекло. Повторите попытку позже.")
           .arg(portOf(mute.Url(QString())))},
      {"redirect loop", server.Url(QStringLiteral("up/loop")), {}, QStringLiteral("Ошибка загрузки файла t.bin"),
       QStringLiteral("Сервер %1 перенаправляет запрос больше 5 раз подряд. Сообщите об этом администрации проекта.")
           .arg(here)},
  };
  // The Windows tests have no HTTPS server of their own.
#if MIRVANE_TEST_TLS
  TTestAuthority authority;
  THttpTestServer secure(authority);
  const std::string plainFile = server.Url(QStringLiteral("up/plain.txt")).toStdString();
  secure.Routes().Get("/down", [plainFile](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plainFile, 301);
  });
  const QString secureHere = QStringLiteral("127.0.0.1:%1").arg(secure.Port());
  cases.push_back({"certificate not trusted", secure.Url(QStringLiteral("f")), {},
                   QStringLiteral("Ошибка загрузки файла t.bin"),
                   QStringLiteral("Сертификат сервера %1 не заслуживает доверия: защищённое соединение не установлено. "
                                  "Проверьте дату и время на компьютере; если они верны, сообщите об этом "
                                  "администрации проекта.")
                       .arg(secureHere)});
  cases.push_back({"https moved to http", secure.Url(QStringLiteral("down")), authority.CertificateFile(),
                   QStringLiteral("Ошибка загрузки файла t.bin"),
                   QStringLiteral("Сервер %1 перенаправляет защищённый запрос (https) на незащищённый адрес (http), и "
                                  "лаунчер по такому перенаправлению не переходит. Сообщите об этом администрации "
                                  "проекта.")
                       .arg(secureHere)});
#endif
  http.SetTimeouts(2000, 1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    http.TrustAuthorities(c.trustedAuthority);
    ui.logPieces.clear();
    ui.questions.clear();
    ui.ScriptAnswer(false);
    EXPECT_FALSE(DownloadFile(context, false, c.url, session.launcherDir + "t.bin", false, MaxServerFileBytes));
    EXPECT_EQ(Log(), (QStringList{c.headline, c.text}));
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_EQ(ui.questions[0].text, QStringLiteral("Ошибка загрузки файла t.bin\r\n") + c.text);
    EXPECT_TRUE(LogFileText().contains(c.headline + QStringLiteral(": "))) << LogFileText().toStdString();
    EXPECT_TRUE(LogFileText().contains(QStringLiteral("\r\nUrl: ") + c.url)) << LogFileText().toStdString();
  }
}

// A client file whose fetch broke off goes on from where it stopped at the
// repeated attempt when the server gives ranges, and starts over when it does
// not; either way what ends in place is whole, and its sum is the content's.
TEST_F(DownloadCalls, ABrokenFetchGoesOnFromWhereItStopped) {
  // Content that packs poorly, so the packed body is long enough to cut.
  QByteArray content(300000, '\0');
  uint32_t seed = 1;
  for (char& octet : content) {
    seed = seed * 1103515245u + 12345u;
    octet = static_cast<char>(seed >> 24);
  }
  const QByteArray packed = Packed(content);
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toUpper());
  constexpr int64_t kCut = 100000;
  const std::string rest = "bytes=" + std::to_string(kCut) + "-|\"v1\"";
  TMemoryStream buffer;
  uint32_t size = 0;
  const struct {
    const char* what;
    TRangeServer::TRanges ranges;
    std::function<bool(QString& digestOut)> call;
    std::function<bool()> whole;
  } cases[] = {
      {"a loose file, ranges given", TRangeServer::TRanges::Honoured,
       [&](QString& d) {
         return DownloadZipped(context, QStringLiteral("element\\big.bin"), session.launcherDir + "big.part", true, MaxServerFileBytes,
                               session.launcherDir + "big.bin", &d);
       },
       [&] { return ReadFile(QStringLiteral("big.part")) == content; }},
      {"a loose file, no ranges", TRangeServer::TRanges::Ignored,
       [&](QString& d) {
         return DownloadZipped(context, QStringLiteral("element\\big.bin"), session.launcherDir + "big.part", true, MaxServerFileBytes,
                               session.launcherDir + "big.bin", &d);
       },
       [&] { return ReadFile(QStringLiteral("big.part")) == content; }},
      {"a member, ranges given", TRangeServer::TRanges::Honoured,
       [&](QString& d) {
         return DownloadPckMember(context, QStringLiteral("element\\big.bin"), QStringLiteral("models\\big.bin"), MaxServerFileBytes, size,
                                  buffer, &d);
       },
       [&] { return buffer.Bytes() == packed && size == static_cast<uint32_t>(content.size()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TRangeServer line(packed, c.ranges, kCut);
    session.servers.SetUrl(line.Url(QString()));
    ui.questions.clear();
    ui.ScriptAnswer(true);
    QString got;
    ASSERT_TRUE(c.call(got));
    EXPECT_TRUE(c.whole());
    EXPECT_EQ(got, digest);
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(ui.questions[0].text.contains(QStringLiteral("прервано"))) << ui.questions[0].text.toStdString();
    EXPECT_EQ(line.Requests(), (std::vector<std::string>{"|", rest})) << "the second attempt asks for the rest";
  }
}

// A body longer than the bound its call was given is cut off there, for
// every kind of file call: nothing of it is kept, the call fails, and the
// player reads that the server sent more than was expected.
TEST_F(DownloadCalls, ABodyPastItsBoundIsCutOffAndNothingOfItIsKept) {
  // Packs at level 0, so the body is as large as its content.
  uLongf size = compressBound(4 * 1024 * 1024);
  QByteArray stored(static_cast<qsizetype>(size), '\0');
  const QByteArray zeros(4 * 1024 * 1024, '\0');
  compress2(reinterpret_cast<Bytef*>(stored.data()), &size, reinterpret_cast<const Bytef*>(zeros.constData()),
            static_cast<uLong>(zeros.size()), 0);
  stored.truncate(static_cast<qsizetype>(size));
  Serve("/up/element/large.bin", stored);
  constexpr int64_t kBound = 1024 * 1024;
  TMemoryStream buffer;
  uint32_t unzipped = 0;
  const struct {
    const char* call;
    std::function<bool()> run;
    QString target;  // the file the call would have written
  } cases[] = {
      {"DownloadFile",
       [&] { return DownloadFile(context, true, "element/large.bin", session.launcherDir + "f.bin", false, kBound); },
       QStringLiteral("f.bin")},
      {"DownloadZipped",
       [&] {
         return DownloadZipped(context, QStringLiteral("element\\large.bin"), session.launcherDir + "z.bin", true,
                               kBound);
       },
       QStringLiteral("z.bin")},
      {"DownloadPckMember",
       [&] {
         return DownloadPckMember(context, QStringLiteral("element\\large.bin"), QStringLiteral("m"), kBound,
                                  unzipped, buffer);
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    ui.ScriptAnswer(false);
    EXPECT_FALSE(c.run());
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(ui.questions[0].text.contains(QStringLiteral("прислал больше данных, чем ожидалось")))
        << ui.questions[0].text.toStdString();
    if (!c.target.isEmpty()) {
      EXPECT_FALSE(QFile::exists(PathOf(c.target))) << "nothing of it is kept";
    }
    EXPECT_EQ(buffer.Size(), 0) << "nothing of it is kept";
    ui.questions.clear();
  }
}

// A file fetched under a temporary name is shown under the name it will
// take: the status label and the failure's messages name it so.
TEST_F(DownloadCalls, AFileIsShownUnderTheNameItWillTake) {
  ASSERT_TRUE(DownloadFile(context, true, QStringLiteral("plain.txt"), session.launcherDir + "launcher.exe.new", false,
                           MaxServerFileBytes, TRetry::AskPlayer, {}, QStringLiteral("launcher.exe")));
  EXPECT_EQ(ui.statusTexts.last(), QStringLiteral("launcher.exe"));
  EXPECT_EQ(ReadFile(QStringLiteral("launcher.exe.new")), QByteArray("plain content"));
  ui.ScriptAnswer(false);
  EXPECT_FALSE(DownloadFile(context, true, QStringLiteral("absent"), session.launcherDir + "launcher.exe.new", false,
                            MaxServerFileBytes, TRetry::AskPlayer, {}, QStringLiteral("launcher.exe")));
  EXPECT_TRUE(Log().contains(QStringLiteral("Ошибка загрузки файла launcher.exe"))) << Log().join('|').toStdString();
}
