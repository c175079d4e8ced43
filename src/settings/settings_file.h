#pragma once
// launcher.ini next to the launcher: the writers that put one changed setting
// on disk at the moment it changes.

#include <QList>
#include <QString>

#include <utility>

class TLauncherSession;

// Writes one key of launcher.ini as decimal text; the change is on disk when
// the call returns. Raises EIniFileError ("Unable to write to <path>") when
// the file cannot be written; the file is then left as it was.
void IniWriteInteger(const TLauncherSession& session, const QString& section, const QString& key, int value);

// The same for a text value.
void IniWriteString(const TLauncherSession& session, const QString& section, const QString& key, const QString& value);

// Keys and their values, in the order they are to be written.
using TIniValues = QList<std::pair<QString, QString>>;

// Writes several keys of one section in a single replacement of the file, so
// a long list costs one write and a crash leaves the old or the new list.
void IniWriteStrings(const TLauncherSession& session, const QString& section, const TIniValues& values);
