// SHA-256 of what a file held, to recognise bytes seen and checked before,
// and HMAC-SHA256 over the program's own large local files. OpenSSL runs it
// on the processor's SHA instructions where there are any: over an item file
// it is two to three times as fast as libsodium's BLAKE2b, and every first
// read of an item pays it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace crypto_core {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental. Throws std::bad_alloc when OpenSSL cannot allocate its state.
class ContentDigester {
 public:
  ContentDigester();
  ~ContentDigester();
  ContentDigester(const ContentDigester&) = delete;
  ContentDigester& operator=(const ContentDigester&) = delete;

  void update(std::span<const std::uint8_t> bytes) noexcept;
  void update(std::string_view text) noexcept;
  // Ends the digest; the digester takes no more after it.
  Sha256Digest finish() noexcept;

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

Sha256Digest sha256(std::span<const std::uint8_t> bytes);
Sha256Digest hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> bytes);

}  // namespace crypto_core
