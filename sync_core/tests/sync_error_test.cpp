#include "sync_core/error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace sync_error_test {

using sync_core::SyncError;

TEST(SyncError, DisplayTextsInTagOrder) {
  const std::vector<std::pair<SyncError, std::string>> cases = {
      {SyncError::Unavailable{"offline"}, "backend unavailable: offline"},
      {SyncError::RateLimited{"retry in 30 s"}, "rate limited: retry in 30 s"},
      {SyncError::AuthFailed{}, "authentication failed"},
      {SyncError::RemoteNotFound{"v/sync.manifest.enc"}, "remote file not found: v/sync.manifest.enc"},
      {SyncError::RemoteIndexLost{17}, "remote index is gone (local has seen version 17)"},
      {SyncError::DataCorrupted{"bad"}, "data corrupted: bad"},
      {SyncError::UnsupportedManifestSchema{65535}, "unsupported sync manifest schema: 65535"},
      {SyncError::VaultIdMismatch{}, "vault id mismatch"},
      {SyncError::InvalidInput{"no url"}, "invalid input: no url"},
      {SyncError::Vault{vault_core::VaultError::not_found()}, vault_core::VaultError::not_found().describe()},
      {SyncError::Crypto{crypto_core::CryptoError(crypto_core::CryptoError::Kind::KeyDerivation)},
       "key derivation failed"},
      {SyncError::Io{base::IoError::from_errno(ENOENT, "open /r/x")}, "io: open /r/x: No such file or directory"},
      {SyncError::Serialization{"missing field `items`"}, "serialization: missing field `items`"},
  };
  for (std::size_t tag = 0; tag < cases.size(); ++tag) {
    EXPECT_EQ(cases[tag].first.tag(), tag);
    EXPECT_EQ(cases[tag].first.display(), cases[tag].second);
  }
}

}  // namespace sync_error_test
