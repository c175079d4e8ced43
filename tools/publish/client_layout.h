#pragma once
// How a launcher sees the client folder element: which archive it searches
// for a path, which paths it never fetches, which files are no client files.
//
// A key is a client path relative to element\ with backslashes, lower-cased
// (MemberKey), the form launchers compare paths in.

#include <QString>

// The position in ClientArchiveNames of the archive a launcher searches for
// `key`: the first whose name and a backslash begin it. -1 when none does:
// the path names a loose file under element\.
int ClientArchiveOf(const QString& key);

// The guild emblem pair of surfaces.pck comes from the guild icon service;
// launchers never fetch it from an update server.
bool IsGuildEmblem(const QString& key);

// Why a name cannot be published in a file list; empty when it can.
// Launchers skip list entries with '?' or '*' in their name as broken, and a
// list line is the name, "=" and the sum: a name holding "=" would be read as
// a shorter name with another sum, published as gone and new on every run.
QString UnlistableNameReason(const QString& key);

// Archives (.pck and their .pkx continuations, defragmentation leftovers
// included) and table backups (.fileTable): files under element that are no
// client files of their own.
bool IsArchiveFile(const QString& fileName);

// The .pck file of client archive `archive` under the native folder `elementDir`.
QString ClientArchivePath(const QString& elementDir, int archive);
