// The error of the sync engine and of every remote store. Sixteen kinds;
// the position of each is its tag, in the order below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/atomic_file.hpp"
#include "crypto_core/error.hpp"
#include "generated/base/error_table.hpp"
#include "vault_core/error.hpp"

namespace base::json {
struct JsonError;
}

namespace sync_core {

// The code a missing store folder's text starts with where it crosses to the
// UI (the error's cause, WebDavFolderMissing, is what the UI tells it by).
inline constexpr std::string_view remote_folder_missing_code = "webdav_folder_missing";

class SyncError {
 public:
  struct Unavailable {
    std::string text;
    // Asking again cannot help: the store is full, or it refused the request itself (a 4xx status).
    bool lasting = false;
    // No connection could be made at all (refused, no route, a name that does
    // not resolve): the store is gone for now, not failing one request.
    bool unreachable = false;
    // The sealed manifest did not open (written over while read, or under
    // keys this session no longer holds): a read-back may meet it again whole.
    bool manifest_unopened = false;
  };
  struct RateLimited {
    std::string text;
  };
  struct AuthFailed {};
  struct RemoteNotFound {
    std::string text;  // the path
  };
  struct RemoteIndexLost {
    std::uint64_t version = 0;  // the manifest version this device last saw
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
    base::IoError error;
  };
  struct Serialization {
    std::string text;
  };
  // The store's sync manifest is there but does not open (cut short, damaged,
  // sealed with keys this vault does not have): nothing may be published over
  // it. The data on each computer is not touched by this.
  struct RemoteManifestUnreadable {
    std::string path;   // the manifest's path on the store
    std::string cause;  // the display text of why it did not open
  };
  // The store refused a request because this computer's clock is too far
  // from the server's (S3's RequestTimeTooSkewed).
  struct ClockSkewed {
    std::string text;
  };
  // The store's folder is not there and could not be made (no write access,
  // a wrong address). `text` says so in the reply language.
  struct RemoteFolderMissing {
    std::string text;
  };

  using Variant = std::variant<Unavailable, RateLimited, AuthFailed, RemoteNotFound, RemoteIndexLost, DataCorrupted,
                               UnsupportedManifestSchema, VaultIdMismatch, InvalidInput, Vault, Crypto, Io,
                               Serialization, RemoteManifestUnreadable, ClockSkewed, RemoteFolderMissing>;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> SyncError(V&& variant) : value_(std::forward<V>(variant)) {}

  // A JSON reading or writing failure, by its display text.
  static SyncError serialization(const base::json::JsonError& error);
  static SyncError io(int os_error, std::string_view what) { return Io{base::IoError::from_errno(os_error, what)}; }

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

  // The display text, e.g. "remote file not found: v/x".
  std::string display() const;

  // What the error names beyond its kind, for the screens to decide by; set
  // where the error is made and kept as it passes up. The text is for people.
  base::ErrorCause cause() const noexcept { return cause_; }
  SyncError&& with_cause(base::ErrorCause cause) && noexcept {
    cause_ = cause;
    return std::move(*this);
  }

 private:
  Variant value_;
  base::ErrorCause cause_ = base::ErrorCause::None;
};

template <class T>
using SyncResult = std::expected<T, SyncError>;

}  // namespace sync_core
