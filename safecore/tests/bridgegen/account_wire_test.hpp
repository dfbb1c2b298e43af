// A test case on the process's own core state with one account written to
// a temporary data folder: calls go through the generated wire table as the
// UI makes them, and every case starts and ends locked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>

#include "safecore/account_store/account_lock.hpp"
#include "safecore/account_store/unlock.hpp"
#include "safecore/tests/account_fixture.hpp"
#include "safecore/tests/bridgegen/wire_calls.hpp"
#include "safecore/tests/bridgegen/written.hpp"
#include "safecore/tests/core_test_support.hpp"

namespace bridgegen_test {

class AccountWireTest : public ::testing::Test {
 protected:
  static constexpr std::int32_t lock_vault_number = 99;
  static constexpr std::int32_t create_vault_number = 33;

  explicit AccountWireTest(std::int64_t first_port) : next_port_(first_port) {}

  void SetUp() override {
    collect_replies();
    // The process state outlives a case: start locked.
    ASSERT_EQ(call(lock_vault_number), Bytes{0});
    auto account = safecore::test::make_account(safecore::test::test_password);
    auto lock = safecore::account_store::AccountFileLock::acquire(data());
    ASSERT_TRUE(lock);
    ASSERT_TRUE(safecore::account_store::detail::write_account(data(), account.key_set));
  }
  void TearDown() override { ASSERT_EQ(call(lock_vault_number), Bytes{0}); }

  std::filesystem::path data() const { return dir_.path() / "orbalen"; }
  Bytes call(
      std::int32_t number,
      const std::function<void(safecore::bridge::Writer&)>& encode = [](safecore::bridge::Writer&) {}) {
    return call_on_port(number, next_port_++, encode);
  }
  void create_default_vault() {
    const Bytes reply = call(create_vault_number, [](safecore::bridge::Writer& w) {
      w.write_text(safecore::test::test_password);
      w.write_presence(true);
      w.write_text("default");
    });
    ASSERT_FALSE(reply.empty());
    ASSERT_EQ(reply[0], 0) << hex(reply);
  }

  safecore::test::TempDir dir_;
  safecore::test::ScopedEnv env_{"ORBALEN_DATA_DIR", dir_.path().c_str()};
  std::int64_t next_port_;
};

}  // namespace bridgegen_test
