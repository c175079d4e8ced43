#include "windows/single_copy_app.h"

#include "platform/single_copy_lock.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QMessageBox>
#include <QWidget>

namespace {

// Bounds each wait on its own: connecting, writing and waiting for the hang-up may take 2 s each,
// so up to 6 s together.
constexpr int ReplyTimeoutMs = 2000;

QString SocketName(const QString& name) {
#ifdef Q_OS_WIN
  // Local sockets on Windows are named pipes, whose names the whole machine shares; the user name
  // keeps two users' copies apart.
  return name + QLatin1Char('-') + qEnvironmentVariable("USERNAME");
#else
  return SingleCopyFolder() + QLatin1Char('/') + name + QStringLiteral(".socket");
#endif
}

void ShowWarning() {
  QMessageBox box(QMessageBox::Warning, TiaSingleCopyApp::WarningCaption, TiaSingleCopyApp::WarningText,
                  QMessageBox::Ok);
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.exec();
}

}  // namespace

const QString TiaSingleCopyApp::WarningCaption = SecondCopyCaption;
const QString TiaSingleCopyApp::WarningText = SecondCopyText;

TiaSingleCopyApp::TiaSingleCopyApp(QObject* parent) : QObject(parent) {
  connect(&server_, &QLocalServer::newConnection, this, &TiaSingleCopyApp::AnswerLaterCopy);
}

TiaSingleCopyApp::~TiaSingleCopyApp() = default;

bool TiaSingleCopyApp::HoldGameFolder(const QString& folder) {
  if (folderLock_.TryTake(GameFolderLockName(folder))) return true;
  ShowWarning();
  return false;
}

bool TiaSingleCopyApp::Test(const QString& aName, const QString& aWndName, bool aFlash, bool aRestore,
                            bool aMessage) {
  if (hMutex.TryTake(aName)) {
    // On Unix a socket file left by a crashed copy would make listen fail. It may be removed only
    // after the lock is taken, when no running copy can own it.
    QLocalServer::removeServer(SocketName(aName));
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(SocketName(aName));
    return true;
  }
  if (aMessage) ShowWarning();
  QLocalSocket socket;
  socket.connectToServer(SocketName(aName));
  if (socket.waitForConnected(ReplyTimeoutMs)) {
    QDataStream request(&socket);
    request << aWndName << aFlash << aRestore;
    socket.waitForBytesWritten(ReplyTimeoutMs);
    // Wait until the running copy has read the request and hung up.
    socket.waitForDisconnected(ReplyTimeoutMs);
  }
  return false;
}

void TiaSingleCopyApp::AnswerLaterCopy() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      QDataStream request(socket);
      request.startTransaction();
      QString windowTitle;
      bool flash = false;
      bool restore = false;
      request >> windowTitle >> flash >> restore;
      // The request may arrive in pieces: an incomplete one is rolled back, and the next readyRead
      // reads it again from its start.
      if (!request.commitTransaction()) return;
      BringForward(windowTitle, flash, restore);
      // Ends the later copy's waitForDisconnected, so it comes after the window has been handled.
      socket->disconnectFromServer();
      emit ActivationRequested();
    });
  }
}

void TiaSingleCopyApp::BringForward(const QString& windowTitle, bool flash, bool restore) {
  // The launcher's questions carry its title too; every window of that title
  // comes back, and an open question ends up in front of the window it
  // belongs to, with the focus: raised above it, the window would hide the
  // question that holds it, and look stuck.
  // A box that has closed may linger hidden under the same title: it stays
  // hidden, unless no window of that title shows at all.
  QList<QWidget*> windows;
  QWidget* hidden = nullptr;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isWindow() || window->windowTitle().compare(windowTitle, Qt::CaseInsensitive) != 0) continue;
    if (window->isVisible())
      windows.append(window);
    else if (hidden == nullptr)
      hidden = window;
  }
  if (windows.isEmpty() && hidden != nullptr) windows.append(hidden);
  if (windows.isEmpty()) return;
  if (flash) QApplication::alert(windows.first());
  if (!restore) return;
  QWidget* question = QApplication::activeModalWidget();
  for (QWidget* window : windows)
    if (window != question) Restore(*window);
  QWidget* focused = question != nullptr ? question : windows.first();
  if (question != nullptr) Restore(*question);
  focused->activateWindow();
}

void TiaSingleCopyApp::Restore(QWidget& window) {
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  // A window that comes back from the taskbar while a question runs its own
  // event loop is painted anew, with everything on it.
  window.update();
}
