#include "windows/news_page.h"

#include "windows/web_address.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

TNewsPage::TNewsPage(QObject* parent) : QWebEnginePage(CreateProfile(), parent) {
  profile()->setParent(this);
  QWebEngineSettings* page = settings();
  page->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  page->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  page->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  // Scripts open no windows on their own; only the player's clicks ask for one.
  page->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  page->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  // No browser error page: without a page of the project the panel stays hidden.
  page->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  connect(this, &QWebEnginePage::newWindowRequested, this, &TNewsPage::NewWindowRequested);
}

QWebEngineProfile* TNewsPage::CreateProfile() {
  auto* profile = new QWebEngineProfile;  // off the record: nothing on disk
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  QObject::connect(profile, &QWebEngineProfile::downloadRequested,
                   [](QWebEngineDownloadRequest* download) { download->cancel(); });
  return profile;
}

bool TNewsPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  // Frames of a page may show about:blank or data; the page itself is a web page.
  if (!isMainFrame) return IsWebAddress(url) || url.scheme() == QLatin1String("about") || url.scheme() == QLatin1String("data");
  return IsWebAddress(url);
}

void TNewsPage::NewWindowRequested(QWebEngineNewWindowRequest& request) {
  // Not taken up here, the request opens no window at all.
  if (request.isUserInitiated() && IsWebAddress(request.requestedUrl())) emit OpenInBrowser(request.requestedUrl());
}
