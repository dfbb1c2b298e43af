/*
 * Checks that account.json keeps every change when threads or processes add and remove vault
 * entries at the same moment. Each change reads the whole file and writes it back, so two that
 * overlapped without a lock would lose one of them. The entries carry their writer and index in
 * the vault id, and entries_in reads those back from disk to show which survived.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/files.hpp"
#include "safecore/tests/core_test_support.hpp"

namespace safecore::account_store {
namespace account_lock_test {

using test::TempDir;

// The two id bytes tell the entries apart, so both numbers must stay below 256.
crypto_core::AccountVaultEntry entry_for(int thread, int index) {
  crypto_core::AccountVaultEntry entry;
  entry.vault_id[0] = static_cast<std::uint8_t>(thread);
  entry.vault_id[1] = static_cast<std::uint8_t>(index);
  entry.wrapped_kek.ciphertext.assign(48, static_cast<std::uint8_t>(index));
  return entry;
}

crypto_core::AccountKeySet empty_account() {
  crypto_core::AccountKeySet account;
  account.account_id.fill(1);
  account.kdf = crypto_core::KdfParams{"argon2id", 19456, 2, 1, {}};
  account.kdf.salt.fill(2);
  account.wrapped_ark.ciphertext.assign(48, 3);
  return account;
}

// Being a set, it counts an entry written twice once. A file that does not load makes value()
// throw, which fails the test.
std::set<std::pair<int, int>> entries_in(const std::filesystem::path& data_dir) {
  std::set<std::pair<int, int>> found;
  const auto account = load_account(data_dir).value();
  for (const auto& e : account.vaults) found.insert({e.vault_id[0], e.vault_id[1]});
  return found;
}

TEST(AccountFileLock, ThreadsAddingAndRemovingEntriesAtOnceLoseNone) {
  TempDir dir;
  ASSERT_TRUE(save_account(dir.path(), empty_account()));
  // Entries of thread 0 are removed again while the others add theirs.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(add_vault_entry(dir.path(), entry_for(0, i)));
  constexpr int threads = 4;
  constexpr int per_thread = 10;
  std::vector<std::thread> workers;
  for (int t = 1; t <= threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < per_thread; ++i) EXPECT_TRUE(add_vault_entry(dir.path(), entry_for(t, i)));
    });
  // A writer working from an old copy of the file would bring a removed entry back, which the
  // exact comparison at the end catches: it allows the 4 * 10 added pairs and no pair of thread 0.
  workers.emplace_back([&] {
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(remove_vault_entry(dir.path(), entry_for(0, i).vault_id));
  });
  for (auto& w : workers) w.join();
  std::set<std::pair<int, int>> expected;
  for (int t = 1; t <= threads; ++t)
    for (int i = 0; i < per_thread; ++i) expected.insert({t, i});
  EXPECT_EQ(entries_in(dir.path()), expected);
}

TEST(AccountFileLock, AnotherProcessChangingTheFileLosesNothingEither) {
  TempDir dir;
  ASSERT_TRUE(save_account(dir.path(), empty_account()));
  constexpr int per_process = 15;
  // The child has its own copy of memory, so a mutex inside the process could not hold it back;
  // the lock has to work between processes.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = true;
    // The add stands left of &&, so all 15 are tried even after one fails. A gtest failure in the
    // child would not reach the parent, so the exit status carries the result, and _exit skips the
    // destructors, leaving the shared folder to the parent.
    for (int i = 0; i < per_process; ++i) ok = add_vault_entry(dir.path(), entry_for(2, i)).has_value() && ok;
    ::_exit(ok ? 0 : 1);
  }
  // EXPECT, not ASSERT: leaving the test here would remove the folder while the child still writes
  // to it.
  for (int i = 0; i < per_process; ++i) EXPECT_TRUE(add_vault_entry(dir.path(), entry_for(1, i)));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(entries_in(dir.path()).size(), 2u * per_process);
}

TEST(AccountFileLock, AnEntryForAKnownVaultReplacesItInPlace) {
  TempDir dir;
  ASSERT_TRUE(save_account(dir.path(), empty_account()));
  ASSERT_TRUE(add_vault_entry(dir.path(), entry_for(1, 1)));
  ASSERT_TRUE(add_vault_entry(dir.path(), entry_for(1, 2)));
  auto replacement = entry_for(1, 1);
  replacement.wrapped_kek.ciphertext.assign(48, 99);
  ASSERT_TRUE(add_vault_entry(dir.path(), replacement));
  const auto vaults = load_account(dir.path()).value().vaults;
  ASSERT_EQ(vaults.size(), 2u);
  // Index 0 shows that the entry kept its place; one removed and appended again would be at index
  // 1.
  EXPECT_EQ(vaults[0], replacement);
}

TEST(AccountFileLock, AFailedChangeWritesNothing) {
  TempDir dir;
  ASSERT_TRUE(save_account(dir.path(), empty_account()));
  // The callback changes the account in memory before it fails, so an empty list on disk shows
  // that the error stopped the write.
  auto failed = update_account(dir.path(), [](crypto_core::AccountKeySet& account) -> std::expected<void, FfiError> {
    account.vaults.push_back({});
    return std::unexpected(FfiError::Internal{"stop"});
  });
  EXPECT_EQ(failed.error(), FfiError(FfiError::Internal{"stop"}));
  EXPECT_TRUE(load_account(dir.path()).value().vaults.empty());
  EXPECT_EQ(add_vault_entry(dir / "no-account", entry_for(1, 1)).error(), FfiError(FfiError::NotFound{}));
}

}  // namespace account_lock_test
}  // namespace safecore::account_store
