#pragma once
// The check of what an update server publishes (version.ini, the update
// lists, md5files.list, launcher.exe) against the keys of UpdateKey. The
// signature is fetched from the same server as the file, as <file>.minisig
// with the same query, and the file is taken only when one of the keys signed
// exactly its content and the signed comment names exactly that file. A
// descriptor must name its release manifest (ReleaseManifest); an update list, md5files.list and launcher.exe must besides be exactly what the
// manifest of the release in use (the session's `release`) names, by size and
// SHA-256: a validly signed file of an older release, or of another server
// signed by the same key, is refused too. What is refused is told in the log
// with what to do, and kept nowhere.
//
// With no UpdateKey nothing is checked, and the download calls run as they
// always did.

#include "net/download_calls.h"
#include "signing/minisign_signature.h"

#include <QString>

#include <optional>

class TLauncherSession;
struct TOperationContext;

class TSignedArrival {
 public:
  // `fileName`: the name the signature's comment must give.
  TSignedArrival(const TOperationContext& context, QString fileName);

  // Whether anything is checked: UpdateKey is set.
  bool Checked() const;

  // For the descriptor: its signature must tell when it was made, and not be
  // older than the newest descriptor taken before (VersionSignedAt), so an
  // old descriptor cannot be handed out again.
  void RefuseOlderThanTaken() { refuseOlder_ = true; }

  // The judges to give a download call; none when nothing is checked.
  TFileJudge ForFile(const QString& path);
  TTextJudge ForText();

  // Judges `content`, which came from `url`. Empty when it is taken;
  // otherwise the refusal in a sentence for the retry question.
  QString Judge(const QString& url, const signing::TSignedContent& content);

  // The last content judged was refused.
  bool Refused() const { return refused_; }
  // When the content taken last was signed, by its signature's comment.
  std::optional<qint64> SignedAt() const { return signedAt_; }

 private:
  const TOperationContext& context_;
  QString fileName_;
  bool refuseOlder_ = false;
  bool refused_ = false;
  std::optional<qint64> signedAt_;

  // Why the content is not taken; empty when it is.
  QString Reason(const QString& url, const signing::TSignedContent& content);
  // Why the release in use does not take `content`; empty when it does or
  // does not cover this file. Raises TSigningError when it cannot be read.
  QString ReleaseFault(const signing::TSignedContent& content) const;
  QString Refuse(const QString& url, const QString& reason, const QString& advice);
};

// Tells in the log that `fileName`, which came from `url`, is refused:
// "Файл <fileName> отклонён: <reason>." in the error colour, then `advice` on
// a line of its own when there is one; launcher.log gets the headline with
// the address on a line of its own. Returns the headline and the advice in
// one sentence, for the retry question.
QString RefuseArrival(const TLauncherSession& session, const QString& fileName, const QString& url,
                      const QString& reason, const QString& advice);
// "Сообщите об этом администратору сервера обновлений."
QString TellOperatorAdvice();
// A signing time as the messages give it: "dd.MM.yyyy HH:mm:ss UTC".
QString SignedTimeText(qint64 unixTime);

// "<file>.minisig" at the address of `url`, with its query.
QString SignatureUrl(const QString& url);
