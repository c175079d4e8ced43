/*
 * Answers the start command's question and error message with modal windows, holding no state
 * between calls.
 */
#include "starter/starter_windows.h"

#include "windows/folder_dialog.h"
#include "windows/launcher_application.h"
#include "windows/message_box.h"

std::optional<QString> TStarterWindows::AskGameFolder(const QString& startFolder) {
  return DirSelect(nullptr, startFolder,
                   {QStringLiteral("Выберите папку игры (в ней лежит папка element)"), QStringLiteral("Папка игры")});
}

void TStarterWindows::ShowError(const QString& text) {
  TMessageBox box(QMessageBox::Warning, TLauncherApplication::Title, text, QMessageBox::Ok);
  // exec() returns once the box is closed, which gives the wait that ShowError promises.
  box.exec();
}
