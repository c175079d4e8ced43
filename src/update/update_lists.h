#pragma once
// The file lists of the update steps the client is missing, fetched one after
// another from the update server and merged into the single list the file
// engine works through.

#include "net/operation_context.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Merges the "path=MD5" lines of one step's list into `updateList`.
// `pathIndex` maps every merged path, lower-cased, to its line in
// `updateList`. A path merged before keeps its line and the spelling it was
// first written with and takes the new value; a new path is appended. Lines
// with an empty path are skipped. A path given an empty value keeps its line
// with that empty value, so every recorded position stays valid.
void MergeListLines(const QStringList& partList, QStringList& updateList, QHash<QString, qsizetype>& pathIndex);

// Fetches the lists of the steps clientVersion + 1 to serverVersion in
// increasing order, each fetched only after the one before has been loaded
// (with the context's `pauses.afterUpdateListMs` between its arrival and its
// loading), and merges them into `UpdateList` (emptied first), telling each
// step in the log. False when a list could not be fetched or loaded: the reason
// is in the log and the stop button is hidden. Errors while reading a fetched
// list propagate.
bool FetchUpdateLists(const TOperationContext& context, QStringList& UpdateList);
