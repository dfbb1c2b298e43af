// The feedback page ("/settings/feedback"): a title, then one card of at
// most 560 wide with the category chips, the details, up to three
// screenshot thumbnails, the e-mail, the note on what is attached and the
// Send button. It presents a FeedbackForm and shows its toasts.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QWidget>

#include "app_core/services/auto_lock_service.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/zelvi_toast.hpp"
#include "vault_ui/settings/feedback_form.hpp"

class QVBoxLayout;
class QHBoxLayout;

namespace design_system {
class ZelviButton;
class ZelviInput;
}  // namespace design_system

namespace vault_ui::settings {

inline constexpr int feedback_card_max_width = 560;

// The system's multi-file open dialog (png, jpg, jpeg, webp) inside the
// auto-lock hold; cancelling gives no files.
FeedbackImagePicker pick_with_file_dialog(QWidget& parent, app_core::services::AutoLockService* auto_lock);

class FeedbackPage final : public QWidget {
 public:
  // An empty picker in `parts` means the system's file dialog.
  FeedbackPage(FeedbackFormParts parts, std::optional<std::string> diagnostics, app_core::time::TimerScheduler& timers,
               app_core::services::AutoLockService* auto_lock = nullptr,
               const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);
  ~FeedbackPage() override;

  FeedbackForm& form() noexcept { return *form_; }
  design_system::ToastManager& toasts() noexcept { return *toasts_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void build();
  void refresh();
  void rebuild_chips();
  void rebuild_thumbnails();

  std::unique_ptr<FeedbackForm> form_;
  const app_core::l10n::AppLocalizations& texts_;
  design_system::Scale scale_;
  std::unique_ptr<design_system::ToastManager> toasts_;
  QHBoxLayout* chips_ = nullptr;
  QHBoxLayout* thumbnails_ = nullptr;
  design_system::ZelviInput* details_ = nullptr;
  design_system::ZelviInput* email_ = nullptr;
  design_system::ZelviButton* send_ = nullptr;
};

}  // namespace vault_ui::settings
