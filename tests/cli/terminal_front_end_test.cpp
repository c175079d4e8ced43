#include "cli/terminal_front_end.h"
#include "cli/terminal_palette.h"

#include "cli/progress_line.h"
#include "frontend/progress_text.h"
#include "common/operation_test.h"
#include "common/stand_in_game.h"
#include "frontend/game_process.h"

#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Standard input taken from /dev/null for one test, as under a script or CI:
// nobody at a terminal can answer.
class TNoTerminalInput {
 public:
  // The original descriptor is duplicated in the initialiser, before the body's dup2 closes it;
  // otherwise there would be nothing to put back.
  TNoTerminalInput() : saved_(::dup(STDIN_FILENO)) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::close(null);
  }
  ~TNoTerminalInput() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

// Standard output taken into a file for one test, to read what a script
// would have read.
class TCapturedOutput {
 public:
  explicit TCapturedOutput(const QString& path) : path_(path), saved_(::dup(STDOUT_FILENO)) {
    // O_TRUNC matters because the game test captures to the same file name in both its cases: text
    // left from --yes would be counted under --no.
    const int file = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
  }
  // Covers a test that leaves before calling Text(); after Text() it does nothing.
  ~TCapturedOutput() { Restore(); }
  // A copy would hold the same saved descriptor and close it a second time.
  TCapturedOutput(const TCapturedOutput&) = delete;
  TCapturedOutput& operator=(const TCapturedOutput&) = delete;

  // Ends the capture and returns what was written.
  QString Text() {
    // Restoring first also lets later failure messages reach the real output instead of the file.
    Restore();
    QFile file(path_);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

 private:
  void Restore() {
    // -1 marks the stream as already restored. Without it the destructor would reuse a descriptor
    // number that was closed, and perhaps since given to another file.
    if (saved_ < 0) return;
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

  QString path_;
  int saved_;
};

using TerminalFrontEnd = OperationTest;

// A running game is asked about once: --yes then waits for it to end, checking
// every second, --no gives up at once. The question never floods the output.
TEST_F(TerminalFrontEnd, TheGameQuestionIsAskedOnceAndThenTheUpdateWaits) {
  const TNoTerminalInput noTerminal;
  const QString question = QStringLiteral("Закройте игру перед началом установки обновления");
  const struct {
    TAnswerMode mode;
    bool goesOn;
  } cases[] = {{TAnswerMode::Yes, true}, {TAnswerMode::No, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.goesOn ? "--yes" : "--no");
    TStandInGame game(session);
    ASSERT_TRUE(game.Start());
    // The game ends a little later, unless the case ended first.
    const QObject caseAlive;
    // caseAlive is the timer's context object. Declared after game, it is destroyed first, which
    // drops a pending call before the lambda's reference dangles. At 2.5 seconds the wait spans
    // several checks, so a question repeated on each would be counted.
    QTimer::singleShot(2500, &caseAlive, [&game] { game.Stop(); });
    TCapturedOutput output(PathOf(QStringLiteral("output.txt")));
    TTerminal terminal(false);
    TTerminalFrontEnd frontEnd(terminal, c.mode, 3, session, control);
    SetFrontEnd(&frontEnd);
    // On a thread of its own, as the command's operation runs it.
    bool closed = false;
    // The timer fires on this thread, so its events must keep running during the wait; otherwise
    // the game would not stop and --yes would go on waiting.
    RunWorkerAndWait([&closed, this] { closed = EnsureGameClosed(session, control); });
    frontEnd.Finish();
    // The fixture's front end goes back before the local one leaves scope, so no pointer to a dead
    // object stays registered.
    SetFrontEnd(&ui);
    const QString text = output.Text();
    EXPECT_EQ(closed, c.goesOn) << text.toStdString();
    EXPECT_EQ(text.count(question), 1) << text.toStdString();
    EXPECT_EQ(text.contains(QStringLiteral("Ожидание закрытия игры...")), c.goesOn) << text.toStdString();
  }
}

TEST_F(TerminalFrontEnd, QuestionsFollowTheAnswerModeAndNeverHangWithoutATerminal) {
  const TNoTerminalInput noTerminal;
  const struct {
    TAnswerMode mode;
    bool answer;
    // Tells a refusal chosen by --no from one given because nobody could answer; both return
    // false.
    bool unanswered;
  } cases[] = {
      {TAnswerMode::Yes, true, false},
      {TAnswerMode::No, false, false},
      {TAnswerMode::Ask, false, true},
  };
  for (const auto& c : cases) {
    TTerminal terminal(false);
    // A new front end for each case, so an unanswered mark cannot carry over to the next.
    TTerminalFrontEnd frontEnd(terminal, c.mode, 3, session, control);
    EXPECT_EQ(frontEnd.AskYesNo(QStringLiteral("Продолжить проверку с места остановки?")), c.answer);
    EXPECT_EQ(frontEnd.AskOkCancel(QStringLiteral("Закройте игру"), TQuestionIcon::Warning), c.answer);
    EXPECT_EQ(frontEnd.QuestionUnanswered(), c.unanswered);
  }
}

TEST_F(TerminalFrontEnd, TheRetryQuestionGivesUpWithNoOrWhenNoRetriesAreLeft) {
  const TNoTerminalInput noTerminal;
  TTerminal terminal(false);
  TTerminalFrontEnd refusing(terminal, TAnswerMode::No, 3, session, control);
  EXPECT_FALSE(refusing.AskRetry(QStringLiteral("Ошибка загрузки данных")));
  TTerminalFrontEnd exhausted(terminal, TAnswerMode::Ask, 0, session, control);
  EXPECT_FALSE(exhausted.AskRetry(QStringLiteral("Ошибка загрузки данных")));
  // Set last because the front ends share this control. Yes with three retries gives no other
  // ground for refusing, so the result rests on the cancellation.
  control.cancelled = true;
  TTerminalFrontEnd stopped(terminal, TAnswerMode::Yes, 3, session, control);
  EXPECT_FALSE(stopped.AskRetry(QStringLiteral("Ошибка загрузки данных"))) << "a stop is not retried";
}

TEST(ProgressLine, ShowsTheFilesOwnProgressAndTheOperationsBar) {
  const qint64 mib = 1024 * 1024;
  const struct {
    const char* what;
    qint64 completed;
    qint64 total;
    TProgressUnit unit;
    // Bytes done, bytes in total (0 when not announced) and bytes per second (-1 leaves the rate
    // out). The bar has 20 marks: 512 of 2048 fills 5 and reads 25%.
    TFileFigures file;
    const char* expected;
  } cases[] = {
      {"nothing yet", 0, 0, TProgressUnit::Bytes, {}, "launcher.exe"},
      {"a file that is the step", 512, 2048, TProgressUnit::Bytes, {512, 2048, -1},
       "launcher.exe [#####---------------] 25% 512 Б из 2,0 КБ"},
      {"its rate", 3 * mib, 3 * mib, TProgressUnit::Bytes, {3 * mib, 3 * mib, 1536},
       "launcher.exe [####################] 100% 3,0 МБ из 3,0 МБ, 1,5 КБ/с"},
      {"size not announced", 4096, 0, TProgressUnit::Bytes, {4096, 0, 2048}, "launcher.exe 4,0 КБ, 2,0 КБ/с"},
      {"more than announced", 5000, 1000, TProgressUnit::Bytes, {5000, 1000, -1},
       "launcher.exe [####################] 100% 4,9 КБ из 1000 Б"},
      {"a file among a run's entries", 12, 48, TProgressUnit::Entries, {mib, 2 * mib, 350 * 1024},
       "launcher.exe (1,0 МБ из 2,0 МБ, 350,0 КБ/с) [#####---------------] 25% 12 из 48"},
      {"its size not announced", 12, 48, TProgressUnit::Entries, {2048, 0, -1},
       "launcher.exe (2,0 КБ) [#####---------------] 25% 12 из 48"},
      {"entries checked, nothing fetched", 12, 48, TProgressUnit::Entries, {},
       "launcher.exe [#####---------------] 25% 12 из 48"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ProgressLineText(QStringLiteral("launcher.exe"), c.completed, c.total, c.unit, c.file).toStdString(),
              c.expected);
  }
}

// What the status line shows after the calls an operation makes, step by
// step: each figure stays with what it counts.
TEST(ProgressLine, EachFigureEndsWithWhatItCounted) {
  using TStep = std::function<void(TProgressLine&)>;
  const auto status = [](const char* text) {
    return TStep([text](TProgressLine& l) { l.SetStatus(QString::fromUtf8(text)); });
  };
  const auto total = [](qint64 n, TProgressUnit unit) {
    return TStep([n, unit](TProgressLine& l) { l.SetTotal(n, unit); });
  };
  const auto completed = [](qint64 n) { return TStep([n](TProgressLine& l) { l.SetCompleted(n); }); };
  const auto file = [](qint64 received, qint64 size) {
    return TStep([received, size](TProgressLine& l) { l.SetFile({received, size, -1}); });
  };
  // A list of 618 bytes fetched whole, as the update run leaves it.
  const std::vector<TStep> listFetched = {status("update11.list"), completed(0), total(618, TProgressUnit::Bytes),
                                          file(0, 618), completed(618), file(618, 618)};
  const auto then = [&listFetched](std::initializer_list<TStep> more) {
    std::vector<TStep> steps = listFetched;
    steps.insert(steps.end(), more);
    return steps;
  };
  const struct {
    const char* what;
    std::vector<TStep> steps;
    const char* expected;
  } cases[] = {
      {"a list fetched", listFetched, "update11.list [####################] 100% 618 Б из 618 Б"},
      {"the engine's entries after a list's bytes", then({total(68, TProgressUnit::Entries)}),
       "update11.list [--------------------] 0% 0 из 68"},
      {"the next list's name", then({status("update12.list")}), "update12.list"},
      {"the next list on its way", then({status("update12.list"), completed(0), total(2048, TProgressUnit::Bytes),
                                         completed(512), file(512, 2048)}),
       "update12.list [#####---------------] 25% 512 Б из 2,0 КБ"},
      {"a new status among entries keeps their count",
       {total(48, TProgressUnit::Entries), completed(12), status("a.txt (25%)"), file(1024, 4096),
        status("Проверка 13/48")},
       "Проверка 13/48 [#####---------------] 25% 12 из 48"},
      {"a stop's empty bar", {total(48, TProgressUnit::Entries), completed(12), status("Проверка 12/48"), completed(0),
                              total(0, TProgressUnit::Bytes)},
       "Проверка 12/48"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TProgressLine line;
    for (const TStep& step : c.steps) step(line);
    EXPECT_EQ(line.Text().toStdString(), c.expected);
  }
}

TEST(ProgressText, TheLabelGivesAFilesPercentOrItsBytes) {
  // A percent when the total is known, capped at 100 (3000 of 2048 would be 146%); with a total of
  // 0, the bytes themselves, 1536 / 1024 = 1,5 КБ.
  EXPECT_EQ(FileProgressText(512, 2048), "25%");
  EXPECT_EQ(FileProgressText(3000, 2048), "100%");
  EXPECT_EQ(FileProgressText(1536, 0), "1,5 КБ");
}

// WCAG's relative luminance of an sRGB colour, and the contrast of two.
double Luminance(TLogColor rgb) {
  // The shift picks a channel of 0xRRGGBB: 16 red, 8 green, 0 blue. The value is scaled to 0..1
  // and its gamma undone, so 0x80 gives about 0.22, not 0.5.
  const auto channel = [rgb](int shift) {
    const double c = static_cast<double>((rgb >> shift) & 0xFF) / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(16) + 0.7152 * channel(8) + 0.0722 * channel(0);
}

double Contrast(TLogColor a, TLogColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  // Taking the lighter over the darker makes the order of arguments irrelevant. The result runs
  // from 1 for equal colours to 1.05 / 0.05 = 21 for white and black.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(TerminalColours, PlainTextKeepsTheTerminalsColourAndAccentsReadOnLightAndDark) {
  const struct {
    const char* what;
    TLogColor color;
    bool accented;
  } cases[] = {
      {"plain step", TextColor, false},         {"heading", NoteColor, false},
      {"welcome", WelcomeColor, false},         {"error", ErrorColor, true},
      {"check error", CheckErrorColor, true},   {"done", DoneColor, true},
      {"check done", CheckDoneColor, true},     {"up to date", UpToDateColor, true},
      {"number", NumberColor, true},
  };
  const struct {
    const char* name;
    TLogColor rgb;
  } backgrounds[] = {{"light", 0xFFFFFF}, {"dark", 0x000000}, {"dark grey", 0x1E1E1E}, {"paper", 0xFDF6E3}};
  for (const auto& c : cases) {
    const std::optional<int> accent = TerminalAccent(c.color);
    EXPECT_EQ(accent.has_value(), c.accented) << c.what;
    // Plain colours have no palette index, and dereferencing the empty optional would be
    // undefined.
    if (!accent) continue;
    // One accent must serve all backgrounds: 3.5 against white needs a luminance of at most 0.25,
    // against black at least 0.125, and the grey and paper narrow that to roughly 0.17 to 0.23.
    for (const auto& background : backgrounds)
      EXPECT_GE(Contrast(XtermPaletteRgb(*accent), background.rgb), 3.5) << c.what << " on " << background.name;
  }
  // Errors, successes and numbers stay apart from each other.
  EXPECT_NE(TerminalAccent(ErrorColor), TerminalAccent(DoneColor));
  EXPECT_NE(TerminalAccent(ErrorColor), TerminalAccent(NumberColor));
  EXPECT_NE(TerminalAccent(DoneColor), TerminalAccent(NumberColor));
  // One sample from the colour cube, 160 = 16 + 36 * 4, red level 4 (0xD7), and one from the grey
  // ramp, 8 + 10 * (244 - 232) = 0x80.
  EXPECT_EQ(XtermPaletteRgb(160), 0xD70000u);
  EXPECT_EQ(XtermPaletteRgb(244), 0x808080u);
}

}  // namespace
