// The attachment preview: a layer over the window with a card as wide as
// the window but at most 1000 pixels, a title bar (close, the file name,
// download), the body (a PDF with its page bar, a picture to pan and zoom,
// or read-only text) and the messages for what cannot be shown. The bytes
// are read once when it opens and dropped when it closes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QByteArray>
#include <QPointer>

#include "app_core/models/vault_item.hpp"
#include "app_core/services/vault_service.hpp"
#include "base/secret.hpp"
#include "design_system/animation.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/overlay.hpp"
#include "vault_ui/router/modal_routes.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/attachments/attachment_logic.hpp"
#include "vault_ui/vault/attachments/preview_pager.hpp"

class QBuffer;
class QLabel;
class QPdfDocument;
class QPdfView;
class QVBoxLayout;

namespace vault_ui::vault::attachments {

inline constexpr int preview_max_width = 1000;
inline constexpr int preview_margin = 32;
inline constexpr int preview_title_bar_height = 52;

struct PreviewContext {
  QWidget* host = nullptr;  // the window the preview covers
  utils::ActionView view;   // texts, toasts and the services' scope
  design_system::Scale scale{};
};

enum class PreviewBody : std::uint8_t { message, loading, image, pdf, text };

class AttachmentPreviewDialog final : public design_system::Overlay {
 public:
  // `save` runs the section's save-a-copy for this attachment.
  AttachmentPreviewDialog(const PreviewContext& context, std::string item_id, app_core::models::AttachmentMeta meta,
                          std::function<void()> save);
  ~AttachmentPreviewDialog() override;

  PreviewBody body() const noexcept { return body_kind_; }
  // The message shown in the body, when it shows one.
  std::optional<std::string> message() const;
  const PreviewPager& pager() const noexcept { return pager_; }
  void go_to_page(int page);
  void close_preview();
  void on_closed(std::function<void()> closed) { on_closed_ = std::move(closed); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* title_bar();
  void load();
  void show_bytes(base::SecretBytes bytes);
  void show_pdf();
  void pdf_ready();
  void show_message(const std::string& text);
  void replace_body(QWidget* body, PreviewBody kind);
  void refresh_page_bar();
  void place();

  PreviewContext context_;
  std::string item_id_;
  app_core::models::AttachmentMeta meta_;
  std::function<void()> save_;
  std::optional<AttachmentPreviewKind> kind_;
  router::ModalRouteHold hold_;
  PreviewPager pager_;
  PreviewBody body_kind_ = PreviewBody::message;
  std::string message_;
  double grow_ = 1.0;
  std::optional<design_system::Animation> entrance_;
  QWidget* panel_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* page_bar_ = nullptr;
  QLabel* page_label_ = nullptr;
  QWidget* previous_ = nullptr;
  QWidget* next_ = nullptr;
  // The PDF reads its bytes through the buffer while it is open: declared
  // after them so that it goes first.
  base::SecretBytes bytes_{};
  QByteArray raw_{};
  std::unique_ptr<QBuffer> buffer_;
  std::unique_ptr<QPdfDocument> document_;
  QPointer<QPdfView> pdf_view_;
  bool closed_ = false;
  std::function<void()> on_closed_;
};

// Opens the preview over `context.host`; completes when it closes.
app_core::services::Task<void> show_attachment_preview(const PreviewContext& context, const std::string& item_id,
                                                       const app_core::models::AttachmentMeta& meta,
                                                       std::function<void()> save);

}  // namespace vault_ui::vault::attachments
