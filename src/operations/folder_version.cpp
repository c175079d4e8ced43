#include "operations/folder_version.h"

#include "descriptor/descriptor_text.h"
#include "platform/file_system.h"

#include <QFile>

TFolderVersion ReadFolderVersion(const QString& versionFile) {
  QFile file(platform::NativePath(versionFile));
  if (!file.exists()) return {};
  if (!file.open(QIODevice::ReadOnly))
    return {std::nullopt, QStringLiteral("version.ini не читается: ") + file.errorString()};
  // A version.ini is a few lines; more is not one.
  const QByteArray bytes = file.read(MaxDescriptorLength + 1);
  if (bytes.size() > MaxDescriptorLength)
    return {std::nullopt, QStringLiteral("version.ini длиннее %1 байт").arg(MaxDescriptorLength)};
  try {
    const int number = TDescriptorText::FromBytes(bytes).Number(VersionKey);
    if (number <= 0) return {std::nullopt, QStringLiteral("в version.ini нет номера обновления (Version)")};
    return {number, QString()};
  } catch (const EVersionValueError& error) {
    return {std::nullopt, QStringLiteral("в version.ini номер обновления не число: ") + error.value};
  }
}
