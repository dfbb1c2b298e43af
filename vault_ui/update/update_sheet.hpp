// The update sheet: the release's version, notes and what installing
// involves, then "Download and install", "Later" and "Skip this version".
// A failed run shows its text in a warning card and leaves the sheet open.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "app_core/services/app_config.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/update/update_runner.hpp"

class QVBoxLayout;

namespace app_core::l10n {
class AppLocalizations;
}

namespace vault_ui::update {

inline constexpr int update_sheet_max_width = 440;

struct UpdateSheetCallbacks {
  std::function<void()> close = [] {};
  // Stores the skipped version (the shell writes it to the preferences).
  std::function<void(const std::string& version)> skip = [](const std::string&) {};
};

class UpdateSheet final : public QWidget {
 public:
  UpdateSheet(app_core::services::LatestRelease release, std::shared_ptr<UpdateRunner> runner,
              const app_core::l10n::AppLocalizations& texts, UpdateSheetCallbacks callbacks,
              const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);

  bool running() const noexcept { return running_; }
  std::optional<UpdateFailure> failure() const noexcept { return failure_; }
  void start();

 private:
  void rebuild();

  app_core::services::LatestRelease release_;
  std::shared_ptr<UpdateRunner> runner_;
  const app_core::l10n::AppLocalizations& texts_;
  UpdateSheetCallbacks callbacks_;
  design_system::Scale scale_;
  bool running_ = false;
  std::optional<UpdateFailure> failure_;
  QVBoxLayout* column_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The explanation under the title, with the size when known.
std::string update_explanation(const app_core::l10n::AppLocalizations& texts,
                               const app_core::services::LatestRelease& release);

// Shows the sheet in a dialog over `context`'s window; completes when it closes.
app_core::services::Task<void> show_update_sheet(QWidget& context, app_core::services::LatestRelease release,
                                                 std::shared_ptr<UpdateRunner> runner,
                                                 const app_core::l10n::AppLocalizations& texts,
                                                 std::function<void(const std::string&)> skip);

}  // namespace vault_ui::update
