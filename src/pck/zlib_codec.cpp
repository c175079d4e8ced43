#include "pck/zlib_codec.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

constexpr int64_t kChunk = 65535;

int ZlibLevel(int levelIndex) {
  switch (levelIndex) {
    case ZlibLevelNone: return 0;
    case ZlibLevelFastest: return 1;
    case ZlibLevelBest: return 9;
    default: return Z_DEFAULT_COMPRESSION;
  }
}

QString ZlibFailure(const z_stream& zs, int code) {
  // Z_BUF_ERROR means no progress was possible, which the callers meet once the input is used up.
  // Other codes without a zlib message show their number, such as 2 for Z_NEED_DICT.
  if (code == Z_BUF_ERROR) return QStringLiteral("zlib data end too early");
  return QStringLiteral("damaged zlib data (%1)").arg(zs.msg ? QString::fromLatin1(zs.msg) : QString::number(code));
}

// An inflate state that is released on every way out.
class TInflateState {
 public:
  TInflateState() {
    if (inflateInit(&zs) != Z_OK) throw EZlibError(QStringLiteral("zlib could not be initialised"));
  }
  ~TInflateState() { inflateEnd(&zs); }
  // A copy would share zlib's internal state, and both destructors would release it.
  TInflateState(const TInflateState&) = delete;
  TInflateState& operator=(const TInflateState&) = delete;
  z_stream zs{};
};

class TDeflateState {
 public:
  explicit TDeflateState(int level) {
    if (deflateInit(&zs, level) != Z_OK) throw EZlibError(QStringLiteral("zlib could not be initialised"));
  }
  ~TDeflateState() { deflateEnd(&zs); }
  TDeflateState(const TDeflateState&) = delete;
  TDeflateState& operator=(const TDeflateState&) = delete;
  z_stream zs{};
};

// Runs the inflate loop over input pulled from `source` (at most `count`
// bytes), handing every produced block to `sink`, which gives false to stop
// early. Returns false when the sink stopped it, true at the stream's end.
// Raises on damaged data and on input that ends before the stream does.
template <typename Sink>
bool InflateFrom(TStream& source, int64_t count, Sink&& sink) {
  TInflateState state;
  z_stream& zs = state.zs;
  std::vector<unsigned char> in(static_cast<size_t>(std::min(kChunk, count)));
  std::vector<unsigned char> out(static_cast<size_t>(kChunk));
  int64_t left = count;
  int code = Z_OK;
  while (code != Z_STREAM_END) {
    if (zs.avail_in == 0 && left > 0) {
      // Input is taken in blocks, so source can end up beyond the zlib stream's end: 100 packed
      // bytes with a count of 1000 may read all 1000.
      const int64_t got = source.Read(in.data(), std::min<int64_t>(left, static_cast<int64_t>(in.size())));
      if (got <= 0) throw EZlibError(QStringLiteral("zlib data end too early"));
      left -= got;
      zs.next_in = in.data();
      zs.avail_in = static_cast<uInt>(got);
    }
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    code = inflate(&zs, Z_NO_FLUSH);
    // With fresh output space every round, "no progress" means the input ran out.
    if (code != Z_OK && code != Z_STREAM_END) throw EZlibError(ZlibFailure(zs, code));
    const int64_t produced = static_cast<int64_t>(out.size()) - zs.avail_out;
    if (produced > 0 && !sink(reinterpret_cast<const char*>(out.data()), produced)) return false;
  }
  return true;
}

}  // namespace

QByteArray CompressBuffer(const char* data, int64_t length, int levelIndex) {
  // compressBound gives the worst-case size, so compress2 has room enough; it then overwrites
  // bound with the real size, to which packed is cut.
  uLongf bound = compressBound(static_cast<uLong>(length));
  QByteArray packed(static_cast<qsizetype>(bound), Qt::Uninitialized);
  const int code = compress2(reinterpret_cast<Bytef*>(packed.data()), &bound, reinterpret_cast<const Bytef*>(data),
                             static_cast<uLong>(length), ZlibLevel(levelIndex));
  if (code != Z_OK) throw EZlibError(QStringLiteral("zlib compression failed (%1)").arg(code));
  packed.truncate(static_cast<qsizetype>(bound));
  return packed;
}

QByteArray DecompressBuffer(const char* data, int64_t length, int64_t maxOutput) {
  TInflateState state;
  z_stream& zs = state.zs;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  zs.avail_in = static_cast<uInt>(length);
  QByteArray result;
  // One byte beyond the limit is room to see that the content goes past it; a
  // content of exactly maxOutput bytes still reaches its stream's end.
  const int64_t room = maxOutput < INT64_MAX ? maxOutput + 1 : maxOutput;
  // Starts at four times the input, at least 4096 and at most room: 1000 packed bytes give 4096,
  // 10,000 give 40,000, and a maxOutput of 100 gives 101.
  qsizetype capacity = static_cast<qsizetype>(std::min<int64_t>(std::max<int64_t>(length * 4, 4096), room));
  int code = Z_OK;
  while (code != Z_STREAM_END) {
    // Checked before growing, because capacity stops at room: a result that fills it is already
    // over the limit, and inflate would get no more output space.
    if (result.size() > maxOutput) throw EZlibError(QStringLiteral("zlib content exceeds %1 bytes").arg(maxOutput));
    if (result.size() == capacity)
      capacity = static_cast<qsizetype>(std::min<int64_t>(static_cast<int64_t>(capacity) * 2, room));
    const qsizetype done = result.size();
    result.resize(capacity);
    zs.next_out = reinterpret_cast<Bytef*>(result.data() + done);
    zs.avail_out = static_cast<uInt>(capacity - done);
    code = inflate(&zs, Z_NO_FLUSH);
    result.resize(capacity - static_cast<qsizetype>(zs.avail_out));
    if (code == Z_BUF_ERROR && zs.avail_in == 0) throw EZlibError(QStringLiteral("zlib data end too early"));
    if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) throw EZlibError(ZlibFailure(zs, code));
  }
  if (result.size() > maxOutput) throw EZlibError(QStringLiteral("zlib content exceeds %1 bytes").arg(maxOutput));
  return result;
}

void UnzipToStream(TStream& source, TStream& dest, int64_t count) {
  // InflateFrom would report a count of 0 as data that ends too early.
  if (count <= 0) return;
  InflateFrom(source, count, [&dest](const char* block, int64_t size) {
    dest.WriteBuffer(block, size);
    return true;
  });
}

int64_t GetUnzippedSize(TStream& stream, int64_t maxContent) {
  try {
    const int64_t start = stream.Position();
    const int64_t available = stream.Size() - start;
    if (available <= 0) return 0;
    int64_t total = 0;
    bool whole = false;
    try {
      whole = InflateFrom(stream, available, [&total, maxContent](const char*, int64_t size) {
        total += size;
        // Stops at the first block that passes the limit: with maxContent 100,000, full blocks
        // bring total to 65,535 and then 131,070, so the second ends the run and the result is
        // UnzippedSizeOverLimit.
        return total <= maxContent;
      });
    } catch (...) {
      // Puts the position back before the rethrow; the outer handler then turns the error into 0.
      stream.SetPosition(start);
      throw;
    }
    stream.SetPosition(start);
    return whole ? total : UnzippedSizeOverLimit;
  } catch (const std::exception&) {
    return 0;
  }
}

bool DeflateWithin(TStream& source, int64_t count, TStream& dest, int64_t limit) {
  TDeflateState state(9);
  z_stream& zs = state.zs;
  std::vector<unsigned char> in(static_cast<size_t>(std::clamp<int64_t>(count, 1, kChunk)));
  std::vector<unsigned char> out(static_cast<size_t>(kChunk));
  int64_t left = count;
  int64_t packed = 0;
  int code = Z_OK;
  while (code != Z_STREAM_END) {
    if (zs.avail_in == 0 && left > 0) {
      const int64_t chunk = std::min<int64_t>(left, static_cast<int64_t>(in.size()));
      source.ReadBuffer(in.data(), chunk);
      left -= chunk;
      zs.next_in = in.data();
      zs.avail_in = static_cast<uInt>(chunk);
    }
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // Z_FINISH waits until all input is consumed, then repeats until Z_STREAM_END, since the tail
    // may need more than one output block. A count of 0 starts with it and produces an empty zlib
    // stream.
    code = deflate(&zs, left == 0 && zs.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (code == Z_STREAM_ERROR) throw EZlibError(QStringLiteral("zlib compression failed"));
    const int64_t produced = static_cast<int64_t>(out.size()) - zs.avail_out;
    packed += produced;
    // Tested before the write, so dest never receives limit bytes: with limit 100, a total of 99
    // is written and 100 returns false.
    if (packed >= limit) return false;
    dest.WriteBuffer(out.data(), produced);
  }
  return true;
}

// Defined here so that the header needs no zlib.h. The destructor is defaulted below for the same
// reason: unique_ptr must see the full type to delete it.
struct TInflatingStream::TState {
  TInflateState inflater;
  std::vector<unsigned char> out = std::vector<unsigned char>(static_cast<size_t>(kChunk));
};

TInflatingStream::TInflatingStream(TStream& dest, int64_t maxContent)
    : state_(std::make_unique<TState>()), dest_(dest), maxContent_(maxContent) {}

TInflatingStream::~TInflatingStream() = default;

int64_t TInflatingStream::Read(void*, int64_t) { throw EStreamError(QStringLiteral("An inflating stream cannot be read")); }

int64_t TInflatingStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (offset != 0 || origin != TSeekOrigin::Current)
    throw EStreamError(QStringLiteral("An inflating stream cannot be moved in"));
  return taken_;
}

void TInflatingStream::SetSize(int64_t) { throw EStreamError(QStringLiteral("An inflating stream cannot be resized")); }

int64_t TInflatingStream::Write(const void* buffer, int64_t count) {
  taken_ += count;
  z_stream& zs = state_->inflater.zs;
  const auto* in = static_cast<const unsigned char*>(buffer);
  int64_t left = count;
  // zlib takes at most 4 GiB of input a call.
  while (left > 0 && !ended_ && problem_.isEmpty()) {
    const auto piece = static_cast<uInt>(std::min<int64_t>(left, std::numeric_limits<uInt>::max()));
    zs.next_in = const_cast<unsigned char*>(in);
    zs.avail_in = piece;
    while (zs.avail_in > 0 && !ended_ && problem_.isEmpty()) {
      zs.next_out = state_->out.data();
      zs.avail_out = static_cast<uInt>(state_->out.size());
      const int code = inflate(&zs, Z_NO_FLUSH);
      if (code != Z_OK && code != Z_STREAM_END) {
        problem_ = ZlibFailure(zs, code);
        break;
      }
      ended_ = code == Z_STREAM_END;
      const int64_t produced = static_cast<int64_t>(state_->out.size()) - zs.avail_out;
      produced_ += produced;
      if (produced_ > maxContent_) {
        problem_ = QStringLiteral("zlib content exceeds %1 bytes").arg(maxContent_);
        break;
      }
      try {
        if (produced > 0) dest_.WriteBuffer(state_->out.data(), produced);
      } catch (const EDiskFull& error) {
        writeFailed_ = diskFull_ = true;
        problem_ = QString::fromUtf8(error.what());
      } catch (const std::exception& error) {
        writeFailed_ = true;
        problem_ = QString::fromUtf8(error.what());
      }
    }
    in += piece;
    left -= piece;
  }
  return count;
}

struct TInflatingReader::TState {
  TInflateState inflater;
  std::vector<unsigned char> in = std::vector<unsigned char>(static_cast<size_t>(kChunk));
};

TInflatingReader::TInflatingReader(TStream& source, int64_t count, int64_t maxContent)
    : state_(std::make_unique<TState>()), source_(source), left_(count), maxContent_(maxContent) {}

TInflatingReader::~TInflatingReader() = default;

int64_t TInflatingReader::Read(void* buffer, int64_t count) {
  z_stream& zs = state_->inflater.zs;
  auto* out = static_cast<unsigned char*>(buffer);
  int64_t done = 0;
  while (done < count && !ended_) {
    if (zs.avail_in == 0 && left_ > 0) {
      const int64_t got =
          source_.Read(state_->in.data(), std::min<int64_t>(left_, static_cast<int64_t>(state_->in.size())));
      if (got <= 0) throw EZlibError(QStringLiteral("zlib data end too early"));
      left_ -= got;
      zs.next_in = state_->in.data();
      zs.avail_in = static_cast<uInt>(got);
    }
    const auto room = static_cast<uInt>(std::min<int64_t>(count - done, std::numeric_limits<uInt>::max()));
    zs.next_out = out + done;
    zs.avail_out = room;
    const int code = inflate(&zs, Z_NO_FLUSH);
    // Output space was given, so "no progress" means the packed bytes ran out.
    if (code != Z_OK && code != Z_STREAM_END) throw EZlibError(ZlibFailure(zs, code));
    ended_ = code == Z_STREAM_END;
    done += room - zs.avail_out;
    if (produced_ + done > maxContent_) throw EZlibError(QStringLiteral("zlib content exceeds %1 bytes").arg(maxContent_));
  }
  produced_ += done;
  return done;
}

int64_t TInflatingReader::Write(const void*, int64_t) {
  throw EStreamError(QStringLiteral("An inflating reader cannot be written"));
}

int64_t TInflatingReader::Seek(int64_t offset, TSeekOrigin origin) {
  // Staying where it is, asked either way, is no move.
  const bool stays = origin == TSeekOrigin::Current ? offset == 0 : origin == TSeekOrigin::Begin && offset == produced_;
  if (!stays)
    throw EStreamError(QStringLiteral("An inflating reader cannot be moved"));
  return produced_;
}

void TInflatingReader::SetSize(int64_t) { throw EStreamError(QStringLiteral("An inflating reader cannot be resized")); }

QString TInflatingStream::Problem() const {
  // Checked first, since ended_ can be true as well when writing the last block fails.
  if (!problem_.isEmpty()) return problem_;
  return ended_ ? QString() : QStringLiteral("zlib data end too early");
}
