#pragma once
// The news page without a browser engine, where the embedded browser cannot
// run: the page's HTML as Qt's rich text shows it, without scripts and with
// the subset of styles Qt knows. Only http and https are fetched (the page
// and its pictures); nothing local is ever read. A link the player follows
// opens in the player's browser.

#include <QNetworkAccessManager>
#include <QSet>
#include <QTextBrowser>
#include <QUrl>

class QNetworkReply;

class TTextNewsView : public QTextBrowser {
  Q_OBJECT

 public:
  // The most a page or one of its pictures may weigh.
  static constexpr qint64 MaxResourceBytes = 4 * 1024 * 1024;

  explicit TTextNewsView(QWidget* parent);

  // Fetches and shows the page at `address`; Loaded tells how it went.
  void Load(const QUrl& address);

 signals:
  void Loaded(bool ok);

 protected:
  // Pictures come from the web, fetched in the background; the page is laid
  // out again as each arrives. Anything else (style sheets, local files) is
  // refused.
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  QNetworkReply* Fetch(const QUrl& address);
  void PageArrived(QNetworkReply* reply);
  void PictureArrived(const QUrl& address, QNetworkReply* reply);

  QNetworkAccessManager network_;
  // The pictures already asked for, each once.
  QSet<QUrl> asked_;
};
