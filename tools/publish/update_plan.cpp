/*
 * Matches client files to the published list by member key and MD5, striking off each match so
 * that the entries left over are those the client no longer has.
 */
#include "update_plan.h"

#include "pck/file_table.h"

#include <QHash>

TUpdatePlan PlanUpdate(const TPublishedServer& server, const std::vector<TClientFile>& files) {
  QHash<QString, QString> published;  // key -> MD5
  for (const TListLine& line : server.files) published.insert(MemberKey(line.path), line.md5);
  TUpdatePlan plan;
  for (size_t i = 0; i < files.size(); ++i) {
    const TClientFile& file = files[i];
    const auto found = published.constFind(file.key);
    if (found == published.constEnd()) {
      ++plan.added;
      plan.step.push_back(i);
      continue;
    }
    if (found.value() != file.md5) {
      ++plan.changed;
      plan.step.push_back(i);
    } else if (server.unfinished.contains(file.key)) {
      ++plan.republished;
      plan.step.push_back(i);
    }
    published.erase(found);
  }
  // Walking the list instead of the hash keeps `gone` in published order; remove() succeeds once
  // per key, so a repeated path is reported once.
  for (const TListLine& line : server.files)
    if (published.remove(MemberKey(line.path)) > 0) plan.gone.append(line.path);
  return plan;
}
