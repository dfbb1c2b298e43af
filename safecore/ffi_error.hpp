// FfiError: the one error every API function of the core returns to the UI.
// Twenty-one variants; a variant's position is its tag wherever the error is
// encoded, so the order below is part of the contract with the UI.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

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

struct IoError;

// The text of the error a sync store's refused login becomes: the code
// "sync_auth_failed" first, which the UI reads as the error's cause.
inline constexpr std::string_view sync_auth_failed_text = "sync_auth_failed: the sync server refused the login";

class FfiError {
 public:
  struct NotUnlocked {
    friend bool operator==(const NotUnlocked&, const NotUnlocked&) = default;
  };
  struct InvalidCredentials {
    friend bool operator==(const InvalidCredentials&, const InvalidCredentials&) = default;
  };
  struct NotFound {
    friend bool operator==(const NotFound&, const NotFound&) = default;
  };
  struct AlreadyExists {
    friend bool operator==(const AlreadyExists&, const AlreadyExists&) = default;
  };
  struct UnsupportedSchema {
    std::uint16_t version = 0;
    friend bool operator==(const UnsupportedSchema&, const UnsupportedSchema&) = default;
  };
  struct SchemaTooOld {
    std::uint16_t version = 0;
    friend bool operator==(const SchemaTooOld&, const SchemaTooOld&) = default;
  };
  struct VersionConflict {
    std::uint32_t stored = 0;
    std::uint32_t expected = 0;
    friend bool operator==(const VersionConflict&, const VersionConflict&) = default;
  };
  struct Corrupted {
    std::string text;
    friend bool operator==(const Corrupted&, const Corrupted&) = default;
  };
  struct SyncConflict {
    friend bool operator==(const SyncConflict&, const SyncConflict&) = default;
  };
  struct InvalidInput {
    std::string text;
    friend bool operator==(const InvalidInput&, const InvalidInput&) = default;
  };
  struct Io {
    std::string text;
    friend bool operator==(const Io&, const Io&) = default;
  };
  struct Unavailable {
    std::string text;
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
  };
  struct RemoteIndexLost {
    std::uint64_t version = 0;
    friend bool operator==(const RemoteIndexLost&, const RemoteIndexLost&) = default;
  };
  struct ForeignVault {
    friend bool operator==(const ForeignVault&, const ForeignVault&) = default;
  };
  struct Internal {
    std::string text;
    friend bool operator==(const Internal&, const Internal&) = default;
  };
  // Another process holds the data folder: it has a vault of it unlocked.
  struct DataFolderInUse {
    friend bool operator==(const DataFolderInUse&, const DataFolderInUse&) = default;
  };
  // The sync manifest on the store does not open, so nothing is published
  // over it; the data on each computer is whole.
  struct SyncStoreUnreadable {
    std::string path;  // the file on the store
    friend bool operator==(const SyncStoreUnreadable&, const SyncStoreUnreadable&) = default;
  };
  // The sync server refused the request because this computer's clock is off.
  struct ClockSkewed {
    friend bool operator==(const ClockSkewed&, const ClockSkewed&) = default;
  };

  // This user is no longer a member of the shared vault: this device's copy
  // was removed. The titles of the items changed here that had not synced
  // (they went with the copy), for the notice; never in a log line.
  struct SharedVaultRemoved {
    std::vector<std::string> unsynced_titles;
    friend bool operator==(const SharedVaultRemoved&, const SharedVaultRemoved&) = default;
  };
  // The disk reported an error (EIO) while a change was written: the change
  // did not take. `item` names what was being written for the user (the
  // item's title in quotes, else "item <id>"; empty when no item was), never
  // a path; the path is in the log.
  struct DiskFailed {
    std::string item;
    friend bool operator==(const DiskFailed&, const DiskFailed&) = default;
  };
  // The data folder's file system takes no writes (mounted read-only): it
  // still unlocks and reads; the write asked for did not take.
  struct DataFolderReadOnly {
    friend bool operator==(const DataFolderReadOnly&, const DataFolderReadOnly&) = default;
  };

  // In tag order: NotUnlocked is 0, Internal is 14, DataFolderInUse 15, SharedVaultRemoved 18, DiskFailed 19,
  // DataFolderReadOnly 20.
  using Variant = std::variant<NotUnlocked, InvalidCredentials, NotFound, AlreadyExists, UnsupportedSchema,
                               SchemaTooOld, VersionConflict, Corrupted, SyncConflict, InvalidInput, Io, Unavailable,
                               RemoteIndexLost, ForeignVault, Internal, DataFolderInUse, SyncStoreUnreadable,
                               ClockSkewed, SharedVaultRemoved, DiskFailed, DataFolderReadOnly>;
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
  static FfiError from_io_error(IoError error);

  // The same error naming the item being written, when it is DiskFailed.
  FfiError naming_item(std::string item) &&;

  friend bool operator==(const FfiError&, const FfiError&);

 private:
  Variant value_;
};

}  // namespace safecore
