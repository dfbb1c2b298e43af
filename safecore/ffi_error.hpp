// FfiError: the one error every API function of the core returns to the UI.
// Its variants come from the bridge's table, in the order that is part of the
// contract with the UI (a variant's position is its tag wherever the error is
// encoded), with the cause it names beside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "generated/base/error_table.hpp"
#include "generated/safecore/ffi_error_variants.hpp"

namespace base {
struct IoError;
}
namespace crypto_core {
class CryptoError;
}
namespace vault_core {
class VaultError;
}
namespace sync_core {
class SyncError;
}
namespace safecore::sync {
using sync_core::SyncError;
}

namespace safecore {

// The text of the error a sync store's refused login becomes (its cause is
// SyncAuthFailed).
inline constexpr std::string_view sync_auth_failed_text = "sync_auth_failed: the sync server refused the login";

// The variants (FfiError::NotUnlocked, ...) and their order are the bridge
// table's (FfiErrorVariants, generated from tools/bridgegen/bridge.toml).
class FfiError : public FfiErrorVariants {
 public:
  static constexpr std::size_t variant_count = std::variant_size_v<Variant>;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> FfiError(V&& variant) : value_(std::forward<V>(variant)) {}
  // Out of line (ffi_error.cpp): the variant's copy, move and destruction are
  // instantiated once, not in every file that passes an error on.
  FfiError(const FfiError&);
  FfiError(FfiError&&) noexcept;
  FfiError& operator=(const FfiError&);
  FfiError& operator=(FfiError&&) noexcept;
  ~FfiError();

  // The variant's position, 0-20.
  std::int32_t tag() const noexcept { return static_cast<std::int32_t>(value_.index()); }
  const Variant& value() const noexcept { return value_; }
  template <class V>
  bool is() const noexcept {
    return std::holds_alternative<V>(value_);
  }
  template <class V>
  const V* get_if() const noexcept {
    return std::get_if<V>(&value_);
  }

  // The fixed English display text ("vault is locked", "io error: <text>", ...).
  std::string display() const;
  // The form for the core's own diagnostics: the variant's name, with its
  // payload in parentheses ("Io(\"x\")") or, for VersionConflict, by field name.
  std::string debug() const;
  // The variant's name alone ("Corrupted"): what a log line may say about an
  // error whose text could name more than its kind.
  std::string_view kind_name() const noexcept;

  // The one place where each lower layer's error becomes an FfiError. Each
  // takes the error by value, keeps nothing of it but the texts it copies,
  // and cannot fail. None of them yields SyncConflict or ForeignVault.
  static FfiError from_core_error(vault_core::VaultError error);
  static FfiError from_crypto_error(crypto_core::CryptoError error);
  static FfiError from_sync_error(sync::SyncError error);
  // By the failure's kind: NotFound, AlreadyExists, DiskFailed (naming no
  // item), DataFolderReadOnly, else Io with its text.
  static FfiError from_io_error(base::IoError error);

  // The same error naming the item being written, when it is DiskFailed.
  FfiError naming_item(std::string item) &&;

  // What the error names beyond its variant, for the UI to decide by: set
  // where the error is made, carried on the wire after the variant's fields.
  // The variant's text is for people only.
  base::ErrorCause cause() const noexcept { return cause_; }
  FfiError&& with_cause(base::ErrorCause cause) && noexcept {
    cause_ = cause;
    return std::move(*this);
  }

  // By variant and fields: the cause is what the text says in words, so two
  // errors of one text are one error.
  friend bool operator==(const FfiError&, const FfiError&);

 private:
  Variant value_;
  base::ErrorCause cause_ = base::ErrorCause::None;
};

}  // namespace safecore
