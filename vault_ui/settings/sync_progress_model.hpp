// The progress bar's state apart from its widget: what the polls leave and
// what the bar shows for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app_core/services/sync_service.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::settings {

class SyncProgressModel {
 public:
  // Once a total was seen, a total of 0 means the run is past its counted
  // phase: the bar shows it full rather than "Connecting…" again.
  void take(const app_core::services::SyncProgress& snapshot) noexcept;

  bool counting() const noexcept { return total_ > 0; }
  bool finishing() const noexcept { return counting() && done_ >= total_; }
  double fraction() const noexcept;
  std::string text(const app_core::l10n::AppLocalizations& texts) const;
  std::optional<std::string> percent() const;  // none while not counting

 private:
  std::int64_t done_ = 0;
  std::int64_t total_ = 0;
  bool seen_total_ = false;
};

}  // namespace vault_ui::settings
