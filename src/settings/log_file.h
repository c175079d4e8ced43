#pragma once
// launcher.log next to the launcher: time-stamped trace and error records.
//
// The file is UTF-16 little-endian without a byte-order mark. A record is the
// local date and time in the user's locale, a space, the text as given (it may
// hold line breaks of its own) and CR LF.

#include <QDateTime>
#include <QLocale>
#include <QString>

// Appends one record to the log file `path`, creating the file when it is
// missing; the session's Log serialises the records of its threads. A file
// that cannot be opened or written loses the record and the caller goes on;
// the result says whether it was written.
bool WriteLog(const QString& path, const QString& text);

// The time stamp of a record: the locale's short date, a space and its long
// time without a time zone name; the date alone at exactly midnight.
QString LogTimestamp(const QDateTime& moment, const QLocale& locale);
