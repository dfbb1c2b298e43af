/*
 * Computes SHA-256 and HMAC-SHA256 through OpenSSL, with one method object shared by every digest
 * in the process. A ContentDigester is ready once constructed, takes any number of updates and is
 * ended by finish; sha256 runs that sequence over one span, while hmac_sha256 uses OpenSSL's
 * one-shot call.
 */
#include "crypto_core/content_digest.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <new>

namespace crypto_core {

namespace {

// Fetched once: an implicit fetch on every digest costs as much as hashing
// a short file.
const EVP_MD* sha256_method() {
  static EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return method;
}

}  // namespace

struct ContentDigester::Context {
  // Starts null so the destructor also works when the allocation fails: EVP_MD_CTX_free ignores a
  // null pointer.
  EVP_MD_CTX* context = nullptr;
  ~Context() { EVP_MD_CTX_free(context); }
};

ContentDigester::ContentDigester() : context_(std::make_unique<Context>()) {
  context_->context = EVP_MD_CTX_new();
  const EVP_MD* method = sha256_method();
  // Throwing here leaks nothing, since context_ is already constructed and is destroyed as the
  // exception leaves.
  if (context_->context == nullptr || method == nullptr || EVP_DigestInit_ex2(context_->context, method, nullptr) != 1)
    throw std::bad_alloc();
}

// Defined where Context is complete, because unique_ptr cannot delete an incomplete type.
ContentDigester::~ContentDigester() = default;

void ContentDigester::update(std::span<const std::uint8_t> bytes) noexcept {
  (void)EVP_DigestUpdate(context_->context, bytes.data(), bytes.size());
}

void ContentDigester::update(std::string_view text) noexcept {
  (void)EVP_DigestUpdate(context_->context, text.data(), text.size());
}

Sha256Digest ContentDigester::finish() noexcept {
  Sha256Digest digest{};
  unsigned int length = 0;
  (void)EVP_DigestFinal_ex(context_->context, digest.data(), &length);
  return digest;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  ContentDigester digester;
  digester.update(bytes);
  return digester.finish();
}

Sha256Digest hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> bytes) {
  Sha256Digest mac{};
  unsigned int length = 0;
  if (HMAC(sha256_method(), key.data(), static_cast<int>(key.size()), bytes.data(), bytes.size(), mac.data(),
           &length) == nullptr)
    throw std::bad_alloc();
  return mac;
}

}  // namespace crypto_core
