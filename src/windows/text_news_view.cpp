#include "windows/text_news_view.h"

#include "windows/web_address.h"

#include <QImage>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextDocument>

#ifdef Q_OS_WIN
#include "platform/codepage.h"
#endif

namespace {

// The page's text in its own charset (its meta tag), UTF-8 when it names none.
QString DecodedPage(const QByteArray& body) {
  QStringDecoder decoder = QStringDecoder::decoderForHtml(body);
  if (decoder.isValid()) return decoder.decode(body);
#ifdef Q_OS_WIN
  // Qt on Windows converts the Unicode encodings alone; Windows itself
  // converts the Cyrillic code pages a news page may be written in.
  static const QRegularExpression named(QStringLiteral("charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
  const QString charset = named.match(QString::fromLatin1(body.left(4096))).captured(1).toLower();
  static const QRegularExpression windowsPage(QStringLiteral("^(?:windows-|cp)(\\d+)$"));
  const QRegularExpressionMatch page = windowsPage.match(charset);
  int codePage = page.hasMatch() ? page.captured(1).toInt() : 0;
  if (charset == QLatin1String("koi8-r")) codePage = 20866;
  if (charset == QLatin1String("koi8-u")) codePage = 21866;
  if (charset == QLatin1String("iso-8859-5")) codePage = 28595;
  if (charset == QLatin1String("ibm866")) codePage = 866;
  if (codePage != 0) return CodePageToWide(body, codePage);
#endif
  return QString::fromUtf8(body);
}

}  // namespace

TTextNewsView::TTextNewsView(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setFrameShape(QFrame::NoFrame);
  connect(this, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& link) { OpenWebPage(document()->baseUrl().resolved(link)); });
}

QNetworkReply* TTextNewsView::Fetch(const QUrl& address) {
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  QNetworkReply* reply = network_.get(request);
  // A resource larger than any page or picture of the news is cut off.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received > MaxResourceBytes) reply->abort();
  });
  return reply;
}

void TTextNewsView::Load(const QUrl& address) {
  if (!IsWebAddress(address)) {
    emit Loaded(false);
    return;
  }
  QNetworkReply* reply = Fetch(address);
  connect(reply, &QNetworkReply::finished, this, [this, reply] { PageArrived(reply); });
}

void TTextNewsView::PageArrived(QNetworkReply* reply) {
  reply->deleteLater();
  // A redirect may have ended anywhere: only a web page is shown.
  if (reply->error() != QNetworkReply::NoError || !IsWebAddress(reply->url())) {
    emit Loaded(false);
    return;
  }
  const QByteArray body = reply->readAll();
  document()->setBaseUrl(reply->url());
  setHtml(DecodedPage(body));
  emit Loaded(true);
}

QVariant TTextNewsView::loadResource(int type, const QUrl& name) {
  // Whatever this leaves empty the document would read from a local file
  // itself: a refused resource is an empty one, never none.
  if (type != QTextDocument::ImageResource) return QVariant(QString());
  const QUrl address = document()->baseUrl().resolved(name);
  if (IsWebAddress(address) && !asked_.contains(address)) {
    asked_.insert(address);
    QNetworkReply* reply = Fetch(address);
    connect(reply, &QNetworkReply::finished, this, [this, address, reply] { PictureArrived(address, reply); });
  }
  return QVariant(QImage());
}

void TTextNewsView::PictureArrived(const QUrl& address, QNetworkReply* reply) {
  reply->deleteLater();
  QImage picture;
  if (reply->error() != QNetworkReply::NoError || !picture.loadFromData(reply->readAll())) return;
  // A resource added to the document takes the place of the empty one the
  // first layout cached; laid out again, the page shows the picture.
  document()->addResource(QTextDocument::ImageResource, address, picture);
  document()->markContentsDirty(0, document()->characterCount());
  viewport()->update();
}
