#pragma once
// Progress as people read it, the same in the window and in the terminal.

#include <QString>
#include <QtGlobal>

// A byte count for people: "512 Б", "1,5 КБ", "12,0 МБ", "3,25 ГБ".
QString ByteCountText(qint64 bytes);

// How far the current file has come, for the status label after its name:
// "45%" when its size is known, otherwise the bytes received ("1,2 МБ").
QString FileProgressText(qint64 received, qint64 total);
