/*
 * Reads the process list afresh after every OK, so true is returned only when the latest lookup
 * found nothing.
 */
#include "launcher/game_process.h"

#include "frontend/dialogs.h"
#include "platform/process.h"

bool EnsureProcessClosed(const QString& imageName) {
  while (platform::FindProcess(imageName) != 0)
    if (!AskOkCancel(QStringLiteral("Закройте игру перед началом установки обновления"), TQuestionIcon::Warning))
      return false;
  return true;
}

bool EnsureGameClosed() { return EnsureProcessClosed(GameImageName); }
