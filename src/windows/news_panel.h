#pragma once
// The frame of the news page in the launcher window. It shows the page as
// soon as the page has painted something, without waiting for its last
// picture, and then stays. Until then, and when the page fails to load, the
// artwork shows in its place.
//
// The browser paints only into a view that is on screen, so until the page
// has painted, the panel is on screen with no size at all: the page lays out
// and paints at its full size, and none of it can be seen or clicked.

#include <QSize>
#include <QSizeF>
#include <QWidget>

class QUrl;
class QWebEngineView;
class TTextNewsView;

class TNewsPanel : public QWidget {
  Q_OBJECT

 public:
  // `frame` is the browser's place in the window. The browser's outer two
  // pixels on every side are cut off, which hides its frame. Without
  // `withBrowser` the panel shows the page as rich text (TTextNewsView; Web
  // is null).
  TNewsPanel(const QRect& frame, QWidget* parent, bool withBrowser = true);

  // Shows `address` when the page paints (as rich text: when it arrived).
  void Load(const QUrl& address);

  // True once the panel shows the page.
  bool IsShown() const { return shown_; }

  QWebEngineView* Web;
  TTextNewsView* Text;

 private:
  void LoadStarted();
  void ContentsPainted(const QSizeF& contents);
  void LoadFinished(bool ok);
  void Unfold();

  QSize unfolded_;
  bool loading_ = false;
  bool shown_ = false;
};
