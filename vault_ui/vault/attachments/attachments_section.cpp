/*
 * Shows an item's attachments and turns clicks into operations. The widgets hold no state of their
 * own: rebuild() makes the whole body from the current item and from the controller's busy flag
 * and error. A click on a row goes through tap_row(), while the buttons call open_preview() or the
 * controller directly. The controller reports changes through the callback given in the
 * constructor, which runs rebuild() again, and set_item() does the same for new data.
 */
#include "vault_ui/vault/attachments/attachments_section.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "vault_ui/vault/attachments/attachment_logic.hpp"
#include "vault_ui/vault/attachments/attachment_preview.hpp"
#include "vault_ui/vault/project_widgets.hpp"

namespace vault_ui::vault::attachments {

namespace {

namespace ds = design_system;
namespace models = app_core::models;
namespace svc = app_core::services;

// The length is passed along because a string_view need not end in a null byte.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// A rounded card box with hairlines under every row but the last.
class AttachmentBox final : public QWidget {
 public:
  explicit AttachmentBox(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& colors = ds::zelvi(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ds::to_qcolor(colors.border), 0.5));
    painter.setBrush(ds::to_qcolor(colors.surface));
    // The half-pixel inset keeps the antialiased border inside the widget, where its outer edge
    // would otherwise be cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

// One clickable line of the box, which also draws its own hairline. The line starts and ends 16
// pixels from the sides and sits half a pixel above the bottom edge so that it is not clipped.
class AttachmentRow final : public QWidget {
 public:
  AttachmentRow(std::function<void()> on_tap, bool divider, QWidget* parent)
      : QWidget(parent), on_tap_(std::move(on_tap)), divider_(divider) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && on_tap_) on_tap_();
  }
  void paintEvent(QPaintEvent*) override {
    if (!divider_) return;
    QPainter painter(this);
    painter.setPen(QPen(ds::to_qcolor(ds::zelvi(this).row_divider), 0.5));
    painter.drawLine(QPointF(16, height() - 0.5), QPointF(width() - 16, height() - 0.5));
  }

 private:
  std::function<void()> on_tap_;
  bool divider_;
};

}  // namespace

AttachmentsSection::AttachmentsSection(utils::ActionView view, models::VaultItemPtr item, PreviewAttachment preview,
                                       const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), view_(std::move(view)), item_(std::move(item)), preview_(std::move(preview)), scale_(scale) {
  // Set before the controller is built, because the controller gets its own copy of view_ and must
  // be tied to this section, not to the view the caller passed.
  view_.view = this;
  controller_ = std::make_unique<AttachmentsController>(
      view_, item_->id,
      [this](const std::string& title, const std::string& message) {
        const auto& table = *view_.table;
        ds::ConfirmOptions options;
        options.title = qtext(title);
        options.message = qtext(message);
        options.confirm_label = qtext(table.attachments_delete_confirm());
        options.cancel_label = qtext(table.attachments_delete_cancel());
        options.danger_confirm = true;
        // The dialog answers later, so the future is returned unfinished and the promise captured
        // by the callback completes it.
        app_core::async::Promise<bool, svc::ServiceError> asked;
        ds::ConfirmDialog::show(*this, std::move(options), scale_)
            .then(this, [asked](std::expected<ds::ConfirmAnswer, std::monostate> answer) mutable {
              // A dialog that fails or closes without an answer counts as no, so a file is deleted
              // only after an explicit yes.
              asked.complete(answer && answer->value_or(false));
            });
        return asked.future();
      },
      [this] { rebuild(); });
  // The layout and the controller must both exist before the first rebuild(), which adds the body
  // to layout() and reads the controller's state.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

AttachmentsSection::~AttachmentsSection() = default;

// The controller keeps the id it was built with, so the new item must be the same item in a newer
// state.
void AttachmentsSection::set_item(models::VaultItemPtr item) {
  item_ = std::move(item);
  rebuild();
}

void AttachmentsSection::tap_row(std::size_t index) {
  // A replaced row lives on until the event loop deletes it, so its index may lie past the end of
  // a list that has since become shorter.
  if (controller_->busy() || index >= item_->attachments.size()) return;
  const auto& meta = item_->attachments[index];
  if (attachment_preview_kind(meta)) return open_preview(meta);
  controller_->download(meta);
}

void AttachmentsSection::open_preview(const models::AttachmentMeta& meta) {
  if (preview_) return preview_(meta);
  // The preview can call back after this section is gone, hence the guard, and after the list was
  // replaced, hence the copy of meta. The busy check is made when the user asks to download, not
  // when the preview opens.
  show_attachment_preview({.host = window(), .view = view_, .scale = scale_}, item_->id, meta,
                          [this, guard = QPointer<AttachmentsSection>(this), meta] {
                            if (guard && !controller_->busy()) controller_->download(meta);
                          });
}

void AttachmentsSection::rebuild() {
  const auto& table = *view_.table;
  const auto& colors = ds::zelvi(parentWidget() ? parentWidget() : this);
  // Deleted later rather than at once: a rebuild can start inside a click handler of a widget in
  // the old body, which must survive until that handler returns.
  if (body_ != nullptr) body_->deleteLater();
  body_ = new QWidget(this);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale_.px(6));
  const bool busy = controller_->busy();
  // A file is not added to an item in the trash; its files still open.
  ds::ZelviTextLink* add = nullptr;
  // In the trash the link stays null and the header is built without it.
  if (!item_->in_trash()) {
    add = new ds::ZelviTextLink(
        qtext(table.attachments_add_file()), busy ? std::function<void()>() : [this] { controller_->add_file(); },
        std::nullopt, std::nullopt, scale_);
    add->setObjectName(QStringLiteral("attachments_add"));
    add->setEnabled(!busy);
  }
  column->addWidget(new ds::ZelviFieldSectionHeader(qtext(table.attachments_title()), add, scale_, body_));
  auto* box = new AttachmentBox(body_);
  auto* rows = new QVBoxLayout(box);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  if (item_->attachments.empty()) {
    // Only the empty text takes its margins from the box. Rows bring their own, so their click
    // area and hairline span the full width.
    rows->setContentsMargins(scale_.margins(16, 11, 16, 11));
    rows->addWidget(styled_label(qtext(table.attachments_empty()), {12, 400, std::nullopt, 1.4, colors.text_tertiary},
                                 scale_, box, true));
  }
  for (std::size_t i = 0; i < item_->attachments.size(); ++i)
    rows->addWidget(row_for(item_->attachments[i], i + 1 == item_->attachments.size()));
  column->addWidget(box);
  if (const auto& error = controller_->error()) {
    auto* line = styled_label(qtext(*error), {12, 400, std::nullopt, 1.4, colors.danger}, scale_, body_, true);
    line->setObjectName(QStringLiteral("attachments_error"));
    column->addSpacing(scale_.px(2));
    column->addWidget(line);
  }
  layout()->addWidget(body_);
}

// meta must be an element of item_->attachments itself, not a copy, because the row's index is
// worked out from its address.
QWidget* AttachmentsSection::row_for(const models::AttachmentMeta& meta, bool last) {
  const auto& table = *view_.table;
  const auto& colors = ds::zelvi(parentWidget() ? parentWidget() : this);
  const bool busy = controller_->busy();
  const bool previewable = attachment_preview_kind(meta).has_value();
  // Pointer distance from the start of the list: the third file gives 2. The row keeps this index
  // and tap_row() looks the file up again at the click.
  const auto index = static_cast<std::size_t>(&meta - item_->attachments.data());
  auto* row = new AttachmentRow([this, index] { tap_row(index); }, !last, nullptr);
  row->setObjectName(qtext("attachment_row_" + meta.id));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(scale_.margins(16, 11, 16, 11));
  auto* icon = new ds::ZelviIconButton({.icon = ds::ZelviIcons::attach, .on_pressed = {}, .tooltip = {}, .size = 18},
                                       scale_, row);
  // A disabled widget does not take mouse events, so a click on the icon reaches the row and
  // counts as a tap on it.
  icon->setEnabled(false);
  line->addWidget(icon);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(scale_.px(2));
  texts->addWidget(styled_label(qtext(meta.name), ds::ZelviText::row_title(colors), scale_, row));
  texts->addWidget(styled_label(qtext(human_size(meta.size) + " · " + meta.mime_type),
                                {12, 400, std::nullopt, 1.35, colors.text_tertiary}, scale_, row));
  line->addLayout(texts, 1);
  // While busy a button gets no action and is disabled. A click on it then falls through to the
  // row, where the busy check in tap_row() stops it.
  auto button = [&](ds::ZelviIcons glyph, std::string_view tooltip, std::function<void()> action, const char* name) {
    auto* b = new ds::ZelviIconButton(
        {.icon = glyph, .on_pressed = busy ? std::function<void()>() : std::move(action), .tooltip = qtext(tooltip)},
        scale_, row);
    b->setObjectName(QString::fromLatin1(name));
    b->setEnabled(!busy);
    line->addWidget(b);
  };
  // The actions below hold a copy of meta, so they do not depend on the list that rebuild()
  // walked.
  if (previewable)
    button(
        ds::ZelviIcons::eye, table.attachments_row_preview(), [this, meta] { open_preview(meta); },
        "attachment_preview");
  button(
      ds::ZelviIcons::export_icon, table.attachments_row_download(), [this, meta] { controller_->download(meta); },
      "attachment_download");
  button(
      ds::ZelviIcons::trash, table.attachments_row_delete(), [this, meta] { controller_->remove(meta); },
      "attachment_delete");
  return row;
}

}  // namespace vault_ui::vault::attachments
