#include "vault_ui/settings/sync_progress_model.hpp"

#include <cmath>

#include "vault_ui/settings/bilingual.hpp"

namespace vault_ui::settings {

void SyncProgressModel::take(const app_core::services::SyncProgress& snapshot) noexcept {
  if (snapshot.total >= 1) {
    seen_total_ = true;
    done_ = snapshot.done;
    total_ = snapshot.total;
  } else if (seen_total_) {
    done_ = total_;
  }
}

double SyncProgressModel::fraction() const noexcept {
  return counting() ? static_cast<double>(done_) / static_cast<double>(total_) : 0.0;
}

std::string SyncProgressModel::text(const l10n::AppLocalizations& texts) const {
  if (!counting()) return pick(texts, {"Connecting…", "正在连接…"});
  if (finishing()) return pick(texts, {"Almost done…", "快好了…"});
  const auto done = std::to_string(done_);
  const auto total = std::to_string(total_);
  return is_chinese(texts) ? "已同步 " + done + " / " + total + " 条" : done + " of " + total + " items synced";
}

std::optional<std::string> SyncProgressModel::percent() const {
  if (!counting()) return std::nullopt;
  return std::to_string(static_cast<std::int64_t>(std::lround(fraction() * 100.0))) + "%";
}

}  // namespace vault_ui::settings
