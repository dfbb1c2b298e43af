// The UI's record of FfiError, the one error that crosses from the core.
//
// Twenty-one variant types, one per core variant, in tag order (checked
// against the core's FfiError when this compiles). Errors compare by variant
// and field values; the textual form ("FfiError.notFound()",
// "FfiError.io(field0: x)") is for logs and for messages nothing else
// explains: the services hand the variant on as a typed kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "safecore/bridge/wire.hpp"

namespace apps::orbalen::bridge {

struct FfiError_NotUnlocked {
  friend bool operator==(const FfiError_NotUnlocked&, const FfiError_NotUnlocked&) = default;
};
struct FfiError_InvalidCredentials {
  friend bool operator==(const FfiError_InvalidCredentials&, const FfiError_InvalidCredentials&) = default;
};
struct FfiError_NotFound {
  friend bool operator==(const FfiError_NotFound&, const FfiError_NotFound&) = default;
};
struct FfiError_AlreadyExists {
  friend bool operator==(const FfiError_AlreadyExists&, const FfiError_AlreadyExists&) = default;
};
struct FfiError_UnsupportedSchema {
  std::uint16_t field0 = 0;
  friend bool operator==(const FfiError_UnsupportedSchema&, const FfiError_UnsupportedSchema&) = default;
};
struct FfiError_SchemaTooOld {
  std::uint16_t field0 = 0;
  friend bool operator==(const FfiError_SchemaTooOld&, const FfiError_SchemaTooOld&) = default;
};
struct FfiError_VersionConflict {
  std::uint32_t stored = 0;
  std::uint32_t expected = 0;
  friend bool operator==(const FfiError_VersionConflict&, const FfiError_VersionConflict&) = default;
};
struct FfiError_Corrupted {
  std::string field0;
  friend bool operator==(const FfiError_Corrupted&, const FfiError_Corrupted&) = default;
};
struct FfiError_SyncConflict {
  friend bool operator==(const FfiError_SyncConflict&, const FfiError_SyncConflict&) = default;
};
struct FfiError_InvalidInput {
  std::string field0;
  friend bool operator==(const FfiError_InvalidInput&, const FfiError_InvalidInput&) = default;
};
struct FfiError_Io {
  std::string field0;
  friend bool operator==(const FfiError_Io&, const FfiError_Io&) = default;
};
struct FfiError_Unavailable {
  std::string field0;
  friend bool operator==(const FfiError_Unavailable&, const FfiError_Unavailable&) = default;
};
struct FfiError_RemoteIndexLost {
  std::uint64_t field0 = 0;  // exact over the whole unsigned range
  friend bool operator==(const FfiError_RemoteIndexLost&, const FfiError_RemoteIndexLost&) = default;
};
struct FfiError_ForeignVault {
  friend bool operator==(const FfiError_ForeignVault&, const FfiError_ForeignVault&) = default;
};
struct FfiError_Internal {
  std::string field0;
  friend bool operator==(const FfiError_Internal&, const FfiError_Internal&) = default;
};
struct FfiError_DataFolderInUse {
  friend bool operator==(const FfiError_DataFolderInUse&, const FfiError_DataFolderInUse&) = default;
};
struct FfiError_SyncStoreUnreadable {
  std::string field0;  // the file on the store
  friend bool operator==(const FfiError_SyncStoreUnreadable&, const FfiError_SyncStoreUnreadable&) = default;
};
struct FfiError_ClockSkewed {
  friend bool operator==(const FfiError_ClockSkewed&, const FfiError_ClockSkewed&) = default;
};
struct FfiError_SharedVaultRemoved {
  std::vector<std::string> field0;  // the titles of the changes made here that had not synced
  friend bool operator==(const FfiError_SharedVaultRemoved&, const FfiError_SharedVaultRemoved&) = default;
};
struct FfiError_DiskFailed {
  std::string field0;  // the item being written, as the user knows it; empty for none
  friend bool operator==(const FfiError_DiskFailed&, const FfiError_DiskFailed&) = default;
};
struct FfiError_DataFolderReadOnly {
  friend bool operator==(const FfiError_DataFolderReadOnly&, const FfiError_DataFolderReadOnly&) = default;
};

class FfiError {
 public:
  using Variant =
      std::variant<FfiError_NotUnlocked, FfiError_InvalidCredentials, FfiError_NotFound, FfiError_AlreadyExists,
                   FfiError_UnsupportedSchema, FfiError_SchemaTooOld, FfiError_VersionConflict, FfiError_Corrupted,
                   FfiError_SyncConflict, FfiError_InvalidInput, FfiError_Io, FfiError_Unavailable,
                   FfiError_RemoteIndexLost, FfiError_ForeignVault, FfiError_Internal, FfiError_DataFolderInUse,
                   FfiError_SyncStoreUnreadable, FfiError_ClockSkewed, FfiError_SharedVaultRemoved, FfiError_DiskFailed,
                   FfiError_DataFolderReadOnly>;
  static constexpr std::int32_t variant_count = static_cast<std::int32_t>(std::variant_size_v<Variant>);

  template <class V>
  requires std::is_constructible_v<Variant, V&&> FfiError(V&& variant) : value_(std::forward<V>(variant)) {}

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

  // "FfiError.<variant in lowerCamelCase>(<fields as name: value>)".
  std::string to_string() const;
  // Agrees with equality: the variant and its fields in order.
  std::size_t hash() const noexcept;

  // Calls the callback of this error's variant with its fields and returns
  // its result. Every callback must be given, in tag order: notUnlocked,
  // invalidCredentials, notFound, alreadyExists, unsupportedSchema(field0),
  // schemaTooOld(field0), versionConflict(stored, expected), corrupted(field0),
  // syncConflict, invalidInput(field0), io(field0), unavailable(field0),
  // remoteIndexLost(field0), foreignVault, internal(field0), dataFolderInUse,
  // syncStoreUnreadable(field0), clockSkewed, sharedVaultRemoved(field0),
  // diskFailed(field0), dataFolderReadOnly.
  template <class NotUnlockedF, class InvalidCredentialsF, class NotFoundF, class AlreadyExistsF,
            class UnsupportedSchemaF, class SchemaTooOldF, class VersionConflictF, class CorruptedF,
            class SyncConflictF, class InvalidInputF, class IoF, class UnavailableF, class RemoteIndexLostF,
            class ForeignVaultF, class InternalF, class DataFolderInUseF, class SyncStoreUnreadableF,
            class ClockSkewedF, class SharedVaultRemovedF, class DiskFailedF, class DataFolderReadOnlyF>
  auto when(NotUnlockedF&& notUnlocked, InvalidCredentialsF&& invalidCredentials, NotFoundF&& notFound,
            AlreadyExistsF&& alreadyExists, UnsupportedSchemaF&& unsupportedSchema, SchemaTooOldF&& schemaTooOld,
            VersionConflictF&& versionConflict, CorruptedF&& corrupted, SyncConflictF&& syncConflict,
            InvalidInputF&& invalidInput, IoF&& io, UnavailableF&& unavailable, RemoteIndexLostF&& remoteIndexLost,
            ForeignVaultF&& foreignVault, InternalF&& internal, DataFolderInUseF&& dataFolderInUse,
            SyncStoreUnreadableF&& syncStoreUnreadable, ClockSkewedF&& clockSkewed,
            SharedVaultRemovedF&& sharedVaultRemoved, DiskFailedF&& diskFailed,
            DataFolderReadOnlyF&& dataFolderReadOnly) const {
    using Result = std::invoke_result_t<NotUnlockedF&>;
    return std::visit(
        [&](const auto& v) -> Result {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, FfiError_NotUnlocked>)
            return notUnlocked();
          else if constexpr (std::is_same_v<V, FfiError_InvalidCredentials>)
            return invalidCredentials();
          else if constexpr (std::is_same_v<V, FfiError_NotFound>)
            return notFound();
          else if constexpr (std::is_same_v<V, FfiError_AlreadyExists>)
            return alreadyExists();
          else if constexpr (std::is_same_v<V, FfiError_UnsupportedSchema>)
            return unsupportedSchema(v.field0);
          else if constexpr (std::is_same_v<V, FfiError_SchemaTooOld>)
            return schemaTooOld(v.field0);
          else if constexpr (std::is_same_v<V, FfiError_VersionConflict>)
            return versionConflict(v.stored, v.expected);
          else if constexpr (std::is_same_v<V, FfiError_Corrupted>)
            return corrupted(v.field0);
          else if constexpr (std::is_same_v<V, FfiError_SyncConflict>)
            return syncConflict();
          else if constexpr (std::is_same_v<V, FfiError_InvalidInput>)
            return invalidInput(v.field0);
          else if constexpr (std::is_same_v<V, FfiError_Io>)
            return io(v.field0);
          else if constexpr (std::is_same_v<V, FfiError_Unavailable>)
            return unavailable(v.field0);
          else if constexpr (std::is_same_v<V, FfiError_RemoteIndexLost>)
            return remoteIndexLost(v.field0);
          else if constexpr (std::is_same_v<V, FfiError_ForeignVault>)
            return foreignVault();
          else if constexpr (std::is_same_v<V, FfiError_Internal>)
            return internal(v.field0);
          else if constexpr (std::is_same_v<V, FfiError_DataFolderInUse>)
            return dataFolderInUse();
          else if constexpr (std::is_same_v<V, FfiError_SyncStoreUnreadable>)
            return syncStoreUnreadable(v.field0);
          else if constexpr (std::is_same_v<V, FfiError_ClockSkewed>)
            return clockSkewed();
          else if constexpr (std::is_same_v<V, FfiError_SharedVaultRemoved>)
            return sharedVaultRemoved(v.field0);
          else if constexpr (std::is_same_v<V, FfiError_DiskFailed>)
            return diskFailed(v.field0);
          else
            return dataFolderReadOnly();
        },
        value_);
  }

  friend bool operator==(const FfiError&, const FfiError&) = default;

 private:
  Variant value_;
};

// Reads an FfiError from a reply reader positioned after the reply kind. A
// tag outside 0-20 leaves the reader failed with an Unimplemented error of
// empty message (and returns NotUnlocked, which the caller must not use).
FfiError decode_ffi_error(safecore::bridge::Reader& reader);

}  // namespace apps::orbalen::bridge

template <>
struct std::hash<apps::orbalen::bridge::FfiError> {
  std::size_t operator()(const apps::orbalen::bridge::FfiError& error) const noexcept { return error.hash(); }
};
