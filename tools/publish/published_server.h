#pragma once
// What SERVERDIR publishes now: the descriptor, the full list of the client
// it describes, and the traces of a publishing run that died before its end.

#include "catalog/file_list.h"
#include "descriptor/version_descriptor.h"

#include <QSet>

#include <vector>

struct TPublishedServer {
  // Version 0: nothing has been published yet (no version.ini).
  TVersionDescriptor descriptor;
  // The lines of md5files.list, in its order; empty before the first update.
  std::vector<TListLine> files;
  // Keys named by an update<version + 1>.list that a run left behind when it
  // died before writing version.ini: their packed copies may already hold the
  // new content, so they are published again.
  QSet<QString> unfinished;
};

// Raises TPublishFailure when version.ini, md5files.list or a leftover update
// list cannot be read as what it should be, or when version.ini announces the
// highest update number there is, so no later update can follow.
TPublishedServer ReadPublishedServer(const QString& serverDir);
