#include "starter/remembered_game_folder.h"

#include <QSettings>

namespace {

const QString GameFolderKey = QStringLiteral("GameFolder");

}  // namespace

TRememberedGameFolder::TRememberedGameFolder(QSettings& settings) : settings_(settings) {}

QString TRememberedGameFolder::Read() const { return settings_.value(GameFolderKey).toString(); }

void TRememberedGameFolder::Remember(const QString& folder) {
  settings_.setValue(GameFolderKey, folder);
  // Written now: the start command ends as soon as the launcher runs.
  settings_.sync();
}
