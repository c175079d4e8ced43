// The tests' own certificate authority and the HTTPS test server (OpenSSL).
#include "common/test_servers.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

// Makes a self-signed P-256 authority and a server certificate signed by it for each
// TTestAuthority, and starts an httplib SSLServer with the latter. TKeys owns the four OpenSSL
// objects and the temporary folder with the authority's PEM file, so that file goes when the
// TTestAuthority does. The authority has to be made first, because the server's certificate takes
// its issuer name and signature from it. The HTTPS constructor differs from the plain one in its
// server object and scheme; both then call Start.
struct TTestAuthority::TKeys {
  EVP_PKEY* authorityKey = nullptr;
  X509* authority = nullptr;
  EVP_PKEY* serverKey = nullptr;
  X509* server = nullptr;
  QTemporaryDir folder;
  ~TKeys() {
    X509_free(server);
    EVP_PKEY_free(serverKey);
    X509_free(authority);
    EVP_PKEY_free(authorityKey);
  }
};

namespace {

void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  // X509_add_ext stores a copy, at the end for -1, so the extension made here still has to be
  // freed.
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}

// A certificate for `commonName` with `key`, valid from a day ago for a
// year, signed by `issuerKey` (itself when `issuer` is null).
X509* Certificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
                  bool isAuthority) {
  X509* certificate = X509_new();
  // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(certificate, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
  X509_gmtime_adj(X509_getm_notBefore(certificate), -86400);
  X509_gmtime_adj(X509_getm_notAfter(certificate), 365L * 86400);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509* signer = issuer ? issuer : certificate;
  // The subject has to be filled in by now: a self-signed certificate copies its own as the
  // issuer.
  X509_set_issuer_name(certificate, X509_get_subject_name(signer));
  if (isAuthority) {
    AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // The tests' URLs name an address, not a host, and clients check an address against an IP
    // entry here.
    AddExtension(certificate, signer, NID_subject_alt_name, "IP:127.0.0.1");
  }
  // Signing comes last because the signature covers all the fields set above.
  X509_sign(certificate, issuerKey, EVP_sha256());
  return certificate;
}

}  // namespace

TTestAuthority::TTestAuthority() : keys_(std::make_unique<TKeys>()) {
  keys_->authorityKey = EVP_EC_gen("P-256");
  keys_->authority = Certificate(keys_->authorityKey, "Mirvane test authority", 1, nullptr, keys_->authorityKey, true);
  keys_->serverKey = EVP_EC_gen("P-256");
  keys_->server = Certificate(keys_->serverKey, "127.0.0.1", 2, keys_->authority, keys_->authorityKey, false);
  FILE* file = std::fopen(CertificateFile().toLocal8Bit().constData(), "w");
  // keys_ is already built, so throwing here still frees the keys, the certificates and the
  // folder.
  if (file == nullptr) throw std::runtime_error("the test authority's certificate cannot be written");
  PEM_write_X509(file, keys_->authority);
  std::fclose(file);
}

// Defaulted here because unique_ptr can delete TKeys only where its definition is known.
TTestAuthority::~TTestAuthority() = default;

QString TTestAuthority::CertificateFile() const { return keys_->folder.filePath(QStringLiteral("authority.pem")); }

THttpTestServer::THttpTestServer(const TTestAuthority& authority)
    : server_(std::make_unique<httplib::SSLServer>(authority.keys_->server, authority.keys_->serverKey)),
      scheme_(QStringLiteral("https")) {
  Start();
}

