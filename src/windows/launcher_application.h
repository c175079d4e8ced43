#pragma once
// The launcher's application object: its title, Russian texts on the standard
// buttons of message boxes, and the last stop for errors that escape a
// window event (they are not shown; with DebugMode on they go to launcher.log).

#include <QApplication>
#include <QTranslator>

class TLauncherApplication : public QApplication {
  Q_OBJECT

 public:
  static const QString Title;

  TLauncherApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  QTranslator standardTexts_;
};
