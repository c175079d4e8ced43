#pragma once
// Pieces of the addresses the launcher asks update servers for.

#include <QDateTime>
#include <QString>

#include <cstdint>

// A launcher path as an address path: every backslash becomes '/'.
QString UrlPath(const QString& text);

// Whole seconds from 1970-01-01 00:00 to `moment` read as wall-clock time,
// rounded to the nearest second. The launcher passes the local time, so the
// value is local rather than UTC; it only serves to defeat caches ("?rand=").
int64_t UnixStamp(const QDateTime& moment);
// UnixStamp of the current local time.
int64_t UnixStampNow();
