#pragma once
// The launcher's folder chooser: Qt's own dialog, so that every text in it is
// the launcher's Russian.

#include <QString>

#include <optional>

class QWidget;

// What the chooser asks for: its title and the label of the folder field.
struct TFolderQuestion {
  QString title;
  QString fieldLabel;
};

// The question of the manual installation: the folder that holds an update.
TFolderQuestion UpdateFolderQuestion();

// Asks for a folder, starting in `startFolder` (a launcher path; empty: the
// dialog's own choice). The chosen folder in launcher form, or nothing when
// the player cancels.
std::optional<QString> DirSelect(QWidget* parent, const QString& startFolder,
                                 const TFolderQuestion& question = UpdateFolderQuestion());
