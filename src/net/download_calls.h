#pragma once
// The blocking download calls the rest of the launcher uses. Each runs its
// transfer on the calling thread (the operation's own), and after a failed
// transfer asks through the error dialog whether to try again; a repeated
// attempt starts on a fresh connection and builds its address anew, so a
// server switched in the dialog takes effect at once. A file call's repeated
// attempt at the same server continues a body that broke off (see
// TResumableBody).
//
// The file calls return true when the transfer ended without an error and no
// stop was requested; false when the player declined a repeated attempt, a
// stop was requested (the control's `cancelled` tells the two apart) or the
// launcher is closing.

#include "frontend/log_colors.h"
#include "pck/stream.h"

#include <QString>

#include <functional>

struct TOperationContext;
struct TOperationControl;
class TServerList;

// What a call does when its transfer failed: ask the player whether to try
// again (the error dialog), or give up at once, for a step whose failure must
// not hold up the operation it belongs to (the guild icons of an update run).
enum class TRetry { AskPlayer, GiveUp };

// A caller's judgement of what arrived, before a call takes it: empty when it
// is taken, otherwise why not, in a sentence for the player (the judge has
// told it in the log). A refusal counts as a failed transfer: nothing of it
// is kept, the reason goes into the retry question, and a repeated attempt
// fetches anew. `url` is the complete address it came from; for a text,
// `text` is what arrived.
using TFileJudge = std::function<QString(const QString& url)>;
using TTextJudge = std::function<QString(const QString& url, const QString& text)>;

// After a file call returned false: "отменено" on the step's line when a stop
// was requested, otherwise "Ошибка соединения с сервером обновлений." on a
// line of its own, both in `color`.
void ReportFailedFetch(const TOperationControl& control, TLogColor color);

// Every call takes at most `maxBody` bytes of body (as the server sends it,
// packed or not): a longer answer is cut off as soon as it passes the bound,
// nothing of it is kept, and the call fails as with any failed transfer
// ("Сервер прислал больше данных, чем ожидалось …").

// The largest packed body a client file may come as: the format's limit
// (an archive member's stored size has 32 bits).
inline constexpr int64_t MaxServerFileBytes = int64_t{4} * 1024 * 1024 * 1024 - 1;

// Fetches `url` (appended to the current server's address when `useServer`)
// into the file `target`, a step of its own: the status label names the file
// and the bar shows its bytes. With a `judge`, the file is kept only when it
// takes it. The status label, the messages and the retry question name the
// file `shownAs` (the target when empty: a file fetched under a temporary
// name is shown under the name it will take).
bool DownloadFile(const TOperationContext& context, bool useServer, const QString& url, const QString& target,
                  bool unzip, int64_t maxBody, TRetry retry = TRetry::AskPlayer, const TFileJudge& judge = {},
                  const QString& shownAs = {});

// The two calls of the engine, which fetch a file among the entries of a run:
// the bar keeps counting the run's entries, and the status label names the
// file with its own progress.
//
// Fetches the client file the server keeps at `serverPath` (relative to
// the current server's address) into `target`, inflated when `unzip`. The
// status label, the messages and the retry question name the file `shownAs`
// (the target when empty: a temporary file is shown under the name it will
// take). `contentDigest`, when given,
// receives the MD5 of the inflated content, taken as it was written (empty
// when it did not arrive whole).
bool DownloadZipped(const TOperationContext& context, const QString& serverPath, const QString& target, bool unzip,
                    int64_t maxBody, const QString& shownAs = QString(), QString* contentDigest = nullptr);

// Fetches an archive member, packed as the server sends it, into `buffer`
// (positioned at 0; a spill stream keeps a large one out of memory);
// `unzippedSize` is its inflated size, 0 when the bytes do not inflate or
// nothing was fetched. `contentDigest`, when given, receives the MD5 of the
// inflated content (empty when `unzippedSize` is 0).
bool DownloadPckMember(const TOperationContext& context, const QString& serverPath, const QString& memberName,
                       int64_t maxBody, uint32_t& unzippedSize, TStream& buffer, QString* contentDigest = nullptr);

// The complete address of a text, made anew for each attempt: a server
// switched at the retry question is the one asked next.
using TTextAddress = std::function<QString()>;

// Fetches a short text. Never fails outright: the text is empty when nothing
// usable came (a failed or cut-short answer included, also once the retries
// have run out), also when no answer came within the text deadline
// (TTextDeadline). With a `judge`, a text it refuses is no answer: empty.
QString DownloadText(const TOperationContext& context, const TTextAddress& address, TRetry retry = TRetry::AskPlayer,
                     const TTextJudge& judge = {});
// The same, from the fixed complete address `url`.
QString DownloadText(const TOperationContext& context, const QString& url, TRetry retry = TRetry::AskPlayer,
                     const TTextJudge& judge = {});

// The address of a client file on the current server of `servers`: its
// address and the server path with '/' separators, and a cache-defeating stamp.
QString ServerFileUrl(const TServerList& servers, const QString& serverPath);
