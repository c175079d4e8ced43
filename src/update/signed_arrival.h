#pragma once
// The check of what an update server publishes (version.ini, the update
// lists, md5files.list, launcher.exe) against the keys of UpdateKey. The
// signature is fetched from the same server as the file, as <file>.minisig
// with the same query, and the file is taken only when one of the keys signed
// exactly its content and the signed comment names exactly that file. What is
// refused is told in the log with what to do, and kept nowhere.
//
// With no UpdateKey nothing is checked, and the download calls run as they
// always did.

#include "net/download_calls.h"
#include "signing/minisign_signature.h"

#include <QString>

#include <optional>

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
  QString Refuse(const QString& reason, const QString& advice);
};

// "<file>.minisig" at the address of `url`, with its query.
QString SignatureUrl(const QString& url);
