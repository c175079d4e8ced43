#pragma once
// The news page shown inside the launcher: the project's own page, in a
// private browser profile that keeps nothing on disk. It may only show http
// and https pages; it opens no local files and downloads nothing. A link the
// player follows into a new window (target=_blank, window.open from a click)
// goes to the player's browser instead, when it is an http or https address;
// any other new window is refused.

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>

class QWebEngineNewWindowRequest;

class TNewsPage : public QWebEnginePage {
  Q_OBJECT

 public:
  explicit TNewsPage(QObject* parent);

 signals:
  // The player followed a link to `address` that asked for a new window.
  void OpenInBrowser(const QUrl& address);

 private:
  // A private profile for the news page, with downloads refused; the page
  // takes it over, so it ends after the page.
  static QWebEngineProfile* CreateProfile();

  void NewWindowRequested(QWebEngineNewWindowRequest& request);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};
