/*
 * Builds the retry dialog once and runs each prompt in an event loop of its own until a button,
 * the countdown or an outside close finishes it. InitTimer restarts the countdown for a new
 * prompt, a click on the check box or a server switch, and Timer1Timer counts it down to an
 * automatic retry. The server list and its switched flag live in the session, where the caller
 * reads them.
 */
#include "windows/error_form.h"

#include "frontend/uncaught_errors.h"
#include "settings/launcher_session.h"

#include <QEventLoop>
#include <QStyle>

namespace {

const QString Advice = QStringLiteral(
    "Возможно работу лаунчера блокирует ваш антивирус/файервол "
    "или отсутствует соединение с интернетом");
const QString OtherServerAdvice = QStringLiteral("Попробуйте выбрать другой сервер обновлений");
const QString ParagraphBreak = QStringLiteral("\r\n\r\n");

}  // namespace

TErrorForm::TErrorForm(TLauncherSession& session, QWidget* parent) : QDialog(parent), session_(session) {
  setWindowTitle(QStringLiteral("Ошибка"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  // The launcher's window stays live while the dialog waits: its close and
  // stop buttons end the operation (AskRetry then answers no).
  setWindowModality(Qt::NonModal);
  setFixedSize(471, 191);
  QFont tahoma(QStringLiteral("Tahoma"));
  tahoma.setPixelSize(11);
  setFont(tahoma);

  ErrorLabel = new QLabel(this);
  ErrorLabel->setGeometry(8, 8, 455, 123);
  ErrorLabel->setAlignment(Qt::AlignCenter);
  ErrorLabel->setWordWrap(true);

  SelServer = new QPushButton(this);
  SelServer->setGeometry(7, 132, 115, 22);
  SelServer->setFlat(true);
  // Without auto-default the button does not become the default one when focused, so Enter still
  // means retry.
  SelServer->setAutoDefault(false);
  SelServer->setVisible(false);

  TimeoutCheck = new QCheckBox(this);
  TimeoutCheck->setGeometry(128, 134, 335, 17);
  TimeoutCheck->setChecked(true);

  YesBut = new QPushButton(this);
  YesBut->setGeometry(128, 159, 113, 25);
  YesBut->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  YesBut->setDefault(true);

  NoBut = new QPushButton(this);
  NoBut->setGeometry(247, 159, 113, 25);
  NoBut->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  NoBut->setAutoDefault(false);

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);

  connect(YesBut, &QPushButton::clicked, this, &QDialog::accept);
  connect(NoBut, &QPushButton::clicked, this, &QDialog::reject);
  connect(SelServer, &QPushButton::clicked, this, [this] { RunUiHandler(session_, [this] { SelServerClick(); }); });
  connect(TimeoutCheck, &QCheckBox::clicked, this, [this] { InitTimer(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  FormCreate();
}

void TErrorForm::FormCreate() {
  YesBut->setText(QStringLiteral("Повторить"));
  // The tool tip also keeps the plain caption from which RefreshCurTime builds the button's text.
  YesBut->setToolTip(QStringLiteral("Повторить"));
  NoBut->setText(QStringLiteral("Отмена"));
  // Chosen once: the box keeps its text if the server list changes later.
  TimeoutCheck->setText(SeveralServers()
                            ? QStringLiteral("Автоматический повтор на другом сервере через 15 секунд")
                            : QStringLiteral("Автоматический повтор через 15 секунд"));
}

bool TErrorForm::AskRetry(const QString& message) {
  // Cleared for each prompt, so that the flag tells only of a switch made during this one.
  session_.servers.switched = false;
  QString text = message + ParagraphBreak + Advice;
  if (SeveralServers()) {
    text += ParagraphBreak + OtherServerAdvice;
    ShowCurrentServer();
    SelServer->setVisible(true);
  } else {
    SelServer->setVisible(false);
  }
  ErrorLabel->setText(text);
  InitTimer();
  // The dialog is reused: if the loop ends without the dialog finishing, as when the application
  // quits, an earlier Accepted must not count as the answer.
  setResult(QDialog::Rejected);
  // show() returns at once and QDialog::exec() would make the dialog modal, so a local loop does
  // the waiting. Its connection goes away with it when the prompt ends.
  QEventLoop waiting;
  connect(this, &QDialog::finished, &waiting, &QEventLoop::quit);
  show();
  raise();
  activateWindow();
  waiting.exec();
  // The timer runs on after the dialog is closed by hand; left alone, it would go on to switch
  // servers and accept with no prompt open.
  Timer1->stop();
  return result() == QDialog::Accepted;
}

// Starting a running timer begins its interval anew, so the first tick comes a full second after
// the reset to 15.
void TErrorForm::InitTimer() {
  retryCountdown_ = CountdownSeconds;
  if (TimeoutCheck->isChecked())
    Timer1->start();
  else
    Timer1->stop();
  RefreshCurTime();
}

void TErrorForm::RefreshCurTime() {
  const QString hint = YesBut->toolTip();
  // Gives "&Повторить (15)" while the countdown is on and "&Повторить" otherwise; the ampersand
  // makes the first letter the shortcut.
  YesBut->setText(TimeoutCheck->isChecked() ? QStringLiteral("&%1 (%2)").arg(hint).arg(retryCountdown_)
                                            : QStringLiteral("&") + hint);
}

void TErrorForm::Timer1Timer() {
  --retryCountdown_;
  RefreshCurTime();
  if (retryCountdown_ > 0) return;
  // A switch whose choice cannot be stored still holds for this run: the
  // retry goes ahead on the new server.
  if (SeveralServers()) RunUiHandler(session_, [this] { SelServerClick(); });
  // Must follow the switch: SelServerClick sets the countdown back to 15 and starts the timer
  // again.
  Timer1->stop();
  accept();
}

void TErrorForm::SelServerClick() {
  // The flag and the countdown are set before the switch, so both hold even if SwitchToNextServer
  // throws; only the new caption is then skipped.
  session_.servers.switched = true;
  InitTimer();
  SwitchToNextServer(session_);
  ShowCurrentServer();
}

bool TErrorForm::SeveralServers() const { return session_.servers.list.size() > 1; }

void TErrorForm::ShowCurrentServer() {
  const TServerList& servers = session_.servers;
  if (servers.currentIndex >= 0 && servers.currentIndex < servers.list.size())
    SelServer->setText(servers.list[servers.currentIndex].name);
}
