#include "windows/standard_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

bool InstallRussianStandardTexts(QTranslator& translator) {
  const QLocale russian(QLocale::Russian);
  const QString name = QStringLiteral("qtbase");
  const QString prefix = QStringLiteral("_");
  if (!translator.load(russian, name, prefix, QStringLiteral(":/translations")) &&
      !translator.load(russian, name, prefix, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  return QCoreApplication::installTranslator(&translator);
}
