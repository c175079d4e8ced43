#include "net/http_client.h"

#include "net/environment_proxy.h"

#include <curl/curl.h>

#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

const char* const kAccept = "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
const char* const kUserAgent = "Mozilla/5.0 (Windows NT 6.3; WOW64; rv:29.0) Gecko/20100101 Firefox/29.0";

// What one request's callbacks share. A Get makes one request per address it
// is sent to (redirects) and one more when a range it asked for is refused.
struct TCurlTransfer {
  CURL* curl = nullptr;
  TStream* body = nullptr;
  const THttpProgress* progress = nullptr;
  int64_t maxBody = 0;
  const THttpResume* resume = nullptr;  // the range this request asks for, if any
  // Bytes of the whole body the caller holds: what it kept plus this answer's.
  int64_t received = 0;
  bool resumed = false;
  bool begun = false;
  bool tooLong = false;
  bool stopped = false;
  bool writeFailed = false;
  bool diskFull = false;
  bool unusable = false;
  bool rangeRefused = false;
  int64_t expected = 0;
  // The stall watch: bytes that arrived (head and body) since the request
  // began, and how many of them had when the current window opened.
  std::chrono::seconds stallTime{DefaultStallSeconds};
  std::chrono::steady_clock::time_point windowStart = std::chrono::steady_clock::now();
  int64_t arrived = 0;
  int64_t arrivedAtWindowStart = 0;
  bool stalled = false;
  QString writeError;
  // The head of the answer being read.
  QByteArray statusLine;
  QByteArray contentRange;
  QByteArray etag;
  QByteArray lastModified;
};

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
  } else if constexpr (kind == CURLINFO_STRING) {
    char* value = nullptr;
    curl_easy_getinfo(curl, Info, &value);
    return QByteArray(value);
  } else {
    static_assert(kind == CURLINFO_OFF_T, "only long, string and curl_off_t infos are read here");
    curl_off_t value = 0;
    curl_easy_getinfo(curl, Info, &value);
    return value;
  }
}

bool StopRequested(const TCurlTransfer& t) { return t.progress->shouldStop && t.progress->shouldStop(); }

// The first byte of "bytes 100-999/1000"; -1 when the header says no such thing.
int64_t RangeStart(const QByteArray& contentRange) {
  const QByteArray value = contentRange.trimmed();
  if (!value.startsWith("bytes ")) return -1;
  bool ok = false;
  const int64_t start = value.mid(6, value.indexOf('-') - 6).trimmed().toLongLong(&ok);
  return ok ? start : -1;
}

// The head is complete: a body that continues the kept one goes behind it;
// a whole body makes the caller drop what it kept; a range that does not
// start where the kept bytes end cannot be used at all.
bool TakeHead(TCurlTransfer& t) {
  const long status = CurlInfo<CURLINFO_RESPONSE_CODE>(t.curl);
  if (t.resume == nullptr || status < 200 || status >= 300) return true;
  if (status == 206) {
    if (RangeStart(t.contentRange) != t.resume->from) {
      t.rangeRefused = true;
      return false;
    }
    t.resumed = true;
    t.received = t.resume->from;
    return true;
  }
  try {
    if (t.resume->startOver) t.resume->startOver();
  } catch (const std::exception& error) {
    t.writeFailed = true;
    t.writeError = QString::fromUtf8(error.what());
    return false;
  }
  return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TCurlTransfer*>(user);
  t->arrived += static_cast<int64_t>(size * count);
  const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
  if (line.startsWith("HTTP/")) {
    t->statusLine = line;
    t->contentRange.clear();
    t->etag.clear();
    t->lastModified.clear();
    return size * count;
  }
  if (line.isEmpty()) return TakeHead(*t) ? size * count : 0;
  const qsizetype colon = line.indexOf(':');
  const QByteArray name = line.left(colon).trimmed().toLower();
  const QByteArray value = line.mid(colon + 1).trimmed();
  if (name == "content-range") t->contentRange = value;
  if (name == "etag") t->etag = value;
  if (name == "last-modified") t->lastModified = value;
  return size * count;
}

// Stores body bytes and reports them as progress. The answer to a failed
// request is never the file that was asked for, so an error status (or a
// redirect's own body) stores nothing.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TCurlTransfer*>(user);
  const auto bytes = static_cast<int64_t>(size * count);
  t->arrived += bytes;
  if (CurlInfo<CURLINFO_RESPONSE_CODE>(t->curl) >= 300) return size * count;
  // An answer longer than the limit keeps exactly the limit's worth, so what
  // a caller finds does not depend on how the answer was cut into blocks.
  const int64_t kept = std::min(bytes, t->maxBody - t->received);
  try {
    if (kept > 0) t->body->WriteBuffer(data, kept);
  } catch (const EDiskFull& error) {
    t->writeFailed = t->diskFull = true;
    t->writeError = QString::fromUtf8(error.what());
    return 0;
  } catch (const EBodyUnusable& error) {
    t->unusable = true;
    t->writeError = QString::fromUtf8(error.what());
    return 0;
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
    const int64_t before = t->resumed ? t->resume->from : 0;
    t->expected = expected > 0 ? before + expected : 0;
    if (t->progress->begin) t->progress->begin(t->expected);
  }
  if (t->progress->block) t->progress->block(t->received);
  if (StopRequested(*t)) {
    t->stopped = true;
    return 0;
  }
  return size * count;
}

// A window of the stall time that brought less than StallBytes: the server
// trickles (or holds back) its answer, and the transfer ends as stalled.
bool Stalled(TCurlTransfer& t) {
  const auto now = std::chrono::steady_clock::now();
  if (now - t.windowStart < t.stallTime) return false;
  if (t.arrived - t.arrivedAtWindowStart < StallBytes) return true;
  t.windowStart = now;
  t.arrivedAtWindowStart = t.arrived;
  return false;
}

int OnTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<TCurlTransfer*>(user);
  if (StopRequested(*t)) {
    t->stopped = true;
    return 1;
  }
  if (!Stalled(*t)) return 0;
  t->stalled = true;
  return 1;
}

// "host:port" of an address, as the player would recognise the server.
QString ServerOf(const QString& url) {
  const QUrl parsed(url);
  return parsed.port() >= 0 ? parsed.host() + QLatin1Char(':') + QString::number(parsed.port()) : parsed.host();
}

// "404 Not Found" from "HTTP/1.1 404 Not Found".
QString StatusText(const QByteArray& statusLine, int status) {
  const qsizetype space = statusLine.indexOf(' ');
  return space < 0 ? QString::number(status) : QString::fromLatin1(statusLine.mid(space + 1).trimmed());
}

THttpFailure FailureOfCode(CURLcode code, CURL* curl) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return THttpFailure::HostNotFound;
    case CURLE_COULDNT_RESOLVE_PROXY:
      return THttpFailure::ProxyNotFound;
    case CURLE_COULDNT_CONNECT:
      return THttpFailure::NoConnection;
    case CURLE_PEER_FAILED_VERIFICATION:
      return THttpFailure::CertificateUntrusted;
    // The connection ended while the answer was on its way: cut short,
    // closed before any answer, or reset.
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      return THttpFailure::ConnectionClosed;
    // A time-out before the connection stood is the connect time-out; after
    // it, the answer stalled, which is the read time-out.
    case CURLE_OPERATION_TIMEDOUT:
      return CurlInfo<CURLINFO_CONNECT_TIME_T>(curl) == 0 ? THttpFailure::ConnectTimeout : THttpFailure::ReadTimeout;
    default:
      return THttpFailure::Other;
  }
}

THttpOutcome Classify(CURLcode code, CURL* curl, const TCurlTransfer& t, const char* errorText) {
  THttpOutcome outcome;
  outcome.status = static_cast<int>(CurlInfo<CURLINFO_RESPONSE_CODE>(curl));
  outcome.statusText = StatusText(t.statusLine, outcome.status);
  outcome.resumed = t.resumed;
  outcome.expected = t.expected;
  outcome.validator = t.etag.isEmpty() || t.etag.startsWith("W/") ? t.lastModified : t.etag;
  if (code == CURLE_OK && outcome.status >= 300) {
    outcome.failure = THttpFailure::HttpStatus;
    outcome.message = t.statusLine.isEmpty() ? QStringLiteral("HTTP error %1").arg(outcome.status)
                                             : QString::fromLatin1(t.statusLine);
    return outcome;
  }
  if (code == CURLE_OK) return outcome;
  outcome.message = QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(code));
  if (t.tooLong) {
    outcome.failure = THttpFailure::TooLong;
    outcome.message = QStringLiteral("answer longer than %1 bytes").arg(t.maxBody);
  } else if (t.stopped) {
    outcome.failure = THttpFailure::Stopped;
    outcome.message = QStringLiteral("Transfer stopped on request");
  } else if (t.stalled) {
    outcome.failure = THttpFailure::ReadTimeout;
    outcome.message = QStringLiteral("less than %1 bytes arrived in %2 s: the answer stalled")
                          .arg(StallBytes)
                          .arg(t.stallTime.count());
  } else if (t.unusable) {
    outcome.failure = THttpFailure::Unusable;
    outcome.message = t.writeError;
  } else if (t.writeFailed) {
    outcome.failure = THttpFailure::WriteFailed;
    outcome.diskFull = t.diskFull;
    outcome.message = t.writeError;
  } else {
    outcome.failure = FailureOfCode(code, curl);
  }
  return outcome;
}

bool SchemeIs(const QUrl& url, const char* scheme) {
  return url.scheme().compare(QLatin1String(scheme), Qt::CaseInsensitive) == 0;
}

// Whether a redirect from `from` may be followed to `to`: None, or why not.
THttpFailure RedirectRefusal(const QString& from, const QString& to, int hopsSoFar) {
  if (hopsSoFar >= MaxRedirects) return THttpFailure::RedirectLoop;
  const QUrl target(to);
  if (!SchemeIs(target, "http") && !SchemeIs(target, "https")) return THttpFailure::ForeignRedirect;
  if (SchemeIs(QUrl(from), "https") && SchemeIs(target, "http")) return THttpFailure::InsecureRedirect;
  return THttpFailure::None;
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

struct THttpClient::TShared {
  CURLSH* share = nullptr;
  std::array<QMutex, CURL_LOCK_DATA_LAST> locks;
  std::atomic<int> connectTimeoutMs{2000};
  std::atomic<int> readTimeoutMs{300000};
  // Handles no request uses now, each with the connections it keeps open.
  // The last one given back is taken first, so a thread asking again finds
  // its own connection. libcurl cannot share one connection cache between
  // threads safely; a handle in use belongs to one thread.
  QMutex idleLock;
  std::vector<CURL*> idle;
  QByteArray authorities;  // under idleLock

  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<TShared*>(user)->locks[static_cast<size_t>(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<TShared*>(user)->locks[static_cast<size_t>(data)].unlock();
  }

  CURL* Take(QByteArray& authoritiesNow) {
    QMutexLocker guard(&idleLock);
    authoritiesNow = authorities;
    if (idle.empty()) return curl_easy_init();
    CURL* curl = idle.back();
    idle.pop_back();
    // Every option back to its default; open connections, the TLS session
    // and the name cache stay.
    curl_easy_reset(curl);
    return curl;
  }
  void GiveBack(CURL* curl) {
    // Nothing of the finished request's stack stays reachable from the
    // handle, which may close its connections long after.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    QMutexLocker guard(&idleLock);
    idle.push_back(curl);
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
  curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

THttpClient::~THttpClient() {
  for (CURL* curl : shared_->idle) curl_easy_cleanup(curl);
  curl_share_cleanup(shared_->share);
}

void THttpClient::SetTimeouts(int connectTimeoutMs, int readTimeoutMs) {
  shared_->connectTimeoutMs = connectTimeoutMs;
  shared_->readTimeoutMs = readTimeoutMs;
}

void THttpClient::CloseConnections() {
  std::vector<CURL*> idle;
  {
    QMutexLocker guard(&shared_->idleLock);
    idle.swap(shared_->idle);
  }
  for (CURL* curl : idle) curl_easy_cleanup(curl);
}

void THttpClient::TrustAuthorities(const QString& path) {
  QMutexLocker guard(&shared_->idleLock);
  shared_->authorities = path.toUtf8();
}

THttpOutcome THttpClient::Get(const QString& url, TStream& body, const THttpProgress& progress, int64_t maxBody,
                              const THttpResume* resume) {
  QByteArray authorities;
  CURL* curl = shared_->Take(authorities);
  if (!curl) {
    THttpOutcome outcome;
    outcome.failure = THttpFailure::Other;
    outcome.server = ServerOf(url);
    outcome.message = QStringLiteral("the HTTP library could not start a transfer");
    return outcome;
  }
  char errorText[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed below, one request each, so that every hop is
  // judged by the launcher's own rules.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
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
  if (!authorities.isEmpty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, authorities.constData());
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnTick);

  QString address = url;
  const THttpResume* range = resume != nullptr && resume->from > 0 ? resume : nullptr;
  THttpOutcome outcome;
  for (int hops = 0;;) {
    TCurlTransfer t;
    t.curl = curl;
    t.body = &body;
    t.progress = &progress;
    t.maxBody = maxBody;
    t.resume = range;
    t.stallTime = std::chrono::seconds(std::max(1, progress.stallSeconds));
    errorText[0] = '\0';
    curl_slist* headers = curl_slist_append(nullptr, kAccept);
    const QByteArray rangeText = range ? QByteArray::number(range->from) + '-' : QByteArray();
    const QByteArray ifRange = range && !range->validator.isEmpty() ? "If-Range: " + range->validator : QByteArray();
    if (!ifRange.isEmpty()) headers = curl_slist_append(headers, ifRange.constData());
    const QByteArray addressBytes = address.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, addressBytes.constData());
    curl_easy_setopt(curl, CURLOPT_RANGE, range ? rangeText.constData() : nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    outcome = Classify(code, curl, t, errorText);
    outcome.server = ServerOf(address);
    outcome.proxy = EnvironmentProxyFor(QUrl(address));
    // A range the server cannot give from where the kept bytes end: the
    // whole body, asked for anew.
    if (range && (t.rangeRefused || outcome.status == 416)) {
      try {
        if (range->startOver) range->startOver();
      } catch (const std::exception& error) {
        outcome.failure = THttpFailure::WriteFailed;
        outcome.message = QString::fromUtf8(error.what());
        break;
      }
      range = nullptr;
      continue;
    }
    const QString target = QString::fromUtf8(CurlInfo<CURLINFO_REDIRECT_URL>(curl));
    if (outcome.failure != THttpFailure::HttpStatus || !IsRedirect(outcome.status) || target.isEmpty()) break;
    const THttpFailure refusal = RedirectRefusal(address, target, hops);
    if (refusal != THttpFailure::None) {
      outcome.failure = refusal;
      outcome.message =
          QStringLiteral("%1 redirects to %2 (after %3 redirects)").arg(outcome.message, target).arg(hops);
      break;
    }
    address = target;
    ++hops;
  }
  shared_->GiveBack(curl);
  return outcome;
}
