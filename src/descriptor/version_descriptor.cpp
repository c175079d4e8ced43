#include "descriptor/version_descriptor.h"

#include <algorithm>

namespace {

void AddLine(QByteArray& out, const QString& key, const QString& value) {
  out += (key + QLatin1Char('=') + value).toLatin1();
  out += "\r\n";
}

constexpr qsizetype kSha256HexDigits = 64;
constexpr qsizetype kMaxSizeDigits = 18;

bool AllOf(QStringView text, bool (*fits)(QChar)) { return std::all_of(text.begin(), text.end(), fits); }

}  // namespace

std::optional<TManifestReference> ReadManifestReference(const TDescriptorText& text) {
  const std::optional<QString> value = text.Value(ManifestKey);
  if (!value) return std::nullopt;
  const qsizetype blank = value->indexOf(QLatin1Char(' '));
  if (blank < 1 || blank > kMaxSizeDigits) return std::nullopt;
  const QStringView size = QStringView(*value).left(blank);
  const QStringView hex = QStringView(*value).mid(blank + 1);
  if (!AllOf(size, [](QChar c) { return c >= u'0' && c <= u'9'; }) || hex.size() != kSha256HexDigits ||
      !AllOf(hex, [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }))
    return std::nullopt;
  return TManifestReference{size.toLongLong(), QByteArray::fromHex(hex.toLatin1())};
}

std::optional<int64_t> ReadFullClientBytes(const TDescriptorText& text) {
  const std::optional<QString> value = text.Value(FullClientBytesKey);
  if (!value || value->isEmpty() || value->size() > kMaxSizeDigits ||
      !AllOf(*value, [](QChar c) { return c >= u'0' && c <= u'9'; }))
    return std::nullopt;
  return value->toLongLong();
}

TVersionDescriptor ReadVersionDescriptor(const TDescriptorText& text) {
  TVersionDescriptor descriptor;
  descriptor.version = text.Number(VersionKey);
  descriptor.launcherVer = text.Number(LauncherVerKey);
  descriptor.manifest = ReadManifestReference(text);
  descriptor.fullClientBytes = ReadFullClientBytes(text);
  // Launchers take no more than MaxServerCount servers; a larger count would
  // only cost time and memory here.
  const int count = std::min(text.Number(ServersCountKey), MaxServerCount);
  if (count < 1) return descriptor;
  QList<TDescriptorServer> servers;
  for (int n = 1; n <= count; ++n)
    servers.append({text.Value(ServerHostKey(n)).value_or(QString()), text.Value(ServerNameKey(n)).value_or(QString())});
  descriptor.servers = servers;
  return descriptor;
}

QByteArray FormatVersionDescriptor(const TVersionDescriptor& descriptor) {
  QByteArray out;
  AddLine(out, VersionKey, QString::number(descriptor.version));
  AddLine(out, LauncherVerKey, QString::number(descriptor.launcherVer));
  if (descriptor.manifest)
    AddLine(out, ManifestKey,
            QString::number(descriptor.manifest->size) + QLatin1Char(' ') +
                QString::fromLatin1(descriptor.manifest->sha256.toHex()));
  if (descriptor.fullClientBytes) AddLine(out, FullClientBytesKey, QString::number(*descriptor.fullClientBytes));
  if (!descriptor.servers) return out;
  AddLine(out, ServersCountKey, QString::number(descriptor.servers->size()));
  for (qsizetype i = 0; i < descriptor.servers->size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    AddLine(out, ServerHostKey(n), descriptor.servers->at(i).host);
    AddLine(out, ServerNameKey(n), descriptor.servers->at(i).name);
  }
  return out;
}

// Returns an empty string for a usable value, otherwise a phrase telling what is wrong with it.
QString DescriptorValueProblem(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("it is empty");
  for (const QChar c : text) {
    if (c.unicode() > 0x7E)
      return QStringLiteral(
          "it has characters other than ASCII, and launchers read version.ini one byte per "
          "character, so they would show it garbled");
    // A line break in a value would end its line early, and the rest would be read as a line of
    // its own.
    if (c.unicode() < 0x20) return QStringLiteral("it has a control character");
  }
  return {};
}
