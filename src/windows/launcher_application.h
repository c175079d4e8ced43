#pragma once
// The launcher's application object: its title, Russian texts on the standard
// buttons of message boxes, and the last stop for errors that escape a
// window event (they are not shown; in debug mode they go to launcher.log).

#include <QApplication>
#include <QTranslator>

class TLauncherSession;

class TLauncherApplication : public QApplication {
  Q_OBJECT

 public:
  static const QString Title;

  // Errors that escape a window event go to `session`'s launcher.log.
  TLauncherApplication(int& argc, char** argv, const TLauncherSession& session);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  const TLauncherSession& session_;
  QTranslator standardTexts_;
};
