#pragma once
// The error dialog of failed downloads: explains the error, retries by itself
// after a 15-second countdown and, with several update servers, offers to
// switch to the next one (the countdown's own retry switches too). Created
// once, after the settings are loaded, and shown again for every prompt; its
// check box keeps its state between prompts. It leaves the launcher's window
// live, so that the player can still stop the operation or close the launcher
// while it waits.

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

class TLauncherSession;

class TErrorForm : public QDialog {
  Q_OBJECT

 public:
  static constexpr int CountdownSeconds = 15;

  // The dialog reads and switches the update servers of `session`.
  explicit TErrorForm(TLauncherSession& session, QWidget* parent = nullptr);

  // Shows `message` with the standard advice and waits for the player or the
  // countdown. True when the caller should try again; the server list's
  // `switched` then tells whether the update server was switched meanwhile.
  // False also when the dialog is rejected from outside (a stop, the
  // launcher closing).
  bool AskRetry(const QString& message);

  // One tick of the countdown (every second while it runs).
  void Timer1Timer();
  // The server button: switch to the next update server and count again.
  void SelServerClick();

  int RetryCountdown() const { return retryCountdown_; }

  QLabel* ErrorLabel;
  QPushButton* SelServer;
  QCheckBox* TimeoutCheck;
  QPushButton* YesBut;
  QPushButton* NoBut;
  QTimer* Timer1;

 private:
  TLauncherSession& session_;

  bool SeveralServers() const;
  void FormCreate();
  void InitTimer();
  void RefreshCurTime();
  void ShowCurrentServer();

  int retryCountdown_ = CountdownSeconds;
};
