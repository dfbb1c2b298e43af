// The conversions into FfiError, each lower layer's error in one place.
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/io_error.hpp"
#include "base/log.hpp"
#include "base/overloaded.hpp"
#include "crypto_core/error.hpp"
#include "safecore/ffi_error.hpp"
#include "safecore/sync/error.hpp"
#include "vault_core/error.hpp"

namespace safecore {

namespace {

using base::Overloaded;

// By the failure's kind; `text` says what was done and the system's reason.
FfiError of_io_failure(base::IoError::Kind kind, std::string text) {
  using Kind = base::IoError::Kind;
  // Decides how much of the text the caller gets to see. NotFound and AlreadyExists drop it, the
  // three logged kinds replace it with a fixed meaning, and the default passes it on as Io.
  switch (kind) {
    case Kind::NotFound: return FfiError::NotFound{};
    case Kind::AlreadyExists: return FfiError::AlreadyExists{};
    // The user can act on these; the path (often a temporary's) is for the log.
    case Kind::StorageFull: base::log_line("[Orbalen] " + text); return FfiError::Io{"the disk is full"};
    case Kind::ReadOnly: base::log_line("[Orbalen] " + text); return FfiError::DataFolderReadOnly{};
    // The item stays empty here because this function knows a path and not what was being written;
    // naming_item() can fill it in later.
    case Kind::DiskFailed: base::log_line("[Orbalen] " + text); return FfiError::DiskFailed{};
    default: return FfiError::Io{std::move(text)};
  }
}

}  // namespace

namespace {

// A wrong key and damaged data both show up as these two kinds. stored_file_failure reads them as
// damage, from_crypto_error as wrong credentials.
bool is_authentication_failure(const crypto_core::CryptoError& error) {
  using Kind = crypto_core::CryptoError::Kind;
  return error.kind() == Kind::Decrypt || error.kind() == Kind::SignatureVerification;
}

// A failure that names a stored file of a vault: only the master password
// can be wrong, so a file that does not authenticate is damaged, never a
// credentials error; the text names the vault and the file's kind.
std::optional<FfiError> stored_file_failure(const vault_core::VaultError& error) {
  using Kind = vault_core::VaultError::Kind;
  const std::string subject(error.subject());
  // Without a named file the general mapping in from_core_error applies, where a failed decryption
  // does mean wrong credentials.
  if (subject.empty()) return std::nullopt;
  switch (error.kind()) {
    case Kind::Crypto:
      if (is_authentication_failure(error.crypto_error()))
        return FfiError::Corrupted{subject + ": does not authenticate"};
      // Other crypto failures, such as an unsupported format version, say nothing about damage.
      // They go on to from_crypto_error and keep their own variant.
      return std::nullopt;
    case Kind::Serialization:
    case Kind::InvalidData: return FfiError::Corrupted{subject + ": " + std::string(error.text())};
    case Kind::SignatureInvalid:
      // with_cause() belongs to FfiError, so the variant is wrapped first. The UI decides by the
      // cause, not by the text, and a failed integrity check below carries the same one.
      return FfiError(FfiError::Corrupted{subject + ": vault signature invalid"})
          .with_cause(base::ErrorCause::SignatureInvalid);
    case Kind::Corrupted:
      return FfiError(FfiError::Corrupted{subject + ": integrity check failed"})
          .with_cause(base::ErrorCause::SignatureInvalid);
    // Kinds such as NotFound, VersionConflict and Io convert as if no file had been named; the
    // subject is dropped.
    default: return std::nullopt;
  }
}

}  // namespace

FfiError FfiError::from_core_error(vault_core::VaultError error) {
  using Kind = vault_core::VaultError::Kind;
  // Has to come before the switch: a Decrypt failure on a named file would otherwise reach
  // from_crypto_error and tell the user that the password is wrong.
  if (auto named = stored_file_failure(error)) return std::move(*named);
  switch (error.kind()) {
    case Kind::Crypto: return from_crypto_error(error.crypto_error());
    // The vault error carries an errno, which is turned into a kind first so that a full or
    // read-only disk reads the same here as in from_io_error.
    case Kind::Io: return of_io_failure(base::io_kind_of_errno(error.os_error()), std::string(error.text()));
    case Kind::Serialization: return Corrupted{std::string(error.text())};
    case Kind::NotFound: return NotFound{};
    case Kind::VersionConflict: return VersionConflict{error.stored_version(), error.expected_version()};
    case Kind::InvalidArgument: return InvalidInput{std::string(error.text())};
    case Kind::InvalidData: return Corrupted{std::string(error.text())};
    case Kind::UnsupportedSchema: return UnsupportedSchema{error.schema_version()};
    case Kind::MigrationFailed: return Internal{"migration failed: " + std::string(error.text())};
    case Kind::SignatureInvalid:
      return FfiError(Corrupted{"vault signature invalid"}).with_cause(base::ErrorCause::SignatureInvalid);
    // The bridge has no variant for a failed role check, so the fixed text is what tells it from
    // other invalid input.
    case Kind::Unauthorized: return InvalidInput{"unauthorized: role check failed"};
    case Kind::InvalidCredentials: return InvalidCredentials{};
    case Kind::AlreadyExists: return AlreadyExists{};
    case Kind::Corrupted:
      return FfiError(Corrupted{"integrity check failed"}).with_cause(base::ErrorCause::SignatureInvalid);
  }
  // The switch has no default, so a compiler that warns about unhandled enumerators can point out
  // a newly added kind. Only a value outside the listed cases gets here.
  return Internal{"unknown vault error"};
}

FfiError FfiError::from_crypto_error(crypto_core::CryptoError error) {
  using Kind = crypto_core::CryptoError::Kind;
  switch (error.kind()) {
    case Kind::InvalidArgument: return InvalidInput{std::string(error.text())};
    case Kind::KeyDerivation:
    case Kind::Encrypt:
    case Kind::Rng:
    case Kind::Serialization: return Internal{error.describe()};
    // A wrong master password or secret key yields a wrong key, which is noticed only when the
    // data fails to authenticate. A caller that knows it is reading a stored file has to name it
    // in a VaultError to get Corrupted instead.
    case Kind::Decrypt:
    case Kind::SignatureVerification: return InvalidCredentials{};
    // Crypto format versions share the schema variants, so version 7 is shown as "vault schema
    // version 7 is newer than this client supports".
    case Kind::UnsupportedFormatVersion: return UnsupportedSchema{error.version()};
    case Kind::FormatVersionTooOld: return SchemaTooOld{error.version()};
  }
  return Internal{"unknown crypto error"};
}

namespace {

// The cause a sync error's kind itself names; None where its cause field says more.
base::ErrorCause cause_of_sync_kind(const sync::SyncError& error) noexcept {
  using E = sync::SyncError;
  // Looks at the alternative held and not at its text, so rewording a message cannot change what
  // the UI does.
  if (error.is<E::RateLimited>()) return base::ErrorCause::RateLimited;
  if (error.is<E::AuthFailed>()) return base::ErrorCause::SyncAuthFailed;
  if (error.is<E::RemoteFolderMissing>()) return base::ErrorCause::WebDavFolderMissing;
  return base::ErrorCause::None;
}

}  // namespace

FfiError FfiError::from_sync_error(sync::SyncError error) {
  using E = sync::SyncError;
  // Taken before the visit, whose handlers move texts out of the error. A cause set on the error
  // wins over the one its kind implies: RateLimited without a cause of its own gets
  // ErrorCause::RateLimited.
  const base::ErrorCause cause = error.cause() != base::ErrorCause::None ? error.cause() : cause_of_sync_kind(error);
  // The handlers build different variants, so each states FfiError as its return type to give
  // std::visit a single one. They take non-const references in order to move the texts out.
  FfiError converted =
      std::visit(Overloaded{
                     [](E::Unavailable& e) -> FfiError { return Unavailable{std::move(e.text)}; },
                     [](E::RateLimited& e) -> FfiError { return Unavailable{"rate_limited: " + e.text}; },
                     // The sync server refused this device's login: never the master password.
                     [](E::AuthFailed&) -> FfiError { return Unavailable{std::string(sync_auth_failed_text)}; },
                     [](E::RemoteNotFound&) -> FfiError { return NotFound{}; },
                     [](E::RemoteIndexLost& e) -> FfiError { return RemoteIndexLost{e.version}; },
                     [](E::DataCorrupted& e) -> FfiError { return Corrupted{std::move(e.text)}; },
                     [](E::UnsupportedManifestSchema& e) -> FfiError { return UnsupportedSchema{e.version}; },
                     [](E::VaultIdMismatch&) -> FfiError { return InvalidInput{"vault id mismatch"}; },
                     [](E::InvalidInput& e) -> FfiError { return InvalidInput{std::move(e.text)}; },
                     [](E::Vault& e) -> FfiError { return from_core_error(std::move(e.error)); },
                     [](E::Crypto& e) -> FfiError { return from_crypto_error(e.error); },
                     [](E::Io& e) -> FfiError { return from_io_error(std::move(e.error)); },
                     [](E::Serialization& e) -> FfiError { return Corrupted{std::move(e.text)}; },
                     [](E::RemoteManifestUnreadable& e) -> FfiError {
                       // Logged before the next line moves the path away. The reason stays in the
                       // log; the error carries the path alone.
                       base::log_line("[Orbalen] sync manifest " + e.path + " does not open: " + e.cause);
                       return SyncStoreUnreadable{std::move(e.path)};
                     },
                     [](E::ClockSkewed& e) -> FfiError {
                       // The server's text ends here, as ClockSkewed is returned without any
                       // detail.
                       base::log_line("[Orbalen] sync server says the clock is off: " + e.text);
                       return ClockSkewed{};
                     },
                     [](E::RemoteFolderMissing& e) -> FfiError {
                       return Unavailable{std::string(sync_core::remote_folder_missing_code) + ": " + e.text};
                     },
                 },
                 error.value());
  // A vault or crypto error inside keeps the cause its own conversion gave.
  if (cause == base::ErrorCause::None) return converted;
  // Overwrites whatever cause the inner conversion set. A Vault error with an invalid signature
  // therefore keeps SignatureInvalid only if the sync error names no cause itself.
  return std::move(converted).with_cause(cause);
}

// The Io case of from_sync_error ends here too, while from_core_error calls of_io_failure directly
// because it starts from an errno.
FfiError FfiError::from_io_error(base::IoError error) { return of_io_failure(error.kind, error.describe()); }

}  // namespace safecore
