/*
 * Converts between descriptor text and TVersionDescriptor, and checks single values for use in
 * such text. Reading is lenient about servers, keeping gaps as empty strings, but a version or
 * count that is not a number ends it with EVersionValueError.
 */
#include "descriptor/version_descriptor.h"

#include <algorithm>

namespace {

void AddLine(QByteArray& out, const QString& key, const QString& value) {
  out += (key + QLatin1Char('=') + value).toLatin1();
  out += "\r\n";
}

}  // namespace

TVersionDescriptor ReadVersionDescriptor(const TDescriptorText& text) {
  TVersionDescriptor descriptor;
  descriptor.version = text.Number(VersionKey);
  descriptor.launcherVer = text.Number(LauncherVerKey);
  // Launchers take no more than MaxServerCount servers; a larger count would
  // only cost time and memory here.
  const int count = std::min(text.Number(ServersCountKey), MaxServerCount);
  // A missing, zero or negative count leaves `servers` unset, and FormatVersionDescriptor then
  // writes no server keys.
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
  if (!descriptor.servers) return out;
  AddLine(out, ServersCountKey, QString::number(descriptor.servers->size()));
  for (qsizetype i = 0; i < descriptor.servers->size(); ++i) {
    // Keys count from 1 and the list from 0, so the first entry becomes UpdateServerHost_1.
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
