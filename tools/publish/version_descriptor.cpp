/*
 * Converts version.ini between its key=value lines and TVersionDescriptor, and checks text meant
 * for it. Reading and writing share the same key names and number the servers from 1. Formatting
 * does not check values, so DescriptorValueProblem has to be asked beforehand.
 */
#include "version_descriptor.h"

#include "descriptor/version_descriptor.h"
#include "publish_failure.h"

#include <QStringList>

#include <algorithm>

namespace {

const QString kVersion = QStringLiteral("Version");
const QString kLauncherVer = QStringLiteral("LauncherVer");
const QString kServersCount = QStringLiteral("UpdateServersCount");
const QString kServerHost = QStringLiteral("UpdateServerHost_");
const QString kServerName = QStringLiteral("UpdateServerName_");

// Turns a malformed number into a TPublishFailure that quotes the source, the key and the raw
// text.
int NumberOf(const QStringList& lines, const QString& key, const QString& source) {
  try {
    return DescriptorInt(lines, key);
  } catch (const EVersionValueError&) {
    throw TPublishFailure{QStringLiteral("%1: %2 is \"%3\", which is not a number")
                              .arg(source, key, DescriptorValue(lines, key).value_or(QString()))};
  }
}

void AddLine(QByteArray& out, const QString& key, const QString& value) {
  out += (key + QLatin1Char('=') + value).toLatin1();
  out += "\r\n";
}

}  // namespace

TVersionDescriptor ParseVersionDescriptor(const QByteArray& bytes, const QString& source) {
  const QStringList lines = SplitDescriptorLines(QString::fromLatin1(bytes));
  TVersionDescriptor descriptor;
  descriptor.version = NumberOf(lines, kVersion, source);
  descriptor.launcherVer = NumberOf(lines, kLauncherVer, source);
  // Launchers take no more than MaxServerCount servers; a larger count would
  // only cost time and memory here.
  const int count = std::min(NumberOf(lines, kServersCount, source), MaxServerCount);
  // A count of zero or less leaves `servers` unset, which is not the same as an empty list.
  if (count < 1) return descriptor;
  QList<TDescriptorServer> servers;
  // A count of 2 reads UpdateServerHost_1 and UpdateServerHost_2; a missing key becomes an empty
  // string, so later servers keep their positions.
  for (int n = 1; n <= count; ++n) {
    const QString number = QString::number(n);
    servers.append({DescriptorValue(lines, kServerHost + number).value_or(QString()),
                    DescriptorValue(lines, kServerName + number).value_or(QString())});
  }
  descriptor.servers = servers;
  return descriptor;
}

QByteArray FormatVersionDescriptor(const TVersionDescriptor& descriptor) {
  QByteArray out;
  AddLine(out, kVersion, QString::number(descriptor.version));
  AddLine(out, kLauncherVer, QString::number(descriptor.launcherVer));
  // Unset servers write no count line at all, while an empty list writes UpdateServersCount=0.
  if (!descriptor.servers) return out;
  AddLine(out, kServersCount, QString::number(descriptor.servers->size()));
  for (qsizetype i = 0; i < descriptor.servers->size(); ++i) {
    const QString number = QString::number(i + 1);
    AddLine(out, kServerHost + number, descriptor.servers->at(i).host);
    AddLine(out, kServerName + number, descriptor.servers->at(i).name);
  }
  return out;
}

// Returns the reason `text` cannot be used, or an empty string when it can.
QString DescriptorValueProblem(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("it is empty");
  for (const QChar c : text) {
    // Stricter than Latin-1: U+00E9 would fit in one byte but is refused, as is DEL (0x7F).
    if (c.unicode() > 0x7E)
      return QStringLiteral(
          "it has characters other than ASCII, and launchers read version.ini one byte per "
          "character, so they would show it garbled");
    // A line break inside a value would end its line early and start another.
    if (c.unicode() < 0x20) return QStringLiteral("it has a control character");
  }
  return {};
}
