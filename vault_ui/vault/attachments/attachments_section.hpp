// The attachments of an item page: the header with "Add file", one row per
// file (icon, name, size and type, and Preview / Download / Delete), the
// empty-state box and the error line. The operations are the controller's;
// previewing opens the preview over the window unless the page hands in its
// own handler.
#pragma once

#include <functional>
#include <memory>

#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/vault/attachments/attachments_controller.hpp"

class QVBoxLayout;

namespace vault_ui::vault::attachments {

using PreviewAttachment = std::function<void(const app_core::models::AttachmentMeta&)>;

class AttachmentsSection final : public QWidget {
 public:
  AttachmentsSection(utils::ActionView view, app_core::models::VaultItemPtr item, PreviewAttachment preview = {},
                     const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);
  ~AttachmentsSection() override;

  void set_item(app_core::models::VaultItemPtr item);
  AttachmentsController& controller() noexcept { return *controller_; }
  // A tap on a row: preview when it can be previewed, else a saved copy.
  void tap_row(std::size_t index);

 private:
  void rebuild();
  void open_preview(const app_core::models::AttachmentMeta& meta);
  QWidget* row_for(const app_core::models::AttachmentMeta& meta, bool last);

  utils::ActionView view_;
  app_core::models::VaultItemPtr item_;
  PreviewAttachment preview_;
  design_system::Scale scale_;
  std::unique_ptr<AttachmentsController> controller_;
  QWidget* body_ = nullptr;
};

}  // namespace vault_ui::vault::attachments
