// The project "Orders" beside the visibility vaults: open to AI for use
// only, with a database and an admin login linked to its production
// environment, and variables that reference, embed, withhold, miss or
// break their values, for the project read, reference and write tests.
#pragma once

#include <string>

#include "safecore/tests/pipe_visibility_support.hpp"

namespace safecore::test {

inline constexpr const char* orders_otp_seed = "JBSWY3DPEHPK3PXP";
inline constexpr const char* orders_db_password = "pg-pass-123";

class ProjectPipeVaults : public VisibilityVaults {
 protected:
  void SetUp() override;

  // The current code of the admin login's one-time seed.
  std::string current_orders_otp() const;
  // The project's stored payload as the vault now holds it.
  vault_core::ProjectBody orders_body();
};

}  // namespace safecore::test
