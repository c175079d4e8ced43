#include "windows/main_window.h"

#include "frontend/dialogs.h"
#include "frontend/log_output.h"
#include "frontend/operation_control.h"
#include "frontend/progress_text.h"
#include "frontend/ui_thread.h"
#include "frontend/uncaught_errors.h"
#include "net/game_server_probe.h"
#include "operations/check_whole_client.h"
#include "operations/game_launch.h"
#include "operations/install_from_folder.h"
#include "operations/launcher_start.h"
#include "operations/reinstall_guild_icons.h"
#include "operations/update_client.h"
#include "platform/file_system.h"
#include "settings/settings_loader.h"
#include "settings/shell_values.h"
#include "update/guild_icons.h"
#include "update/self_update.h"
#include "windows/artwork.h"
#include "windows/check_port_thread.h"
#include "windows/embedded_browser.h"
#include "windows/error_form.h"
#include "windows/folder_dialog.h"
#include "windows/gradient_progress_bar.h"
#include "windows/image_button.h"
#include "windows/message_box.h"
#include "windows/news_panel.h"
#include "windows/server_combo.h"
#include "windows/transparent_rich_edit.h"
#include "windows/web_address.h"
#include "windows/window_shape.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>

#include <atomic>

namespace {

constexpr int HttpConnectTimeoutMs = 2000;
constexpr int HttpReadTimeoutMs = 300000;
// Time the previous launcher gets to end before its old file is removed.
constexpr int OldLauncherGraceMs = 1000;

QString ServerComboStyle() {
  return QStringLiteral(
             "QComboBox { border: 1px solid #301F54; background: "
             "#443C47; color: #FFFBF0; padding-left: 4px; }"
             "QComboBox::drop-down { border: none; width: 14px; }"
             "QComboBox::down-arrow { image: url(%1); "
             "width: 8px; height: 5px; }"
             "QComboBox QAbstractItemView { background: #443C47; color: "
             "#FFFBF0; border: 1px solid #301F54;"
             " selection-background-color: #6a53a0; outline: none; }")
      .arg(ArtworkResource(QStringLiteral("combo_arrow")));
}

QString Art(const QString& name) { return ArtworkResource(name); }

QString ButtonArt(const QString& name) { return ArtworkResource(QStringLiteral("buttons/") + name); }

// The size is in pixels, not points, so the text keeps fitting controls of fixed pixel geometry
// whatever the screen's font scaling.
QFont PixelFont(const QString& family, int pixels, bool bold = false) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Lets the window work while `milliseconds` pass.
}  // namespace

const QString TMirvaneLauncher::Caption = QStringLiteral("Mirvane Launcher");

// The context is kept by reference, so it must outlive the window. Nothing here reads the
// settings: they are loaded later, in FormCreate.
TMirvaneLauncher::TMirvaneLauncher(const TOperationContext& context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      context_(context),
      session_(context.session),
      control_(context.control),
      taskbar_(this),
      operations_(context.session) {
  setWindowTitle(Caption);
  setFixedSize(WindowSize);
  setAttribute(Qt::WA_TranslucentBackground);
  setFont(PixelFont(QStringLiteral("Tahoma"), 11));
  const QImage background = RenderArtwork(Art(QStringLiteral("background")), WindowSize, devicePixelRatioF());
  background_ = QPixmap::fromImage(background);
  // Without a compositing manager translucent pixels would show black; the
  // shape keeps the outline right there, and lets clicks outside it through.
  // It is in window coordinates, whatever the screen's pixel ratio.
  setMask(WindowShape(qFuzzyCompare(background.devicePixelRatio(), 1.0) ? background : background.scaled(WindowSize)));
  // The controls must exist before ConnectHandlers, which passes their pointers to connect.
  CreateControls();
  CreateNewsPanel();
  ConnectHandlers();
}

TMirvaneLauncher::~TMirvaneLauncher() {
  // A window that goes while its operation still runs (a test's window, or
  // the program's end by other means) stops the operation and answers its
  // last calls until it has ended; the operation never outlives its window.
  if (operations_.Running()) {
    control_.appClosing = true;
    control_.cancelled = true;
    while (operations_.Running()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // Only its own registration is withdrawn; a front end installed since then stays in place.
  if (FrontEnd() == this) SetFrontEnd(nullptr);
}

void TMirvaneLauncher::StartOperation(const std::function<void()>& operation) {
  // The second callable runs when the operation has ended and reads closeWhenDone_ at that moment,
  // so a close during the operation still ends the program.
  operations_.Start(operation, [this] {
    if (closeWhenDone_) QCoreApplication::quit();
  });
}

void TMirvaneLauncher::CreateControls() {
  // Siblings created later lie on top: the picture comes first so that the log's text appears over
  // it.
  TxtBackPic = new QLabel(this);
  TxtBackPic->setGeometry(306, 354, 388, 129);
  TxtBackPic->setPixmap(ArtworkPixmap(Art(QStringLiteral("log_area")), TxtBackPic->size(), devicePixelRatioF()));

  Log = new TTransparentRichEdit(this);
  Log->setGeometry(307, 355, 384, 128);

  OnlineStat = new QLabel(this);
  OnlineStat->setGeometry(752, 107, 95, 23);
  OnlineStat->setVisible(false);
  // The order matters: FormActivate passes 0 for offline and 1 for online as positions in this
  // list.
  for (const QString& name : {QStringLiteral("status_offline"), QStringLiteral("status_online")})
    ImageList.append(ArtworkPixmap(Art(name), OnlineStat->size(), devicePixelRatioF()));

  Progr = new TGradientProgressBar(this);
  Progr->setGeometry(305, 483, 390, 22);

  // Lies over the progress bar, hence the creation after Progr and the transparent background.
  VerLab = new QLabel(this);
  VerLab->setGeometry(305, 485, 388, 19);
  VerLab->setAlignment(Qt::AlignCenter);
  VerLab->setFont(PixelFont(QStringLiteral("Arial"), 13, true));
  VerLab->setStyleSheet(QStringLiteral("QLabel { color: #FFFFFF; background: transparent; }"));
  // Set directly on the label, so statusText_ stays empty until SetStatusText is first called.
  VerLab->setText(QStringLiteral("Текущая версия: "));

  PlayBtn = new TImageButton(ButtonArt(QStringLiteral("play")), QRect(399, 510, 199, 41), this);
  RBut = new TImageButton(ButtonArt(QStringLiteral("update")), QRect(310, 327, 120, 22), this);
  // Has the same rectangle as RBut and starts hidden; ShowStopButton keeps just one of the two
  // visible.
  StopBut = new TImageButton(ButtonArt(QStringLiteral("stop")), QRect(310, 327, 120, 22), this);
  StopBut->setVisible(false);
  RefreshKlanBut = new TImageButton(ButtonArt(QStringLiteral("guild_icons")), QRect(441, 327, 120, 22), this);
  RefreshKlanBut->setToolTip(QStringLiteral("Принудительно обновить значки кланов"));
  CheckBut = new TImageButton(ButtonArt(QStringLiteral("check")), QRect(570, 327, 120, 22), this);
  HandBut = new TImageButton(ButtonArt(QStringLiteral("hand_install")), QRect(697, 485, 16, 16), this);
  HandBut->setToolTip(QStringLiteral("Ручное обновление"));
  // Stays hidden until FormCreate has read the HandInstall option.
  HandBut->setVisible(false);

  // The link buttons form a row in which x plus width leads to the next: 305 + 105 = 410, 410 + 70
  // = 480, 480 + 77 = 557, then a gap of two pixels. A changed width means moving the buttons to
  // its right.
  RegBut = new TImageButton(ButtonArt(QStringLiteral("registration")), QRect(305, 130, 105, 22), this);
  CiteBut = new TImageButton(ButtonArt(QStringLiteral("site")), QRect(410, 130, 70, 22), this);
  ForumBut = new TImageButton(ButtonArt(QStringLiteral("forum")), QRect(480, 130, 77, 22), this);
  LkBut = new TImageButton(ButtonArt(QStringLiteral("account")), QRect(559, 130, 137, 22), this);

  ServerCombo = new TServerCombo(QStringLiteral("Сервер обновлений"), this);
  ServerCombo->setGeometry(754, 129, 99, 24);
  ServerCombo->setFont(PixelFont(QStringLiteral("Tahoma"), 11, true));
  ServerCombo->setStyleSheet(ServerComboStyle());
  // The box takes the keyboard focus by a click only, not by Tab or the mouse wheel.
  ServerCombo->setFocusPolicy(Qt::ClickFocus);

  MinimizeBtn = new TImageButton(ButtonArt(QStringLiteral("minimize")), QRect(820, 68, 13, 13), this);
  CloseBtn = new TImageButton(ButtonArt(QStringLiteral("close")), QRect(832, 68, 15, 13), this);

  // Only prepared here; FormActivate starts it once the client folder has been found.
  Timer1 = new QTimer(this);
  Timer1->setInterval(Timer1IntervalMs);
}

void TMirvaneLauncher::CreateNewsPanel() {
  // The panel cuts two pixels off each side, so it unfolds to 389 by 173 and ends at y = 325, just
  // above the command buttons at 327.
  Panel1 = new TNewsPanel(QRect(306, 152, 393, 177), this, EmbeddedBrowserCanRun());
  // Null when the panel shows the news as rich text, so users of Web must check it.
  Web = Panel1->Web;
}

void TMirvaneLauncher::ConnectHandlers() {
  // Each command's operation runs on the operation thread; the stop button
  // only asks, on the UI thread, and the operation notices the request.
  connect(PlayBtn, &QAbstractButton::clicked, this, [this] { StartOperation([this] { StartGame(context_); }); });
  // An operation waiting in AskRetry cannot notice the stop request until it has an answer, so the
  // question is ended too, but only if StopOperation left the cancelled flag set.
  connect(StopBut, &QAbstractButton::clicked, this, [this] {
    RunUiHandler(session_, [this] {
      StopOperation(control_);
      if (control_.cancelled) EndRetryQuestion();
    });
  });
  connect(RBut, &QAbstractButton::clicked, this, [this] { StartOperation([this] { RButClick(); }); });
  connect(RefreshKlanBut, &QAbstractButton::clicked, this,
          [this] { StartOperation([this] { ReinstallGuildIcons(context_); }); });
  connect(CheckBut, &QAbstractButton::clicked, this,
          [this] { StartOperation([this] { CheckWholeClient(context_); }); });
  connect(HandBut, &QAbstractButton::clicked, this, [this] { StartOperation([this] { HandButClick(); }); });
  connect(CloseBtn, &QAbstractButton::clicked, this, &TMirvaneLauncher::CloseBtnClick);
  connect(MinimizeBtn, &QAbstractButton::clicked, this, &TMirvaneLauncher::MinimizeBtnClick);
  // Takes a pointer to the option's member, not its text: this runs in the constructor, before the
  // settings are loaded, so the address has to be read at the click.
  const auto openOnClick = [this](TImageButton* button, QString TLauncherOptions::*address) {
    connect(button, &QAbstractButton::clicked, this,
            [this, address] { RunUiHandler(session_, [this, address] { OpenWebPage(session_.options.*address); }); });
  };
  openOnClick(RegBut, &TLauncherOptions::RegistrationUrl);
  openOnClick(CiteBut, &TLauncherOptions::SiteUrl);
  openOnClick(ForumBut, &TLauncherOptions::ForumUrl);
  openOnClick(LkBut, &TLauncherOptions::AccountUrl);
  // The activated signal comes only from the player's choice. The setCurrentIndex in
  // FillServerCombo therefore does not count as a change of server.
  connect(ServerCombo, &QComboBox::activated, this,
          [this](int index) { RunUiHandler(session_, [this, index] { ServerComboChange(session_, index); }); });
  // A QTimer repeats by default; stopping it first makes this a single start. If another operation
  // is already running, StartOperation does nothing and the automatic run is not tried again.
  connect(Timer1, &QTimer::timeout, this, [this] {
    Timer1->stop();
    StartOperation([this] { Timer1Timer(); });
  });
}

bool TMirvaneLauncher::FormCreate() {
  // Comes first, so that messages from loading the settings already have this window as their
  // front end.
  SetFrontEnd(this);
  // The control belongs to the context and can still carry the flags of an earlier window's
  // closing.
  control_.appClosing = false;
  control_.cancelled = false;
  // On failure the rest is skipped, so errorForm_ stays null and the server box stays empty.
  if (!LoadSettingsOrClose(session_, control_)) return false;
  FillServerCombo();
  HandBut->setVisible(session_.options.HandInstall);
  AddLog(QStringLiteral("Добро пожаловать на проект Mirvane"), WelcomeColor, false);
  RefreshVersionLabel(session_);
  // Strict mode leaves a malformed address invalid instead of repairing it. When the check below
  // fails nothing is loaded, and the panel stays folded with the artwork in its place.
  const QUrl news(session_.options.NewsPageUrl, QUrl::StrictMode);
  if (IsWebAddress(news)) {
#if MIRVANE_EMBEDDED_BROWSER
    if (Panel1->Web == nullptr)
      session_.Log(QStringLiteral("The news page is shown as rich text: the embedded browser does not run for the "
                                  "root user"));
#endif
    Panel1->Load(news);
  }
  // The error dialog chooses its texts by the number of update servers.
  errorForm_ = std::make_unique<TErrorForm>(session_, this);
  return true;
}

void TMirvaneLauncher::FillServerCombo() {
  // Clearing first allows a refill without duplicates. Items keep the order of the server list, so
  // an index in the box is also an index in that list.
  ServerCombo->clear();
  for (const TUpdateServer& server : session_.servers.list) ServerCombo->addItem(server.name);
  ServerCombo->setCurrentIndex(session_.servers.currentIndex);
}

void TMirvaneLauncher::FormActivate() {
  context_.http.SetTimeouts(HttpConnectTimeoutMs, HttpReadTimeoutMs);
  // The leading :: picks the free function, which the member of the same name would otherwise
  // hide. Returning here leaves Timer1 and the probe unstarted, so no update runs without a client
  // folder.
  if (!ClientFolderFound(session_)) {
    ::CloseLauncher(control_);
    return;
  }
  Timer1->start();
  CheckPort(session_.options.GameServerAddress, GameServerPort, OnlineStat, 0, 1);
}

void TMirvaneLauncher::CheckPort(const QString& ip, const QString& port, QLabel* i, int num1, int num2) {
  auto* probe = new TCheckPortThread(ip, port, i, ImageList, num1, num2);
  // The probe works on its own thread, so a slow game server does not hold up the window.
  probe->start(QThread::NormalPriority);
}

// Runs on the operation thread, which is why the pause below does not freeze the window.
void TMirvaneLauncher::Timer1Timer() {
  // What a self-update moved aside: the program's own file + ".old".
  const QString oldLauncher = OldLauncherPath(QCoreApplication::applicationFilePath());
  if (platform::FileExists(oldLauncher)) {
    // Windows does not delete a program file that is still running, hence the wait of 1000 ms. It
    // applies only when an old file exists, so an ordinary start is not delayed.
    PauseOperation(control_, OldLauncherGraceMs);
    platform::DeleteFileAt(oldLauncher);  // a file still in use stays; nothing depends on it
  }
  // Called directly: this already is the running operation, and StartOperation would refuse a
  // second one.
  RButClick();
}

void TMirvaneLauncher::RButClick() {
  UpdateClient(context_, {QCoreApplication::applicationFilePath(), TLauncherSwapMode::StartSuccessor});
}

void TMirvaneLauncher::CloseBtnClick() { close(); }

void TMirvaneLauncher::MinimizeBtnClick() { showMinimized(); }

void TMirvaneLauncher::HandButClick() {
  InstallFromFolder(context_, [this] {
    // The folder dialog is a window: it opens on the UI thread.
    std::optional<QString> chosen;
    // The result is written through a reference to a local variable, so this relies on
    // RunOnUiThread returning only after the dialog has closed.
    RunOnUiThread([&] { chosen = DirSelect(this, session_.options.HandInstallDir); });
    return chosen;
  });
}

void TMirvaneLauncher::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Source mode copies the artwork's transparency into the window as it is, instead of blending it
  // with what is already there.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawPixmap(0, 0, background_);
}

void TMirvaneLauncher::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events also come when a hidden window is shown again; the flag keeps the start steps to
  // the first one.
  if (activated_) return;
  activated_ = true;
  // After the window is on screen: its first messages must have it behind them.
  QTimer::singleShot(0, this, [this] { RunUiHandler(session_, [this] { FormActivate(); }); });
}

void TMirvaneLauncher::closeEvent(QCloseEvent* event) {
  // The program ends once no operation runs. A player who closes the window
  // during one stops it as the stop button does (an operation that closes
  // the launcher itself has marked it closing already), and the program ends
  // when it has ended, its files whole.
  if (operations_.Running()) {
    // Tested before appClosing is set below; in the other order a player's close would never
    // cancel the operation.
    if (!control_.appClosing) control_.cancelled = true;
    closeWhenDone_ = true;
    EndRetryQuestion();
  } else {
    QCoreApplication::quit();
  }
  // The event is accepted even while an operation runs: the window disappears at once, and the
  // callback in StartOperation quits later.
  control_.appClosing = true;
  event->accept();
}

// Screen coordinates are used because positions inside the window would shift as the window itself
// moves.
void TMirvaneLauncher::mousePressEvent(QMouseEvent* event) { DragOrigin = event->globalPosition().toPoint(); }

void TMirvaneLauncher::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint cursor = event->globalPosition().toPoint();
  // Origin minus cursor, so it is subtracted from the position: from (100, 100) to (110, 95) gives
  // (-10, 5), and the window moves 10 right and 5 up.
  const QPoint d = DragOrigin - cursor;
  if (d.isNull()) return;
  move(pos() - d);
  // Each event moves the window by the step since the last one, so the origin has to follow the
  // cursor.
  DragOrigin = cursor;
}

void TMirvaneLauncher::AppendLog(const QString& text, TLogColor color, bool newLine) {
  Log->AddPiece(text, color, newLine);
}

void TMirvaneLauncher::SetStatusText(const QString& text) {
  // Kept apart from the label so that SetFileProgress can add its suffix to the bare text each
  // time, without suffixes piling up.
  statusText_ = text;
  VerLab->setText(text);
}

void TMirvaneLauncher::ShowStatus(bool visible) { VerLab->setVisible(visible); }

// The unit is ignored: the bar only relates two numbers, so the completed value must be counted in
// the same unit as the total.
void TMirvaneLauncher::SetProgressTotal(qint64 total, TProgressUnit) { Progr->SetTotal(total); }

void TMirvaneLauncher::SetProgressCompleted(qint64 completed) { Progr->SetCompleted(completed); }

void TMirvaneLauncher::SetFileProgress(qint64 received, qint64 total) {
  VerLab->setText(statusText_ + QStringLiteral(" (") + FileProgressText(received, total) + QLatin1Char(')'));
}

void TMirvaneLauncher::SetTaskbarState(TTaskbarState state) { taskbar_.SetState(state); }

void TMirvaneLauncher::SetTaskbarProgress(qint64 value, qint64 maximum) { taskbar_.SetProgress(value, maximum); }

void TMirvaneLauncher::SetCommandsEnabled(bool enabled) {
  // StopBut is left out because EnableStopButton controls it; minimizing, the links and the server
  // box stay usable. A close from the system can still arrive while CloseBtn is disabled, and
  // closeEvent handles it.
  for (TImageButton* button : {PlayBtn, CloseBtn, RBut, RefreshKlanBut, CheckBut, HandBut}) button->setEnabled(enabled);
}

void TMirvaneLauncher::ShowStopButton(bool visible) {
  // The stop button lies over the update button and takes its place.
  StopBut->setVisible(visible);
  RBut->setVisible(!visible);
  if (visible) StopBut->raise();
}

void TMirvaneLauncher::EnableStopButton(bool enabled) { StopBut->setEnabled(enabled); }

bool TMirvaneLauncher::AskOkCancel(const QString& text, TQuestionIcon icon) {
  TMessageBox box(icon == TQuestionIcon::Warning ? QMessageBox::Warning : QMessageBox::Question, Caption, text,
                  QMessageBox::Ok | QMessageBox::Cancel, this);
  // Escape or closing the box counts as Cancel, so it returns false.
  return box.exec() == QMessageBox::Ok;
}

bool TMirvaneLauncher::AskYesNo(const QString& text) {
  TMessageBox box(QMessageBox::Question, Caption, text, QMessageBox::Yes | QMessageBox::No, this);
  return box.exec() == QMessageBox::Yes;
}

void TMirvaneLauncher::ShowMessage(const QString& text) {
  TMessageBox box(QMessageBox::NoIcon, Caption, text, QMessageBox::Ok, this);
  box.exec();
}

bool TMirvaneLauncher::AskRetry(const QString& message) {
  // Before FormCreate has finished there is no form to ask with, and the answer is no.
  if (!errorForm_) return false;
  // The close button is one of the commands an operation disables; while the
  // question waits it is the player's way out of the launcher.
  const bool closeEnabled = CloseBtn->isEnabled();
  // A close at this point reaches closeEvent, whose EndRetryQuestion rejects the form; AskRetry
  // then returns and the button gets its earlier state back.
  CloseBtn->setEnabled(true);
  const bool retry = errorForm_->AskRetry(message);
  CloseBtn->setEnabled(closeEnabled);
  return retry;
}

void TMirvaneLauncher::EndRetryQuestion() {
  // A hidden form has no question waiting, so callers may use this at any time on the UI thread.
  if (errorForm_ && errorForm_->isVisible()) errorForm_->reject();
}

void TMirvaneLauncher::CloseLauncher() {
  // closeEvent ends the program, at once or when the operation has ended.
  close();
}
