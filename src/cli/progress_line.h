#pragma once
// The text of the terminal's status line: the status label's text and the
// progress of the running transfer.

#include <QString>
#include <QtGlobal>

// A byte count for people: "512 Б", "1,5 КБ", "12,0 МБ", "3,25 ГБ".
QString ByteCountText(qint64 bytes);

#include "frontend/front_end.h"

// "<status> [#####-----] 45% 1,2 МБ из 2,6 МБ, 350,0 КБ/с": the bar and the
// percentage only with a known total, the rate only when `bytesPerSecond` is
// at least 0. With nothing done and no total, the status text alone. Entries
// are counted as plain numbers ("45 из 100").
QString ProgressLineText(const QString& status, qint64 completed, qint64 total, double bytesPerSecond,
                         TProgressUnit unit = TProgressUnit::Bytes);
