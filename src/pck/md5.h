#pragma once
// MD5 digests of files and streams in the form the file lists use: 32
// hexadecimal digits, upper case, most significant byte first.

#include "pck/stream.h"

#include <QString>

// The digest of the whole file at `path`, opened read-only and shared.
// Errors while opening or reading propagate.
QString FileMD5(const QString& path);

// The digest of everything in `stream` from its start to its end; the stream
// is left at its end. Read errors propagate.
QString StreamMD5(TStream& stream);
