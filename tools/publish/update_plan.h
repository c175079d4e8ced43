#pragma once
// What a publishing run has to write: the client files of the new update
// step, and what the client no longer has.

#include "client_inventory.h"
#include "published_server.h"

#include <QStringList>

#include <vector>

struct TUpdatePlan {
  // Positions in the client's files that the new update step names.
  std::vector<size_t> step;
  int added = 0;        // not in the published full list
  int changed = 0;      // with another MD5 than the published full list gives
  int republished = 0;  // unchanged, but named by a run that died before its end
  // Paths of the published full list that the client no longer has.
  QStringList gone;

  // md5files.list no longer describes the client.
  bool FullListChanged() const { return !step.empty() || !gone.isEmpty(); }
};

// Compares the client, whose files carry their MD5, with what `server` publishes.
TUpdatePlan PlanUpdate(const TPublishedServer& server, const std::vector<TClientFile>& files);
