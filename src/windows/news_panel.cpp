#include "windows/news_panel.h"

#include "windows/text_news_view.h"

#if MIRVANE_EMBEDDED_BROWSER
#include "windows/news_page.h"
#include "windows/web_address.h"

#include <QWebEngineView>
#endif

namespace {

// Cut off on every side of the browser.
constexpr int BrowserFrame = 2;

}  // namespace

TNewsPanel::TNewsPanel(const QRect& frame, QWidget* parent, bool withBrowser)
    : QWidget(parent),
      Web(nullptr),
      Text(nullptr),
      unfolded_(frame.size() - QSize(2 * BrowserFrame, 2 * BrowserFrame)) {
  setGeometry(QRect(frame.topLeft(), QSize(0, 0)));
  // Nothing of a page not yet shown takes the keyboard.
  setEnabled(false);
#if !MIRVANE_EMBEDDED_BROWSER
  withBrowser = false;  // this build has none
#endif
  if (!withBrowser) {
    Text = new TTextNewsView(this);
    Text->setGeometry(0, 0, unfolded_.width(), unfolded_.height());
    connect(Text, &TTextNewsView::Loaded, this, [this](bool ok) {
      if (ok) Unfold();
    });
    return;
  }
#if MIRVANE_EMBEDDED_BROWSER
  Web = new QWebEngineView(this);
  auto* page = new TNewsPage(Web);
  Web->setPage(page);
  Web->setGeometry(-BrowserFrame, -BrowserFrame, frame.width(), frame.height());
  Web->setContextMenuPolicy(Qt::NoContextMenu);

  connect(page, &QWebEnginePage::loadStarted, this, &TNewsPanel::LoadStarted);
  // The browser tells the size of the page's contents from the frames it has
  // painted and handed over for display: its first word comes with the first
  // painted frame.
  connect(page, &QWebEnginePage::contentsSizeChanged, this, &TNewsPanel::ContentsPainted);
  connect(page, &QWebEnginePage::loadFinished, this, &TNewsPanel::LoadFinished);
  connect(page, &TNewsPage::OpenInBrowser, this, [](const QUrl& address) { OpenWebPage(address); });
#endif
}

void TNewsPanel::Load(const QUrl& address) {
#if MIRVANE_EMBEDDED_BROWSER
  if (Web != nullptr) {
    Web->load(address);
    return;
  }
#endif
  Text->Load(address);
}

void TNewsPanel::LoadStarted() { loading_ = true; }

void TNewsPanel::ContentsPainted(const QSizeF& contents) {
  // A failed load is told before anything of its document is painted, so
  // what paints while a load runs is the page.
  if (loading_ && !contents.isEmpty()) Unfold();
}

void TNewsPanel::LoadFinished(bool ok) {
  loading_ = false;
  if (ok) Unfold();
}

void TNewsPanel::Unfold() {
  if (shown_) return;
  shown_ = true;
  resize(unfolded_);
  setEnabled(true);
}
