#pragma once
// The folder chooser of the manual installation.

#include <QString>

#include <optional>

class QWidget;

// Asks for the folder that holds an update, starting in `startFolder` (a
// launcher path; empty: the dialog's own choice). The chosen folder in
// launcher form, or nothing when the player cancels.
std::optional<QString> DirSelect(QWidget* parent, const QString& startFolder);
