#pragma once
// The text form shared by minisign's key and signature files: lines ending in
// LF (a CR before it is dropped), comment lines with a fixed prefix, and the
// binary parts as standard base64.

#include <QByteArray>
#include <QList>

namespace signing {

inline constexpr char UntrustedCommentPrefix[] = "untrusted comment: ";
inline constexpr char TrustedCommentPrefix[] = "trusted comment: ";

// The lines of `text`, without their line ends; a last line without one counts.
QList<QByteArray> TextLines(const QByteArray& text);

// The base64 line `line` decoded, when it is strict base64 of exactly
// `size` bytes; raises TSigningError naming `what` otherwise.
QByteArray DecodeExactly(const QByteArray& line, qsizetype size, const char* what);

}  // namespace signing
