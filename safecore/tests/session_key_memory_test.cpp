// Where an unlocked session's keys live: the account key, every vault's keys
// and signing key in memory the kernel keeps locked, released by the lock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/tests/locked_pages.hpp"
#include "safecore/api/vault/account_lifecycle.hpp"
#include "safecore/tests/lifecycle_support.hpp"

namespace safecore::api::vault {
namespace session_key_memory_test {

using base::testing::locked_kb_of_mapping;
using base::testing::locked_kb_of_process;

class SessionKeyMemory : public ::testing::Test, public test::DataDirFixture {
 protected:
  void SetUp() override {
    create();
    create("v_b");
    ASSERT_TRUE(lock_vault(state));
  }

  // The first byte of every long-lived key of the unlocked state.
  std::vector<const void*> held_keys() {
    std::vector<const void*> keys;
    EXPECT_TRUE(
        state.use_account([&](const crypto_core::UnlockedAccount& account) { keys.push_back(account.ark.data()); })
            .value());
    EXPECT_TRUE(state.with_every_session([&](session::SessionMap& sessions) -> vault_core::VaultResult<void> {
      for (auto& [id, session] : sessions) {
        const crypto_core::VaultKeys& vault_keys = session.keys;
        keys.insert(keys.end(), {vault_keys.kek.data(), vault_keys.vmk.data(), vault_keys.ikek.data()});
        auto signing = session.manager.signing_key(vault_keys);
        if (!signing) return std::unexpected(signing.error());
        keys.push_back(signing->key().seed().data());
      }
      return {};
    }));
    return keys;
  }
};

TEST_F(SessionKeyMemory, TheUnlockedSessionsKeysSitInLockedPagesThatTheLockReleases) {
  const std::uint64_t locked_before = locked_kb_of_process();
  ASSERT_TRUE(unlock(state, base::SecretString(test::test_password), std::nullopt));

  const auto keys = held_keys();
  ASSERT_EQ(keys.size(), 1u + 2u * 4u);  // the account key; per vault KEK, VMK, IKEK and the signing seed
  for (const void* key : keys) EXPECT_GT(locked_kb_of_mapping(key).value_or(0), 0u);
  // One locked block for the account, one for each vault's keys and signing key.
  EXPECT_GE(locked_kb_of_process(), locked_before + 5u * 4u);

  ASSERT_TRUE(lock_vault(state));
  EXPECT_EQ(locked_kb_of_process(), locked_before);
}

}  // namespace session_key_memory_test
}  // namespace safecore::api::vault
