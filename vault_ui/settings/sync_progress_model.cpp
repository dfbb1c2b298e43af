/*
 * Keeps the last counted sync progress and turns it into a bar fraction, a text and a percentage,
 * with counting() guarding the division by the total.
 */
#include "vault_ui/settings/sync_progress_model.hpp"

#include <cmath>

namespace vault_ui::settings {

void SyncProgressModel::take(const app_core::services::SyncProgress& snapshot) noexcept {
  if (snapshot.total >= 1) {
    seen_total_ = true;
    done_ = snapshot.done;
    total_ = snapshot.total;
  } else if (seen_total_) {
    // After 3 of 10, a snapshot with total 0 sets done_ to 10, so fraction() gives 1.0 and text()
    // says almost done.
    done_ = total_;
  }
}

double SyncProgressModel::fraction() const noexcept {
  return counting() ? static_cast<double>(done_) / static_cast<double>(total_) : 0.0;
}

std::string SyncProgressModel::text(const app_core::l10n::AppLocalizations& texts) const {
  if (!counting()) return std::string(texts.sync_progress_connecting());
  if (finishing()) return std::string(texts.sync_progress_almost_done());
  return texts.sync_progress_items(static_cast<std::int64_t>(done_), static_cast<std::int64_t>(total_));
}

std::optional<std::string> SyncProgressModel::percent() const {
  if (!counting()) return std::nullopt;
  return std::to_string(static_cast<std::int64_t>(std::lround(fraction() * 100.0))) + "%";
}

}  // namespace vault_ui::settings
