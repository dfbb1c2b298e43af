// The shared-vault key check against sha256sum over the label and the key.
#include "crypto_core/key_check.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "base/tests/temp_dir.hpp"
#include "crypto_core/labels.hpp"
#include "crypto_core/random.hpp"
#include "crypto_core/tests/test_support.hpp"

namespace key_check_test {

TEST(SharedVaultKeyCheck, IsTheCutSha256OfLabelAndKey) {
  base::testing::TempDir dir;
  for (int round = 0; round < 3; ++round) {
    const base::SecretKey32 key = crypto_core::random_key32().value();
    const auto file = dir.path() / "input";
    {
      std::ofstream out(file, std::ios::binary);
      out << crypto_core::labels::shared_vault_key_check;
      out.write(reinterpret_cast<const char*>(key.data()), static_cast<std::streamsize>(key.size()));
    }
    const std::string expected = crypto_core::test::run_command("sha256sum " + file.string()).substr(0, 32);
    const std::string check = crypto_core::shared_vault_key_check(key);
    EXPECT_EQ(check.size(), 32u);
    EXPECT_EQ(check, expected);
    EXPECT_EQ(crypto_core::shared_vault_key_check(key.clone()), check);
  }
}

}  // namespace key_check_test
