// The error of sync and the remote stores. Thirteen kinds; the position of
// each is its tag, in the order below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "crypto_core/error.hpp"
#include "safecore/io_error.hpp"
#include "vault_core/error.hpp"

namespace safecore::sync {

class SyncError {
 public:
  struct Unavailable {
    std::string text;
  };
  struct RateLimited {
    std::string text;
  };
  struct AuthFailed {};
  struct RemoteNotFound {
    std::string text;
  };
  struct RemoteIndexLost {
    std::uint64_t version = 0;
  };
  struct DataCorrupted {
    std::string text;
  };
  struct UnsupportedManifestSchema {
    std::uint16_t version = 0;
  };
  struct VaultIdMismatch {};
  struct InvalidInput {
    std::string text;
  };
  struct Vault {
    vault_core::VaultError error;
  };
  struct Crypto {
    crypto_core::CryptoError error;
  };
  struct Io {
    IoError error;
  };
  struct Serialization {
    std::string text;
  };

  using Variant =
      std::variant<Unavailable, RateLimited, AuthFailed, RemoteNotFound, RemoteIndexLost, DataCorrupted,
                   UnsupportedManifestSchema, VaultIdMismatch, InvalidInput, Vault, Crypto, Io, Serialization>;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> SyncError(V&& variant) : value_(std::forward<V>(variant)) {}

  std::size_t tag() const noexcept { return value_.index(); }
  const Variant& value() const noexcept { return value_; }
  Variant& value() noexcept { return value_; }
  template <class V>
  bool is() const noexcept {
    return std::holds_alternative<V>(value_);
  }
  template <class V>
  const V* get_if() const noexcept {
    return std::get_if<V>(&value_);
  }

 private:
  Variant value_;
};

}  // namespace safecore::sync
