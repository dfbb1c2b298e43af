/*
 * Checks how errors of the crypto, vault, sync and file layers turn into an FfiError, and which
 * text that error then displays. Each test builds a table whose rows call a converter in place,
 * and passes it to one shared helper that compares the value and then the text. Sync errors can
 * wrap a vault, crypto or I/O error, and those rows expect what the direct conversion of the inner
 * error gives. No state is shared between the tests, so a row can be added or moved freely.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "base/io_error.hpp"
#include "crypto_core/error.hpp"
#include "safecore/ffi_error.hpp"
#include "safecore/sync/error.hpp"
#include "vault_core/error.hpp"

namespace safecore {
namespace ffi_error_conversion_test {

using crypto_core::CryptoError;
using sync::SyncError;
using vault_core::VaultError;

// One row: the converter's actual result, the value it must equal, and the text it must display.
// The text is written out by hand because comparing values alone would miss a changed wording:
// both sides would change together.
struct Conversion {
  FfiError converted;
  FfiError expected;
  const char* display;
};

// The checks are EXPECT and not ASSERT, so one wrong row does not hide the rows after it. A value
// mismatch also prints the debug form, which names the variant. The display check runs even when
// the value check has failed.
void expect_conversions(const std::vector<Conversion>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(c.converted, c.expected) << c.converted.debug();
    EXPECT_EQ(c.converted.display(), c.display);
  }
}

// A failed decrypt and a failed signature check both become InvalidCredentials, so a caller cannot
// tell them apart after the conversion. Key derivation, encryption, rng and serialization failures
// become Internal and differ only in their text. The two version errors keep their number and must
// not be swapped: 3 as an unsupported version gives UnsupportedSchema{3}, "newer than this client
// supports", while 1 as a too old version gives SchemaTooOld{1}, "older".
TEST(FfiErrorFromCrypto, EveryKind) {
  expect_conversions({
      {FfiError::from_crypto_error(CryptoError::invalid_argument("master password is empty")),
       FfiError::InvalidInput{"master password is empty"}, "invalid input: master password is empty"},
      {FfiError::from_crypto_error(CryptoError(CryptoError::Kind::KeyDerivation)),
       FfiError::Internal{"key derivation failed"}, "internal error: key derivation failed"},
      {FfiError::from_crypto_error(CryptoError(CryptoError::Kind::Encrypt)), FfiError::Internal{"encrypt failed"},
       "internal error: encrypt failed"},
      {FfiError::from_crypto_error(CryptoError(CryptoError::Kind::Decrypt)), FfiError::InvalidCredentials{},
       "invalid master password or secret key"},
      {FfiError::from_crypto_error(CryptoError(CryptoError::Kind::Rng)), FfiError::Internal{"system rng failed"},
       "internal error: system rng failed"},
      {FfiError::from_crypto_error(CryptoError(CryptoError::Kind::Serialization)),
       FfiError::Internal{"serialization failed"}, "internal error: serialization failed"},
      {FfiError::from_crypto_error(CryptoError::unsupported_format_version(3)), FfiError::UnsupportedSchema{3},
       "vault schema version 3 is newer than this client supports"},
      {FfiError::from_crypto_error(CryptoError::format_version_too_old(1)), FfiError::SchemaTooOld{1},
       "vault schema version 1 is older than this client supports"},
      {FfiError::from_crypto_error(CryptoError(CryptoError::Kind::SignatureVerification)),
       FfiError::InvalidCredentials{}, "invalid master password or secret key"},
  });
}

// An I/O error of the vault is sorted by the errno given beside its text. ENOENT and EEXIST become
// variants without a text, so the path is dropped; ENOSPC gets a fixed text; EACCES keeps the
// original text, path included. An invalid signature reported by the vault is Corrupted, unlike
// the crypto layer's signature failure, which is InvalidCredentials. The version conflict uses two
// different numbers, 3 stored and 4 expected, so that swapped fields would fail. Empty invalid
// data stays empty, and its display ends right after the colon and space.
TEST(FfiErrorFromVault, EveryKind) {
  expect_conversions({
      {FfiError::from_core_error(VaultError::crypto(CryptoError(CryptoError::Kind::Decrypt))),
       FfiError::InvalidCredentials{}, "invalid master password or secret key"},
      {FfiError::from_core_error(VaultError::io("open /v/items/x.item: No such file or directory", ENOENT)),
       FfiError::NotFound{}, "vault not found"},
      {FfiError::from_core_error(VaultError::io("create /v/x: File exists", EEXIST)), FfiError::AlreadyExists{},
       "vault already exists at this path"},
      {FfiError::from_core_error(VaultError::io("write /v/x: Permission denied", EACCES)),
       FfiError::Io{"write /v/x: Permission denied"}, "io error: write /v/x: Permission denied"},
      {FfiError::from_core_error(VaultError::io("write /v/x: No space left on device", ENOSPC)),
       FfiError::Io{"the disk is full"}, "io error: the disk is full"},
      {FfiError::from_core_error(VaultError::serialization("bad record")), FfiError::Corrupted{"bad record"},
       "vault corrupted: bad record"},
      {FfiError::from_core_error(VaultError::not_found()), FfiError::NotFound{}, "vault not found"},
      {FfiError::from_core_error(VaultError::version_conflict(3, 4)), FfiError::VersionConflict{3, 4},
       "item version conflict: stored=3, expected=4"},
      {FfiError::from_core_error(VaultError::invalid_argument("cannot tag a trashed item; restore first")),
       FfiError::InvalidInput{"cannot tag a trashed item; restore first"},
       "invalid input: cannot tag a trashed item; restore first"},
      {FfiError::from_core_error(VaultError::invalid_data("")), FfiError::Corrupted{""}, "vault corrupted: "},
      {FfiError::from_core_error(VaultError::unsupported_schema(9)), FfiError::UnsupportedSchema{9},
       "vault schema version 9 is newer than this client supports"},
      {FfiError::from_core_error(VaultError::migration_failed("v3 to v4")),
       FfiError::Internal{"migration failed: v3 to v4"}, "internal error: migration failed: v3 to v4"},
      {FfiError::from_core_error(VaultError::signature_invalid()), FfiError::Corrupted{"vault signature invalid"},
       "vault corrupted: vault signature invalid"},
      {FfiError::from_core_error(VaultError::unauthorized()), FfiError::InvalidInput{"unauthorized: role check failed"},
       "invalid input: unauthorized: role check failed"},
      {FfiError::from_core_error(VaultError::invalid_credentials()), FfiError::InvalidCredentials{},
       "invalid master password or secret key"},
      {FfiError::from_core_error(VaultError::already_exists()), FfiError::AlreadyExists{},
       "vault already exists at this path"},
      {FfiError::from_core_error(VaultError::corrupted()), FfiError::Corrupted{"integrity check failed"},
       "vault corrupted: integrity check failed"},
  });
}

// Sync kinds without a variant of their own are folded into a near one. A rate limit and a refused
// login both become Unavailable, told apart by a prefix in the text: RateLimited{"retry in 30 s"}
// becomes "rate_limited: retry in 30 s". RemoteNotFound loses the name it carried, while
// RemoteIndexLost keeps its version, 17. A wrapped error goes by its inner kind, so a vault
// migration failure "x" ends as Internal{"migration failed: x"}, with nothing in the text to show
// that it came through sync.
TEST(FfiErrorFromSync, EveryKind) {
  expect_conversions({
      {FfiError::from_sync_error(SyncError::Unavailable{"offline"}), FfiError::Unavailable{"offline"},
       "backend unavailable: offline"},
      {FfiError::from_sync_error(SyncError::RateLimited{"retry in 30 s"}),
       FfiError::Unavailable{"rate_limited: retry in 30 s"}, "backend unavailable: rate_limited: retry in 30 s"},
      {FfiError::from_sync_error(SyncError::AuthFailed{}),
       FfiError::Unavailable{"sync_auth_failed: the sync server refused the login"},
       "backend unavailable: sync_auth_failed: the sync server refused the login"},
      {FfiError::from_sync_error(SyncError::RemoteNotFound{"keyset.bundle"}), FfiError::NotFound{}, "vault not found"},
      {FfiError::from_sync_error(SyncError::RemoteIndexLost{17}), FfiError::RemoteIndexLost{17},
       "remote index is gone (local has seen version 17)"},
      {FfiError::from_sync_error(SyncError::DataCorrupted{"bad manifest"}), FfiError::Corrupted{"bad manifest"},
       "vault corrupted: bad manifest"},
      {FfiError::from_sync_error(SyncError::UnsupportedManifestSchema{5}), FfiError::UnsupportedSchema{5},
       "vault schema version 5 is newer than this client supports"},
      {FfiError::from_sync_error(SyncError::VaultIdMismatch{}), FfiError::InvalidInput{"vault id mismatch"},
       "invalid input: vault id mismatch"},
      {FfiError::from_sync_error(SyncError::InvalidInput{"no url"}), FfiError::InvalidInput{"no url"},
       "invalid input: no url"},
      {FfiError::from_sync_error(SyncError::Vault{VaultError::migration_failed("x")}),
       FfiError::Internal{"migration failed: x"}, "internal error: migration failed: x"},
      {FfiError::from_sync_error(SyncError::Crypto{CryptoError(CryptoError::Kind::KeyDerivation)}),
       FfiError::Internal{"key derivation failed"}, "internal error: key derivation failed"},
      {FfiError::from_sync_error(SyncError::Io{base::IoError::from_errno(ENOENT, "open /r/x")}), FfiError::NotFound{},
       "vault not found"},
      {FfiError::from_sync_error(SyncError::Serialization{"bad bundle"}), FfiError::Corrupted{"bad bundle"},
       "vault corrupted: bad bundle"},
  });
}

// IoError::from_errno joins its context and the system's message, so "open /d/account.json" with
// EACCES reads "open /d/account.json: Permission denied". That ending is the system's wording,
// which the expected text relies on. An error made by invalid_input has no errno and keeps its
// text unchanged under Io.
TEST(FfiErrorFromIo, ByKind) {
  expect_conversions({
      {FfiError::from_io_error(base::IoError::from_errno(ENOENT, "open /d/account.json")), FfiError::NotFound{},
       "vault not found"},
      {FfiError::from_io_error(base::IoError::from_errno(EEXIST, "create /d/v")), FfiError::AlreadyExists{},
       "vault already exists at this path"},
      {FfiError::from_io_error(base::IoError::from_errno(EACCES, "open /d/account.json")),
       FfiError::Io{"open /d/account.json: Permission denied"}, "io error: open /d/account.json: Permission denied"},
      {FfiError::from_io_error(base::IoError::invalid_input("path has no file name")),
       FfiError::Io{"path has no file name"}, "io error: path has no file name"},
  });
}

// What the user can do something about is said as such; the temporary's
// path stays out of the text.
TEST(FfiErrorFromIo, AFullDiskAReadOnlyFolderOrAFailingDiskIsSaidWithoutAPath) {
  // The context holds a full path on purpose: if a conversion passed the context on, the path
  // would show up in the value or the display and the row would fail.
  const std::string temporary = "write /d/default/items/.0190a1b2-0000-7000-8000-000000000001.sig.tmp.4242.7";
  // ENOSPC, EROFS and EIO are each checked by two routes, because the errno arrives differently:
  // inside an IoError, or beside a text the vault has already finished. Both must give the same
  // result. EDQUOT, an exhausted quota, is reported with the same words as a full disk. DiskFailed
  // carries no name here, so its display speaks of "the vault's files".
  expect_conversions({
      {FfiError::from_io_error(base::IoError::from_errno(ENOSPC, temporary)), FfiError::Io{"the disk is full"},
       "io error: the disk is full"},
      {FfiError::from_io_error(base::IoError::from_errno(EDQUOT, temporary)), FfiError::Io{"the disk is full"},
       "io error: the disk is full"},
      {FfiError::from_io_error(base::IoError::from_errno(EROFS, temporary)), FfiError::DataFolderReadOnly{},
       "the data folder is read-only"},
      {FfiError::from_core_error(vault_core::VaultError::io(temporary + ": No space left on device", ENOSPC)),
       FfiError::Io{"the disk is full"}, "io error: the disk is full"},
      {FfiError::from_core_error(vault_core::VaultError::io(temporary + ": Read-only file system", EROFS)),
       FfiError::DataFolderReadOnly{}, "the data folder is read-only"},
      {FfiError::from_io_error(base::IoError::from_errno(EIO, temporary)), FfiError::DiskFailed{},
       "the disk reported an error writing the vault's files"},
      {FfiError::from_core_error(vault_core::VaultError::io("fsync " + temporary + ": Input/output error", EIO)),
       FfiError::DiskFailed{}, "the disk reported an error writing the vault's files"},
  });
}

}  // namespace ffi_error_conversion_test
}  // namespace safecore
