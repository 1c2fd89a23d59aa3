/*
 * Seals text into one self-contained blob with OpenSSL's EVP calls and opens it again. SealBytes
 * lays out nonce, ciphertext and tag at fixed offsets and OpenSealed cuts the blob at the same
 * ones, so the two must change together. Both pass the purpose in as associated data, which the
 * tag covers but the blob does not store. A failed seal throws, while a failed open gives nothing.
 */
#include "infra/crypto/user_seal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "infra/crypto/crypto.h"

namespace infra::adapters::accounts {
namespace {

constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

void Wipe(void* data, std::size_t size) {
  if (size != 0) OPENSSL_cleanse(data, size);
}

std::vector<std::uint8_t> SealBytes(const SealKey& key, std::string_view text, std::string_view purpose) {
  const Digest256 random = RandomBytes();
  std::vector<std::uint8_t> blob(kNonceBytes + text.size() + kTagBytes);
  // GCM loses its protection when a nonce repeats under one key, so each seal draws a new one
  // instead of taking it from the caller.
  std::copy(random.begin(), random.begin() + kNonceBytes, blob.begin());
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  int tail = 0;
  // A null output buffer marks the purpose as associated data, which must go in before the text.
  // The tag exists only after the final step. For a 5-byte text the blob is 33 bytes and the tag
  // starts at offset 17.
  const bool sealed =
      ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), blob.data()) == 1 &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &length, Bytes(purpose), static_cast<int>(purpose.size())) == 1 &&
      EVP_EncryptUpdate(ctx.get(), blob.data() + kNonceBytes, &length, Bytes(text), static_cast<int>(text.size())) ==
          1 &&
      EVP_EncryptFinal_ex(ctx.get(), blob.data() + kNonceBytes + length, &tail) == 1 &&
      static_cast<std::size_t>(length + tail) == text.size() &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                          blob.data() + kNonceBytes + text.size()) == 1;
  if (!sealed) throw std::runtime_error("Account protection failed");
  return blob;
}

std::optional<std::string> OpenSealed(const SealKey& key, const std::vector<std::uint8_t>& blob,
                                      std::string_view purpose) {
  // Keeps the unsigned subtraction below from wrapping. Exactly 28 bytes is valid and stands for
  // an empty text.
  if (blob.size() < kNonceBytes + kTagBytes) return std::nullopt;
  const std::size_t sealedBytes = blob.size() - kNonceBytes - kTagBytes;
  std::string text(sealedBytes, '\0');
  std::array<std::uint8_t, kTagBytes> tag{};
  std::copy(blob.end() - kTagBytes, blob.end(), tag.begin());
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
  int length = 0;
  int tail = 0;
  const bool opened =
      ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), blob.data()) == 1 &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &length, Bytes(purpose), static_cast<int>(purpose.size())) == 1 &&
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(text.data()), &length, blob.data() + kNonceBytes,
                        static_cast<int>(sealedBytes)) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(text.data()) + length, &tail) == 1;
  // Decryption writes its output before the final step checks the tag, so rejected text is already
  // in memory and is wiped.
  if (!opened) {
    Wipe(text.data(), text.size());
    return std::nullopt;
  }
  return text;
}

}  // namespace infra::adapters::accounts
