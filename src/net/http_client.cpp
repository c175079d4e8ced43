#include "net/http_client.h"

#include <curl/curl.h>

#include <QMutex>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

namespace {

const char* const kAccept = "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
const char* const kUserAgent = "Mozilla/5.0 (Windows NT 6.3; WOW64; rv:29.0) Gecko/20100101 Firefox/29.0";

// What one transfer's callbacks share.
struct TCurlTransfer {
  CURL* curl = nullptr;
  TStream* body = nullptr;
  const THttpProgress* progress = nullptr;
  int64_t maxBody = 0;
  int64_t received = 0;
  bool begun = false;
  bool tooLong = false;
  bool stopped = false;
  bool writeFailed = false;
  QString writeError;
  QByteArray statusLine;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TCurlTransfer*>(user);
  const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
  if (line.startsWith("HTTP/")) t->statusLine = line;
  return size * count;
}

// curl_easy_getinfo with the value type libcurl documents for `Info`. The
// info's number carries that type, so reading into a wrong type does not
// compile.
template <CURLINFO Info>
auto CurlInfo(CURL* curl) {
  constexpr int kind = Info & CURLINFO_TYPEMASK;
  if constexpr (kind == CURLINFO_LONG) {
    long value = 0;
    curl_easy_getinfo(curl, Info, &value);
    return value;
  } else {
    static_assert(kind == CURLINFO_OFF_T, "only long and curl_off_t infos are read here");
    curl_off_t value = 0;
    curl_easy_getinfo(curl, Info, &value);
    return value;
  }
}

bool StopRequested(const TCurlTransfer& t) { return t.progress->shouldStop && t.progress->shouldStop(); }

// Stores body bytes and reports them as progress. The answer to a failed
// request is never the file that was asked for, so an error status stores
// nothing.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TCurlTransfer*>(user);
  const auto bytes = static_cast<int64_t>(size * count);
  if (CurlInfo<CURLINFO_RESPONSE_CODE>(t->curl) >= 300) return size * count;
  // An answer longer than the limit keeps exactly the limit's worth, so what
  // a caller finds does not depend on how the answer was cut into blocks.
  const int64_t kept = std::min(bytes, t->maxBody - t->received);
  try {
    if (kept > 0) t->body->WriteBuffer(data, kept);
  } catch (const std::exception& error) {
    t->writeFailed = true;
    t->writeError = QString::fromUtf8(error.what());
    return 0;
  }
  t->received += kept;
  if (kept < bytes) {
    t->tooLong = true;
    return 0;
  }
  if (!t->begun) {
    t->begun = true;
    const curl_off_t expected = CurlInfo<CURLINFO_CONTENT_LENGTH_DOWNLOAD_T>(t->curl);
    if (t->progress->begin) t->progress->begin(expected > 0 ? expected : 0);
  }
  if (t->progress->block) t->progress->block(t->received);
  if (StopRequested(*t)) {
    t->stopped = true;
    return 0;
  }
  return size * count;
}

int OnTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<TCurlTransfer*>(user);
  if (!StopRequested(*t)) return 0;
  t->stopped = true;
  return 1;
}

THttpOutcome Classify(CURLcode code, CURL* curl, const TCurlTransfer& t, const char* errorText) {
  THttpOutcome outcome;
  outcome.status = static_cast<int>(CurlInfo<CURLINFO_RESPONSE_CODE>(curl));
  const QString detail = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
  if (code == CURLE_OK && outcome.status >= 300) {
    outcome.failure = THttpFailure::HttpStatus;
    outcome.message = t.statusLine.isEmpty() ? QStringLiteral("HTTP error %1").arg(outcome.status)
                                             : QString::fromLatin1(t.statusLine);
    return outcome;
  }
  if (code == CURLE_OK) return outcome;
  outcome.message = detail;
  if (t.tooLong) {
    outcome.failure = THttpFailure::Other;
    outcome.message = QStringLiteral("Ответ сервера длиннее %1 байт").arg(t.maxBody);
    return outcome;
  }
  if (t.stopped) {
    outcome.failure = THttpFailure::Stopped;
    outcome.message = QStringLiteral("Transfer stopped on request");
    return outcome;
  }
  if (t.writeFailed) {
    outcome.failure = THttpFailure::Other;
    outcome.message = t.writeError;
    return outcome;
  }
  const curl_off_t connectTime = CurlInfo<CURLINFO_CONNECT_TIME_T>(curl);
  switch (code) {
    // The connection ended while the answer was on its way: cut short,
    // closed before any answer, or reset.
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
      outcome.failure = THttpFailure::ConnectionClosed;
      break;
    // A time-out before the connection stood is the connect time-out; after
    // it, the answer stalled, which is the read time-out.
    case CURLE_OPERATION_TIMEDOUT:
      outcome.failure = connectTime == 0 ? THttpFailure::ConnectTimeout : THttpFailure::Other;
      break;
    default:
      outcome.failure = THttpFailure::Other;
  }
  return outcome;
}

}  // namespace

struct THttpClient::TShared {
  CURLSH* share = nullptr;
  std::array<QMutex, CURL_LOCK_DATA_LAST> locks;
  std::atomic<int> connectTimeoutMs{2000};
  std::atomic<int> readTimeoutMs{300000};

  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<TShared*>(user)->locks[static_cast<size_t>(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<TShared*>(user)->locks[static_cast<size_t>(data)].unlock();
  }
};

void THttpClient::InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

THttpClient::THttpClient() : shared_(std::make_unique<TShared>()) {
  InitLibrary();
  shared_->share = curl_share_init();
  curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, &TShared::Lock);
  curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, &TShared::Unlock);
  curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

THttpClient::~THttpClient() { curl_share_cleanup(shared_->share); }

void THttpClient::SetTimeouts(int connectTimeoutMs, int readTimeoutMs) {
  shared_->connectTimeoutMs = connectTimeoutMs;
  shared_->readTimeoutMs = readTimeoutMs;
}


THttpOutcome THttpClient::Get(const QString& url, TStream& body, const THttpProgress& progress, int64_t maxBody) {
  CURL* curl = curl_easy_init();
  if (!curl) return {THttpFailure::Other, 0, QStringLiteral("the HTTP library could not start a transfer")};
  TCurlTransfer t;
  t.curl = curl;
  t.body = &body;
  t.progress = &progress;
  t.maxBody = maxBody;
  char errorText[CURL_ERROR_SIZE] = {};
  curl_slist* headers = curl_slist_append(nullptr, kAccept);
  const QByteArray address = url.toUtf8();

  curl_easy_setopt(curl, CURLOPT_URL, address.constData());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_SHARE, shared_->share);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(shared_->connectTimeoutMs.load()));
  // libcurl has no read time-out of its own: a transfer that moves less than
  // one byte a second for that long is given up.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(shared_->readTimeoutMs / 1000)));
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnTick);
  const CURLcode code = curl_easy_perform(curl);
  THttpOutcome outcome = Classify(code, curl, t, errorText);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return outcome;
}
