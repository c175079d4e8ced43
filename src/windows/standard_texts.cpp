/*
 * Looks for qtbase_ru in Qt's own translations folder; a failed load returns before anything is
 * installed. The translator stays the caller's and must live as long as its texts are needed.
 */
#include "windows/standard_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

bool InstallRussianStandardTexts(QTranslator& translator) {
  if (!translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  return QCoreApplication::installTranslator(&translator);
}
