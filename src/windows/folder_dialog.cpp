/*
 * Asks for one folder in Qt's own dialog with the launcher's texts. The start folder is converted
 * to the host's path form on the way in, and the chosen one gets the platform's separators on the
 * way out.
 */
#include "windows/folder_dialog.h"

#include "platform/file_system.h"

#include <QDir>
#include <QFileDialog>

TFolderQuestion UpdateFolderQuestion() {
  return {QStringLiteral("Выберите папку с обновлением"), QStringLiteral("Папка с обновлением")};
}

std::optional<QString> DirSelect(QWidget* parent, const QString& startFolder, const TFolderQuestion& question) {
  QFileDialog dialog(parent, question.title);
  // The host's own dialog would not take the launcher's texts.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setLabelText(QFileDialog::FileName, question.fieldLabel);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Выбрать"));
  dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Отмена"));
  if (!startFolder.isEmpty()) dialog.setDirectory(platform::NativePath(startFolder));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  // An accepted dialog that names no folder counts as cancelled, so callers never receive an empty
  // path.
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  return QDir::toNativeSeparators(chosen.first());
}
