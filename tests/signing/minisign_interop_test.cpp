// Both ways with the minisign program: what an operator makes with minisign
// (keys with and without a password, signatures in either form) is read and
// verified here, and what is signed here passes `minisign -V`.
#include "common/minisign_program.h"
#include "signing/minisign_key.h"
#include "signing/minisign_secret_key.h"
#include "signing/minisign_signature.h"
#include "signing/signature_check.h"
#include "signing/signing_error.h"
#include "signing/trusted_comment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QByteArray kPassword = "correct horse";
const QByteArray kContent = "update12.list, as the operator published it\n";
const QString kName = QStringLiteral("update12.list");

// Gives each test a temporary folder with the file to sign in it. The keys, the signatures and the
// signed file lie there side by side, so minisign is given bare names while the code here uses
// Path.
class MinisignInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // A missing program fails the test instead of skipping it, so the comparison with minisign
    // cannot silently drop out. A fatal failure here also keeps the test body from running.
    ASSERT_TRUE(MinisignInstalled()) << "the minisign program is missing (Debian package minisign)";
    Write(kName, kContent);
  }

  QString Path(const QString& name) const { return folder_.filePath(name); }

  // ASSERT macros return from the function they stand in, which therefore has to be void; a
  // failure here ends this helper, not the test that called it.
  void Write(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }

  // A file that cannot be opened reads as empty, so the failure shows up later, in the code that
  // is given the empty text.
  QByteArray Read(const QString& name) const {
    QFile file(Path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  int Minisign(const QStringList& arguments, const QByteArray& input = {}, QByteArray* output = nullptr) const {
    return RunMinisign(folder_.path(), arguments, input, output);
  }

  // An empty password asks for a key without one. The tests call this twice in one folder, so the
  // second pair has to replace the first.
  void MakeKeys(bool withPassword) const {
    ASSERT_EQ(MakeMinisignKeys(folder_.path(), withPassword ? kPassword : QByteArray()), 0);
  }

  // Reads key.pub again at each call, so a signature is judged by the pair made last.
  signing::TSignatureCheck Check(const QString& signatureFile) const {
    return signing::CheckSignature(Read(signatureFile), {signing::ReadPublicKey(Read(QStringLiteral("key.pub")))},
                                   kName, signing::TSignedContent::OfFile(Path(kName)));
  }

 private:
  QTemporaryDir folder_;
};

TEST_F(MinisignInteropTest, SignaturesMadeByMinisignVerifyInEitherFormAndWithEitherKind) {
  for (const bool withPassword : {false, true}) {
    SCOPED_TRACE(withPassword ? "key with a password" : "key without a password");
    MakeKeys(withPassword);
    // minisign reads the password as a line from its input, hence the line end; each run needs it
    // again.
    const QByteArray input = withPassword ? kPassword + "\n" : QByteArray();
    ASSERT_EQ(Minisign({"-S", "-s", "key.sec", "-m", kName, "-x", "prehashed.minisig"}, input), 0);
    // -l asks for the legacy form, which signs the content itself instead of its hash. -x gives
    // each form its own file, so that the second does not overwrite the first.
    ASSERT_EQ(Minisign({"-S", "-l", "-s", "key.sec", "-m", kName, "-x", "legacy.minisig"}, input), 0);
    for (const char* signature : {"prehashed.minisig", "legacy.minisig"}) {
      SCOPED_TRACE(signature);
      const signing::TSignatureCheck check = Check(QString::fromLatin1(signature));
      EXPECT_TRUE(check.Taken()) << static_cast<int>(check.refusal);
      EXPECT_TRUE(check.timestamp.has_value());
    }
    // The id minisign names the key by is the one printed for it here.
    const QByteArray publicKeyFile = Read(QStringLiteral("key.pub"));
    EXPECT_TRUE(publicKeyFile.startsWith("untrusted comment: minisign public key " +
                                         signing::KeyIdText(signing::ReadPublicKey(publicKeyFile).keyId).toLatin1() +
                                         "\n"));
  }
}

TEST_F(MinisignInteropTest, SignaturesMadeHerePassMinisignWithTheirComment) {
  for (const bool withPassword : {false, true}) {
    SCOPED_TRACE(withPassword ? "key with a password" : "key without a password");
    MakeKeys(withPassword);
    // Counts the calls of the password callback: it must run once for a protected key and not at
    // all for an open one, where the player of that role would face a pointless question.
    int asked = 0;
    const signing::TSecretKey key = signing::ReadSecretKey(Read(QStringLiteral("key.sec")), [&] {
      ++asked;
      return kPassword;
    });
    EXPECT_EQ(asked, withPassword ? 1 : 0);
    EXPECT_EQ(signing::NeedsPassword(Read(QStringLiteral("key.sec"))), withPassword);
    const QByteArray comment = signing::FormatTrustedComment(1797413628, kName);
    // The signature goes to the signed file's name plus ".minisig", where minisign looks when no
    // -x is given.
    Write(kName + QStringLiteral(".minisig"),
          signing::FormatSignature(signing::Sign(key, signing::TSignedContent::OfFile(Path(kName)), comment)));

    QByteArray printed;
    // -H makes minisign accept just the prehashed form, so this also fixes the form that Sign
    // produces.
    EXPECT_EQ(Minisign({"-V", "-H", "-p", "key.pub", "-m", kName}, {}, &printed), 0) << printed.toStdString();
    EXPECT_TRUE(printed.contains("Trusted comment: " + comment)) << printed.toStdString();
  }
}

TEST_F(MinisignInteropTest, AWrongPasswordOrADamagedKeyReadsAsNoKey) {
  MakeKeys(true);
  const QByteArray keyFile = Read(QStringLiteral("key.sec"));
  EXPECT_THROW(signing::ReadSecretKey(keyFile, [] { return QByteArray("wrong horse"); }), signing::TSigningError);
  // A key without a password keeps the next failure apart from the one above: decryption plays no
  // part in it.
  MakeKeys(false);
  QList<QByteArray> lines = Read(QStringLiteral("key.sec")).split('\n');
  QByteArray decoded = QByteArray::fromBase64(lines[1]);
  // Flipping one bit leaves the length and the base64 form intact, so the refusal has to come from
  // checking what the key holds.
  decoded[100] = static_cast<char>(decoded[100] ^ 1);  // inside the secret key
  lines[1] = decoded.toBase64();
  EXPECT_THROW(signing::ReadSecretKey(lines.join('\n'), [] { return QByteArray(); }), signing::TSigningError);
  // A public key file is also a comment line followed by a base64 line, yet it must not pass for a
  // secret key.
  EXPECT_THROW(signing::ReadSecretKey(Read(QStringLiteral("key.pub")), [] { return QByteArray(); }),
               signing::TSigningError);
}

}  // namespace
