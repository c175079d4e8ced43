#pragma once
// The news page shown inside the launcher: the project's own page, in a
// private browser profile that keeps nothing on disk. It may only show http
// and https pages; it opens no local files, no other windows and downloads
// nothing.

#include <QWebEnginePage>
#include <QWebEngineProfile>

class TNewsPage : public QWebEnginePage {
  Q_OBJECT

 public:
  explicit TNewsPage(QObject* parent);

 private:
  // A private profile for the news page, with downloads refused; the page
  // takes it over, so it ends after the page.
  static QWebEngineProfile* CreateProfile();

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};
