// The core's version information.
#include <gtest/gtest.h>

#include "safecore/api/app/version.hpp"

namespace version_info_test {

TEST(VersionInfo, FiveEqualVersionsOnEveryCall) {
  const auto first = safecore::api::app::version_info();
  EXPECT_EQ(first, safecore::api::app::version_info());
  for (const std::string* version :
       {&first.core_version, &first.crypto_version, &first.vault_version, &first.sync_version, &first.audit_version}) {
    EXPECT_EQ(*version, "0.2.0");
  }
}

}  // namespace version_info_test
