// The attachments section's operations on one item: adding a file (picked
// while auto-lock is held, checked before it is read), saving a copy under
// a safe name, and deleting after a confirmation. One runs at a time; a
// failure sets the error line instead of a toast.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "vault_ui/utils/item_actions.hpp"

namespace vault_ui::vault::attachments {

// Asks for one file to attach; none when the user cancelled.
class AttachmentFilePicker {
 public:
  virtual ~AttachmentFilePicker() = default;
  virtual app_core::services::Task<std::optional<std::filesystem::path>> choose() = 0;
};

// QFileDialog with the single type group "Any", opened once the event loop
// turns (so the auto-lock hold is already up).
class QtAttachmentFilePicker final : public AttachmentFilePicker {
 public:
  explicit QtAttachmentFilePicker(QWidget* parent = nullptr) : parent_(parent) {}
  app_core::services::Task<std::optional<std::filesystem::path>> choose() override;

 private:
  QPointer<QWidget> parent_;
};

extern const app_core::state::ServiceProvider<AttachmentFilePicker> attachment_file_picker_provider;

// Asks whether to delete; true to go ahead.
using ConfirmDelete =
    std::function<app_core::services::Task<bool>(const std::string& title, const std::string& message)>;

// The view's QObject owns the controller: results arriving after it is
// gone are dropped, but for a file already chosen, which still goes to the
// item.
class AttachmentsController {
 public:
  AttachmentsController(utils::ActionView view, std::string item_id, ConfirmDelete confirm,
                        std::function<void()> on_change);

  bool busy() const noexcept { return busy_; }
  const std::optional<std::string>& error() const noexcept { return error_; }

  app_core::services::Task<void> add_file();
  app_core::services::Task<void> download(const app_core::models::AttachmentMeta& meta);
  app_core::services::Task<void> remove(const app_core::models::AttachmentMeta& meta);

 private:
  bool begin();
  void finish(std::optional<std::string> error);
  std::string failure_text(const app_core::services::ServiceError& error) const;
  static std::string failure_text(const utils::ActionView& view, const app_core::services::ServiceError& error);

  utils::ActionView view_;
  std::string item_id_;
  ConfirmDelete confirm_;
  std::function<void()> on_change_;
  bool busy_ = false;
  std::optional<std::string> error_;
};

}  // namespace vault_ui::vault::attachments
