/*
 * Checks that differently written field names, English or Chinese, lead to one canonical name, and
 * that unknown names give nullopt.
 */
#include "vault_core/project/canonical_field.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace canonical_field_test {

using vault_core::project::canonical_field;

TEST(CanonicalField, NormalisesThenMatchesTheFirstSynonym) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> expected;
  };
  // Case, outer spaces and the separators space, tab, "-" and "_" do not matter, so " Host-Name "
  // becomes "host". The whole name must match: "hosts" is unknown despite containing "host", and "
  // - _ " has nothing left to match.
  const std::vector<Case> cases = {
      {"host", "host"},
      {" Host-Name ", "host"},
      {"SERVER", "host"},
      {"主机", "host"},
      {"端口", "port"},
      {"User", "username"},
      {"user_name", "username"},
      {"账号", "username"},
      {"pwd", "password"},
      {"PASS", "password"},
      {"api-key", "token"},
      {"secret", "token"},
      {"Access Key ID", "key_id"},
      {"client\tid", "key_id"},
      {"DSN", "connection_string"},
      {"connection-string", "connection_string"},
      {"db_name", "database"},
      {"Endpoint", "url"},
      {"2FA", "totp"},
      {"private key", "private_key"},
      {"公钥", "public_key"},
      {"", std::nullopt},
      {" - _ ", std::nullopt},
      {"nothing", std::nullopt},
      {"hosts", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(canonical_field(c.name), c.expected);
  }
}

}  // namespace canonical_field_test
