/*
 * Settles which folders a run may read and write before it touches either. ClientElementDir
 * derives the client's element folder from the game folder, and RequireFoldersApart compares it
 * with the server folder after resolving both, so that a link cannot hide an overlap. Comparison
 * is by path text, which is why both sides must first be in the same absolute, clean form.
 */
#include "publish_folders.h"

#include "platform/file_system.h"
#include "publish_failure.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A folder as the host resolves it, links followed where it exists already.
QString ResolvedFolder(const QString& path) {
  // canonicalFilePath gives an empty string for a path that does not exist, as with a server
  // folder still to be created; the plain absolute form stands in then.
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? AbsoluteFolder(path) : canonical;
}

bool LiesIn(const QString& inner, const QString& outer) {
#ifdef _WIN32
  constexpr Qt::CaseSensitivity kCase = Qt::CaseInsensitive;
#else
  constexpr Qt::CaseSensitivity kCase = Qt::CaseSensitive;
#endif
  // The added slash keeps siblings apart: /srv/element2 does not lie in /srv/element, while
  // /srv/element/a does. Equal paths count as lying in.
  return inner.compare(outer, kCase) == 0 || inner.startsWith(outer + QLatin1Char('/'), kCase);
}

}  // namespace

QString AbsoluteFolder(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

QString ClientElementDir(const QString& clientRoot) {
  const QString dir = AbsoluteFolder(clientRoot) + QStringLiteral("/element");
  if (!platform::DirectoryExists(dir))
    throw TPublishFailure{clientRoot + QStringLiteral(": has no folder element; CLIENTROOT is the game folder that "
                                                      "holds it")};
  return dir;
}

void RequireFoldersApart(const QString& serverDir, const QString& elementDir) {
  const QString server = ResolvedFolder(serverDir);
  const QString element = ResolvedFolder(elementDir);
  // The second test looks only at the server's own element folder, so a client elsewhere below
  // SERVERDIR is allowed. Giving the game folder /g itself as SERVERDIR is refused, since both
  // sides are then /g/element.
  if (LiesIn(server, element) || LiesIn(element, server + QStringLiteral("/element")))
    throw TUsageError{
        QStringLiteral("SERVERDIR %1 and the client folder %2 overlap; keep them apart").arg(server, element)};
}
