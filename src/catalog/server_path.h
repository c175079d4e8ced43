#pragma once
// The names under which the update server keeps client files, and small path
// helpers.
//
// The server names a client path by encoding every backslash-separated part
// on its own: the part's UTF-16LE bytes in Base64, with '/' turned into '~' so
// that the result stays one path component. For example
//   surfaces\iconset\iconlist_guild.dds
// becomes
//   cwB1AHIAZgBhAGMAZQBzAA==\aQBjAG8AbgBzAGUAdAA=\aQBjAG8AbgBsAGkAcwB0AF8AZwB1AGkAbABkAC4AZABkAHMA

#include <QString>
#include <QStringList>

// The server's name for a client path (callers pass it lower-cased); parts are
// joined by '\' again, empty parts included. An empty path gives "".
QString EncodeServerPath(const QString& path);

// Replaces `list` by the pieces of `text` between occurrences of `separator`,
// empty pieces included. An empty text gives one empty item; an empty
// separator gives the whole text as one item.
void SplitToList(const QString& text, const QString& separator, QStringList& list);

// A Base64 text made fit for a path part: every '/' becomes '~', and line
// breaks (CR, LF) that an encoder may have put in are removed.
QString CleanEncodedPart(const QString& text);

// `folder` ending in '\' ("" stays "").
QString AddBackslash(const QString& folder);
