/*
 * Builds two P-256 key pairs, a self-signed authority and a server certificate signed by it, then
 * writes three PEM files and returns their paths. MakeTestCertificates drives the work and
 * MakeCertificate issues both certificates, a null issuer selecting the self-signed form. The
 * authority has to be made first, because the server certificate takes its issuer name, key
 * identifier and signature from it. Results passed to Check end the whole setup with a
 * std::runtime_error when they are bad. The authority's private key stays in memory and is gone
 * when the function returns.
 */
#pragma once

// A certificate authority made by the test itself, and a server certificate
// for 127.0.0.1 (and localhost) signed by it, written as PEM files into a folder of the
// test's. Clients trust the authority through its file; nothing relaxes
// their certificate checks.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace zm_test {

struct TestCertificates {
  std::string authorityFile;    // PEM of the authority, for the clients
  std::string certificateFile;  // PEM of the server certificate
  std::string keyFile;          // PEM of the server's private key
};

namespace detail {

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertificatePtr = std::unique_ptr<X509, CertificateFree>;

inline void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

// The value is written in OpenSSL's configuration syntax. The context names both certificates
// because "hash" is computed from the subject's public key and "keyid" is read from the issuer, so
// the key has to be set before this is called.
inline void AddExtension(X509* subject, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, issuer, subject, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(extension != nullptr, "extension");
  const int added = X509_add_ext(subject, extension, -1);
  // X509_add_ext stores a copy, so this one is freed here in either case, before Check can throw
  // past it.
  X509_EXTENSION_free(extension);
  Check(added == 1, "add extension");
}

inline CertificatePtr MakeCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer,
                                      EVP_PKEY* issuerKey) {
  CertificatePtr certificate(X509_new());
  Check(certificate != nullptr, "new certificate");
  X509* cert = certificate.get();
  // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
  Check(X509_set_version(cert, 2) == 1, "version");
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour ago, so a clock slightly behind still accepts it, until seven days from
  // now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
  Check(X509_set_pubkey(cert, key) == 1, "public key");
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // A self-signed certificate is its own issuer, so its subject name must be filled in before it
  // is copied as the issuer name.
  X509* signer = issuer ? issuer : cert;
  Check(X509_set_issuer_name(cert, X509_get_subject_name(signer)) == 1, "issuer");
  if (issuer == nullptr) {
    AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert, cert, NID_subject_key_identifier, "hash");
  } else {
    AddExtension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
    // Clients that connect by address compare it with an IP entry here, not with the common name.
    AddExtension(cert, issuer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    AddExtension(cert, issuer, NID_ext_key_usage, "serverAuth");
    // Refers to the subject key identifier that the authority received in the branch above.
    AddExtension(cert, issuer, NID_authority_key_identifier, "keyid");
  }
  // Signing comes last, since the signature covers every field and extension set before it. The
  // call returns the signature's size, hence the test for more than zero.
  Check(X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "sign");
  return certificate;
}

inline void WriteCertificate(const std::string& path, X509* certificate) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr, "open certificate file");
  const int written = PEM_write_X509(file, certificate);
  std::fclose(file);
  Check(written == 1, "write certificate");
}

}  // namespace detail

// The folder must exist already, as fopen does not create it; files of the same names are
// overwritten.
inline TestCertificates MakeTestCertificates(const std::filesystem::path& folder) {
  using namespace detail;
  KeyPtr authorityKey(EVP_EC_gen("P-256"));
  KeyPtr serverKey(EVP_EC_gen("P-256"));
  Check(authorityKey && serverKey, "keys");
  const CertificatePtr authority = MakeCertificate(authorityKey.get(), "Zelmoran test authority", 1, nullptr, nullptr);
  const CertificatePtr server = MakeCertificate(serverKey.get(), "127.0.0.1", 2, authority.get(), authorityKey.get());
  TestCertificates files;
  files.authorityFile = (folder / "authority.pem").string();
  files.certificateFile = (folder / "server.pem").string();
  files.keyFile = (folder / "server-key.pem").string();
  WriteCertificate(files.authorityFile, authority.get());
  WriteCertificate(files.certificateFile, server.get());
  std::FILE* key = std::fopen(files.keyFile.c_str(), "wb");
  Check(key != nullptr, "open key file");
  // With no cipher and no passphrase the key is written as plain PEM, which a server loads without
  // a prompt.
  const int written = PEM_write_PrivateKey(key, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(key);
  Check(written == 1, "write key");
  return files;
}

}  // namespace zm_test
