#pragma once
// The launcher window: the shaped artwork with every control on it. It is
// the front end the core shows itself through.

#include "frontend/front_end.h"
#include "frontend/operation_thread.h"
#include "net/operation_context.h"
#include "windows/taskbar_progress.h"

#include <QLabel>
#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <memory>

class QWebEngineView;
class TErrorForm;
class TGradientProgressBar;
class TImageButton;
class TNewsPanel;
class TServerCombo;
class TTransparentRichEdit;

class TMirvaneLauncher : public QWidget, public TFrontEnd {
  Q_OBJECT

 public:
  static const QString Caption;
  static constexpr int Timer1IntervalMs = 500;
  // The window's size in device-independent pixels: that of its artwork.
  static constexpr QSize WindowSize{1005, 590};

  // Every operation the window starts works with `context`: the program's
  // session, its stop control, its HTTP client and the pauses.
  explicit TMirvaneLauncher(const TOperationContext& context, QWidget* parent = nullptr);
  ~TMirvaneLauncher() override;

  // Installs the window as the front end, reads launcher.ini into the
  // settings and the server box, writes the welcome line, shows the version
  // and opens the news page. False when launcher.ini names no update server:
  // the player has been told and the launcher ends.
  bool FormCreate();

  // The first time the window is shown: time-outs of the HTTP client, the
  // client folder check (the launcher ends without it), Timer1 and the game
  // server probe.
  void FormActivate();

  // Starts the game server probe; the result goes to `i` as picture `num2`
  // (online) or `num1` (offline) of ImageList.
  void CheckPort(const QString& ip, const QString& port, QLabel* i, int num1, int num2);

  // The one-shot start step, an operation: a launcher.exe.old left by a
  // self-update is removed once the previous launcher has had a second to
  // end, and the update run starts as if the update button had been pressed.
  void Timer1Timer();

  // The update button: the update run, replacing this very program when the
  // server publishes a newer launcher.
  void RButClick();

  void CloseBtnClick();
  void MinimizeBtnClick();
  // The manual installation, from the folder the player picks in DirSelect.
  void HandButClick();

  TErrorForm* ErrorForm() const { return errorForm_.get(); }
  // An operation started by a command runs on the operation thread.
  bool OperationRunning() const { return operations_.Running(); }
  const TTaskbarProgress& Taskbar() const { return taskbar_; }

  // TFrontEnd
  void AppendLog(const QString& text, TLogColor color, bool newLine) override;
  void SetStatusText(const QString& text) override;
  void ShowStatus(bool visible) override;
  void SetProgressTotal(qint64 total, TProgressUnit unit) override;
  void SetProgressCompleted(qint64 completed) override;
  void SetFileProgress(qint64 received, qint64 total) override;
  void SetTaskbarState(TTaskbarState state) override;
  void SetTaskbarProgress(qint64 value, qint64 maximum) override;
  void SetCommandsEnabled(bool enabled) override;
  void ShowStopButton(bool visible) override;
  void EnableStopButton(bool enabled) override;
  bool AskOkCancel(const QString& text, TQuestionIcon icon) override;
  bool AskYesNo(const QString& text) override;
  void ShowMessage(const QString& text) override;
  bool AskRetry(const QString& message) override;
  void CloseLauncher() override;

  // The controls, by their role.
  QLabel* TxtBackPic;
  TTransparentRichEdit* Log;
  QLabel* OnlineStat;
  TGradientProgressBar* Progr;
  QLabel* VerLab;
  TImageButton* PlayBtn;
  TImageButton* RBut;
  TImageButton* StopBut;
  TImageButton* RefreshKlanBut;
  TImageButton* CheckBut;
  TImageButton* HandBut;
  TImageButton* RegBut;
  TImageButton* CiteBut;
  TImageButton* ForumBut;
  TImageButton* LkBut;
  TServerCombo* ServerCombo;
  TImageButton* MinimizeBtn;
  TImageButton* CloseBtn;
  TNewsPanel* Panel1;
  QWebEngineView* Web;
  // The status pictures: 0 offline, 1 online.
  QList<QPixmap> ImageList;
  QTimer* Timer1;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void CreateControls();
  void CreateNewsPanel();
  void ConnectHandlers();
  void FillServerCombo();
  // A retry question that waits gets no as its answer (a stop, the launcher
  // closing).
  void EndRetryQuestion();
  // Runs `operation` on the operation thread, unless one runs already.
  void StartOperation(const std::function<void()>& operation);

  const TOperationContext& context_;
  TLauncherSession& session_;
  // The status label's text without the file progress shown after it.
  QString statusText_;
  TOperationControl& control_;
  QPixmap background_;
  QPoint DragOrigin;
  bool activated_ = false;
  std::unique_ptr<TErrorForm> errorForm_;
  TTaskbarProgress taskbar_;
  // The program ends when the running operation has ended.
  bool closeWhenDone_ = false;
  // Last member: destroyed first, after the destructor has seen the
  // operation end.
  TOperationThread operations_;
};
