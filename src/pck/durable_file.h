#pragma once
// Writing a whole file so that a crash never leaves half of it behind.

#include "pck/stream.h"

#include <QString>

#include <functional>

// `write` fills `path` + `temporarySuffix`, which is flushed to disk and then
// takes the place of `path` in one rename. When `write` raises or the rename
// fails, the temporary is removed and the error raised (EStreamError for the
// file operations), and `path` is as it was.
void ReplaceFileDurably(const QString& path, const std::function<void(TStream&)>& write,
                        const QString& temporarySuffix = QStringLiteral(".part"));
