#pragma once
// The update server's file lists.
//
// A list file is one zlib stream whose content is UTF-16LE text (no byte-order
// mark handling) of lines "path=MD5": the client path relative to element\,
// with backslashes, and the file's digest as FileMD5 gives it.

#include <QString>
#include <QStringList>

#include <cstdint>

// The most text a list may inflate to. A full client list of about 200,000
// lines of about 100 UTF-16 characters is some 40 MB, so real lists stay far
// below this; a server that sends more is refused before it can exhaust the
// launcher's memory with a small packed file that inflates without end.
inline constexpr int64_t MaxListTextBytes = int64_t{256} * 1024 * 1024;

// The most a list file (update<N>.list, md5files.list) may come as, packed,
// from a server: its packed form is never larger than the text it holds.
inline constexpr int64_t MaxListFileBytes = MaxListTextBytes;

// The most lines a list may hold. A full client list has about 200,000 lines.
// The text bound alone does not bound memory: every line becomes a string of
// its own, so text within MaxListTextBytes made of empty lines (which packs to
// a few hundred kilobytes) would become over a hundred million strings and
// several gigabytes. The lines are counted before any string is made.
inline constexpr int64_t MaxListLines = 4'000'000;

// Loads the list file at `path` into `list`, one item per line. An empty file
// empties the list and gives false. A file that does not inflate, inflates to
// more than MaxListTextBytes, or holds more than MaxListLines lines gives false
// and leaves `list` as it was. Text that is not blank but names no file (no
// line with a name before its "=") is damaged too: false, `list` emptied.
// Errors while opening or reading the file propagate.
bool LoadListFile(const QString& path, QStringList& list);

// The lines of a list's text: they end at CR LF, a lone CR or a lone LF; an
// empty line in the middle stays, a final line break adds no empty line, and
// a NUL ends the text.
QStringList SplitListText(const QString& text);

// One list line split at its first "=". A line without "=" has an empty path
// and an empty value; users skip lines with an empty path.
struct TListLine {
  QString path;
  QString md5;
};
TListLine SplitListLine(const QString& line);
