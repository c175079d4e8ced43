#pragma once
// Manual installation: the client brought in line with a folder on the local
// disk instead of the update server, for players who received an update as
// files. The folder holds an element\ subfolder laid out like the client's,
// archive members as plain files below a folder named after their archive
// (configs\... for element\configs.pck).

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct TOperationContext;
struct TOperationControl;

// Lists every file below `root` + `sub` (launcher paths; `sub` relative to
// `root`, empty at the top), hidden and system entries included, depth first
// in the order the file system gives them: one line "sub\name=MD5" per file,
// with backslashes and the letter case found on disk. Stops when a stop is
// requested through `control`. An error while hashing a file (a locked one)
// propagates and ends the whole walk; the lines listed until then stay in
// `list`. A linked folder that leads back into a folder being walked is not
// entered again.
void CollectMd5List(const TOperationControl& control, const QString& root, const QString& sub, QStringList& list);

// The MD5 walk of a manual installation's folder.
class TFolderDigestWalk {
 public:
  // The walk ends early when a stop is requested through `control`.
  explicit TFolderDigestWalk(const TOperationControl& control) : control_(control) {}

  QString path;                    // the folder to walk: the chosen folder's element subfolder
  QStringList* md5list = nullptr;  // receives the lines; belongs to InstallFromFolder
  // A file of the folder could not be read: the list is not the whole folder.
  bool failed = false;

  // Walks `path` into `md5list` and appends "отменено", "ошибка" (with the
  // reason on the next line) or "готово" to the log line.
  void Execute();

 private:
  const TOperationControl& control_;
};

// The chosen folder, in launcher form; nothing when the player chose none.
using TFolderChooser = std::function<std::optional<QString>()>;

// The manual installation, on the operation's thread. `chooseFolder` asks for
// the folder (the window's folder dialog, or the terminal's argument); the
// folder is remembered in launcher.ini, its element subfolder is hashed while
// the stop button works, and the engine then installs
// every file that differs from the client's. True when the engine run
// completed.
bool InstallFromFolder(const TOperationContext& context, const TFolderChooser& chooseFolder);
