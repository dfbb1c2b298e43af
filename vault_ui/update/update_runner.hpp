// What the update sheet asks to install a release, and the scope's one
// runner. This program is updated by the system's package manager, so the
// one runner here refuses at once: nothing is downloaded and no downloaded
// program is ever run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app_core/services/app_config.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"

namespace app_core::l10n {
class AppLocalizations;
}

namespace vault_ui::update {

enum class UpdateFailure : std::uint8_t { unsupported, checksum_mismatch, network, no_space, generic };

std::string failure_text(const app_core::l10n::AppLocalizations& texts, UpdateFailure failure);

class UpdateRunner {
 public:
  virtual ~UpdateRunner() = default;
  // None on success (the install has started).
  virtual app_core::services::Task<std::optional<UpdateFailure>> run(
      const app_core::services::LatestRelease& release) = 0;
};

class UnsupportedUpdateRunner final : public UpdateRunner {
 public:
  app_core::services::Task<std::optional<UpdateFailure>> run(const app_core::services::LatestRelease&) override {
    return app_core::services::Task<std::optional<UpdateFailure>>::ready(UpdateFailure::unsupported);
  }
};

// The runner the update sheet and the notice banner use.
extern const app_core::state::ServiceProvider<UpdateRunner> update_runner_provider;

// The sweep of temporary copies of picked files: nothing to sweep here.
inline int sweep_picked_leftovers() { return 0; }

}  // namespace vault_ui::update
