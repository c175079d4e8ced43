#pragma once
// The update a manual installation's folder says it holds: the Version line
// of a version.ini beside its element folder, in the form the update server
// publishes it. Without one the folder says nothing of its version, and a
// manual installation records none: only the folder knows which step its
// files are, and the server's newest is no guess to take for it.

#include <QString>

#include <optional>

struct TFolderVersion {
  // The update the folder holds; none when it does not say.
  std::optional<int> number;
  // Why a version.ini that is there names none; empty when it does, or when
  // there is none at all.
  QString fault;
};

// Reads `versionFile`, the folder's version.ini (a launcher path). Never
// raises: a file that cannot be read names no version and says why.
TFolderVersion ReadFolderVersion(const QString& versionFile);
