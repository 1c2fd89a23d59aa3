/*
 * Wraps OpenSSL's SHA-256, HMAC and random generator in functions that return fixed 32-byte
 * arrays. Sha256 and HmacSha256 both go through Digest, which picks the algorithm by whether it is
 * given a key. A failed OpenSSL call ends in Fail, so callers get a complete result or an
 * exception.
 */
#include "infra/crypto/crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace infra::adapters::accounts {
namespace {

[[noreturn]] void Fail() { throw std::runtime_error("Account cryptography failed"); }

// These deleters let unique_ptr release the OpenSSL objects also when Fail throws half-way.
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct MacFree {
  void operator()(EVP_MAC* mac) const { EVP_MAC_free(mac); }
};
struct MacCtxFree {
  void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
};

// Plain hash when no key is given, HMAC under the key otherwise. Nothing is
// cached between calls, so any thread may call at any time.
Digest256 Digest(const std::vector<std::uint8_t>& bytes, const Digest256* key) {
  Digest256 out{};
  if (key == nullptr) {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    unsigned int length = 0;
    // The chain stops at the first failure, so a null context is never used. The length test
    // refuses a digest that does not fill the array.
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1 || length != out.size()) {
      Fail();
    }
    return out;
  }
  std::unique_ptr<EVP_MAC, MacFree> mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
  if (!mac) Fail();
  std::unique_ptr<EVP_MAC_CTX, MacCtxFree> ctx(EVP_MAC_CTX_new(mac.get()));
  char digest_name[] = "SHA256";
  // The parameters point at digest_name rather than copying it, so it must live until EVP_MAC_init
  // has run. Size 0 lets OpenSSL measure the string, and the end entry terminates the list.
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
      OSSL_PARAM_construct_end()};
  std::size_t length = 0;
  if (!ctx || EVP_MAC_init(ctx.get(), key->data(), key->size(), params) != 1 ||
      EVP_MAC_update(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_MAC_final(ctx.get(), out.data(), &length, out.size()) != 1 || length != out.size()) {
    Fail();
  }
  return out;
}

}  // namespace

Digest256 Sha256(const std::vector<std::uint8_t>& bytes) { return Digest(bytes, nullptr); }

Digest256 HmacSha256(const Digest256& key, const std::vector<std::uint8_t>& bytes) {
  return Digest(bytes, &key);
}

Digest256 RandomBytes() {
  Digest256 out{};
  // Only 1 means success; the zero-filled array must not pass for random bytes.
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) Fail();
  return out;
}

std::string Hex(const Digest256& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (std::uint8_t byte : digest) {
    // Byte 0xA7 gives index 10, then 7, and so the text "a7".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

}  // namespace infra::adapters::accounts
