#pragma once
// Builds archive bytes record by record, with zlib called directly, so tests
// read archives that the library under test did not write — and can build
// the odd or damaged ones real archives sometimes are.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QtEndian>

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace fixture {

inline constexpr uint32_t kKey1 = 0xA8937462;
inline constexpr uint32_t kKey2 = 0xF1A43653;
inline const QByteArray kSignature = QByteArray::fromHex(
    "416E67656C6963612046696C65205061636B6167652C20506572666563742057"
    "6F726C642E");

inline void PutU32(QByteArray& out, uint32_t value) {
  uchar bytes[4];
  qToLittleEndian(value, bytes);
  out.append(reinterpret_cast<const char*>(bytes), 4);
}

inline uint32_t GetU32(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<uint32_t>(reinterpret_cast<const uchar*>(bytes.constData() + at));
}

inline QByteArray Zlib(const QByteArray& data, int level = Z_DEFAULT_COMPRESSION) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  QByteArray out(static_cast<qsizetype>(size), '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
            static_cast<uLong>(data.size()), level);
  out.truncate(static_cast<qsizetype>(size));
  return out;
}

// The 272 on-disk bytes of an entry; `path` is taken as stored bytes.
inline QByteArray EntryBytes(const QByteArray& path, uint32_t offset, uint32_t dsize, uint32_t csize) {
  QByteArray entry = path.left(260);
  entry.append(QByteArray(260 - entry.size(), '\0'));
  PutU32(entry, offset);
  PutU32(entry, dsize);
  PutU32(entry, csize);
  return entry;
}

inline QByteArray Tail(uint32_t tableOffset, uint32_t count) {
  QByteArray tail;
  PutU32(tail, 0xFDFDFEEE);
  PutU32(tail, 0x00020002);
  PutU32(tail, tableOffset ^ kKey1);
  tail.append(kSignature);
  tail.append(QByteArray(256 - kSignature.size(), '\0'));
  PutU32(tail, 0xF00DBEEF);
  PutU32(tail, count);
  PutU32(tail, 0x00020002);
  return tail;
}

enum class TRecordForm { Packed, Raw, Oversized };

struct TRecord {
  QByteArray path;
  uint32_t offset = 0;
  uint32_t dsize = 0;
  uint32_t csize = 0;
  TRecordForm form = TRecordForm::Packed;
  bool garbleFirstWord = false;
  QByteArray storedOverride;  // replaces the record's stored bytes entirely
  uint32_t claimedLength = 0;  // when set, the length the record gives instead of its real one
};

class TArchiveBuilder {
 public:
  // Appends stored bytes to the data area and returns their offset.
  uint32_t AddData(const QByteArray& stored) {
    const auto offset = static_cast<uint32_t>(12 + data_.size());
    data_.append(stored);
    return offset;
  }
  // A member stored packed when zlib makes it smaller, raw otherwise.
  void AddMember(const QByteArray& path, const QByteArray& content, TRecordForm form = TRecordForm::Packed) {
    const QByteArray packed = Zlib(content, 9);
    const bool usePacked = packed.size() < content.size();
    const QByteArray& stored = usePacked ? packed : content;
    const uint32_t offset = AddData(stored);
    records_.push_back({path, offset, static_cast<uint32_t>(content.size()), static_cast<uint32_t>(stored.size()), form,
                        false, {}});
  }
  void AddRecord(const TRecord& record) { records_.push_back(record); }

  QByteArray Bytes() const {
    QByteArray out;
    PutU32(out, 0x4DCA23EF);
    PutU32(out, 0);  // size, filled in below
    PutU32(out, 0x56A089B7);
    out.append(data_);
    const auto tableOffset = static_cast<uint32_t>(out.size());
    for (const TRecord& r : records_) {
      QByteArray stored = StoredRecord(r);
      const auto n = r.claimedLength != 0 ? r.claimedLength : static_cast<uint32_t>(stored.size());
      PutU32(out, r.garbleFirstWord ? 0x12345678u : n ^ kKey1);
      PutU32(out, n ^ kKey2);
      out.append(stored);
    }
    out.append(Tail(tableOffset, static_cast<uint32_t>(records_.size())));
    uchar size[4];
    qToLittleEndian(static_cast<uint32_t>(out.size()), size);
    out.replace(4, 4, reinterpret_cast<const char*>(size), 4);
    return out;
  }

  void WriteTo(const QString& file) const {
    QFile f(file);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(Bytes());
  }

 private:
  QByteArray data_;
  std::vector<TRecord> records_;

  static QByteArray StoredRecord(const TRecord& r) {
    if (!r.storedOverride.isNull()) return r.storedOverride;
    const QByteArray entry = EntryBytes(r.path, r.offset, r.dsize, r.csize);
    switch (r.form) {
      case TRecordForm::Raw: return entry;
      case TRecordForm::Oversized: return entry + QByteArray(28, '\x5A');
      default: return Zlib(entry);
    }
  }
};

// Bytes that do not compress, the same for the same seed.
inline QByteArray RandomBytes(int count, quint32 seed) {
  QRandomGenerator random(seed);
  QByteArray bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(random.bounded(256));
  return bytes;
}

inline QByteArray ReadAll(const QString& file) {
  QFile f(file);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

inline void WriteAll(const QString& file, const QByteArray& bytes) {
  QFile f(file);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(bytes);
}

}  // namespace fixture
