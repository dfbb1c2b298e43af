// A vault made once in start_ and copied afresh into work_ before each try:
// the suites that stop a write, fail it or fill the disk at each of its file
// operations start every try from the same files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "base/atomic_file.hpp"
#include "base/tests/temp_dir.hpp"
#include "vault_core/manager/import_journal.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace vault_core::testing {

class WorkCopyOfAVault : public ::testing::Test {
 protected:
  // The subclass makes its vault in start_ after this.
  void SetUp() override {
    base_ = base::testing::make_temp_dir("orbalen-work-copy");
    ASSERT_FALSE(base_.empty());
    start_ = base_ / "start";
    work_ = base_ / "work";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }

  void fresh_copy() {
    std::error_code ec;
    fs::remove_all(work_, ec);
    fs::copy(start_, work_, fs::copy_options::recursive);
  }

  // What an unlock does for each vault, on a fresh handle: left-over
  // temporaries go, torn signatures of genuine files are made again, an
  // unfinished import is taken back, the listing catches up.
  void unlock_upkeep(const std::string& where) {
    (void)base::remove_abandoned_temporaries(work_);
    auto vault = *manager::VaultManager::open(work_);
    auto repaired = vault.upkeep().repair_item_signatures(keys_);
    ASSERT_TRUE(repaired) << where << ": " << error_text(repaired);
    if (*repaired > 0) {
      ASSERT_TRUE(vault.rebuild_manifest(keys_)) << where;
    }
    auto taken_back = manager::take_back_unfinished_import(vault, keys_);
    ASSERT_TRUE(taken_back) << where << ": " << error_text(taken_back);
    auto report = vault.upkeep().reconcile_manifest(keys_);
    ASSERT_TRUE(report) << where << ": " << error_text(report);
    EXPECT_TRUE(report->refused.empty()) << where << ": " << report->refused.front().error.describe();
  }

  fs::path base_;
  fs::path start_;
  fs::path work_;
  crypto_core::VaultKeys keys_ = random_vault_keys();
};

}  // namespace vault_core::testing
