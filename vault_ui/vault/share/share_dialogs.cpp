#include "vault_ui/vault/share/share_dialogs.hpp"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app_core/services/vault_providers.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/vault/stage_chip.hpp"

namespace vault_ui::vault::share {

namespace ds = design_system;

namespace {

// The frame sizes its card to the content on a layout request of its body.
void refit(settings::DialogFrame& frame) {
  QCoreApplication::postEvent(frame.content().parentWidget(), new QEvent(QEvent::LayoutRequest));
}

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* section_label(std::string_view text, QWidget* parent, const ds::Scale& scale) {
  return ds::plain_label(q(text), ds::ZelviText::section(ds::zelvi(parent)), scale, parent);
}

QLabel* error_label(QWidget* parent, const ds::Scale& scale) {
  auto* label = ds::plain_label({}, ds::ZelviText::row_subtitle(ds::zelvi(parent)).with_color(ds::zelvi(parent).danger),
                                scale, parent);
  label->setObjectName(QStringLiteral("share_error"));
  label->hide();
  return label;
}

void show_error(QLabel* label, const std::optional<std::string>& error) {
  label->setVisible(error.has_value());
  label->setText(error ? q(*error) : QString());
}

ds::ZelviButton* button(std::string_view label, ds::ZelviButtonVariant variant, std::function<void()> pressed,
                        const ds::Scale& scale, QWidget* parent, bool expand = true) {
  ds::ZelviButtonOptions options;
  options.label = q(label);
  options.variant = variant;
  options.on_pressed = std::move(pressed);
  options.expand = expand;
  return new ds::ZelviButton(std::move(options), scale, parent);
}

void set_busy(ds::ZelviButton* target, bool loading, bool disabled) {
  auto options = target->options();
  options.loading = loading;
  options.disabled = disabled;
  target->set_options(std::move(options));
}

ds::ZelviInput* mono_field(const QString& text, int lines, const ds::Scale& scale, QWidget* parent) {
  ds::ZelviInputOptions options;
  options.initial_text = text;
  options.monospace = true;
  options.read_only = true;
  options.max_lines = lines;
  if (lines > 1) options.min_lines = 1;
  return new ds::ZelviInput(std::move(options), scale, parent);
}

const base::Clock& clock_of(app_core::state::Scope& scope) {
  if (auto vault = scope.read(app_core::services::vault_service_provider)) return (*vault)->clock();
  return base::system_clock();
}

utils::ActionView dialog_view(QWidget* dialog, const utils::ActionView& page) {
  return {dialog, page.table, page.toasts, page.scope};
}

settings::DialogFrame* open_frame(const ShareDialogContext& context, const char* name) {
  auto* frame = new settings::DialogFrame(*context.host, share_dialog_max_width, context.scale, context.page.scope);
  frame->setObjectName(QString::fromLatin1(name));
  return frame;
}

}  // namespace

ShareTtlChip::ShareTtlChip(const QString& label, const ds::Scale& scale, QWidget* parent)
    : QAbstractButton(parent), scale_(scale) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setFont(scale_.font(font(), 12.5));
}

void ShareTtlChip::set_chosen(bool chosen) {
  chosen_ = chosen;
  update();
}

QSize ShareTtlChip::sizeHint() const {
  return {fontMetrics().horizontalAdvance(text()) + scale_.px(28), scale_.px(30)};
}

void ShareTtlChip::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.45);
  const double border = scale_.exact(chosen_ ? 1.2 : 1.0);
  const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
  QPainterPath path;
  path.addRoundedRect(box, box.height() / 2, box.height() / 2);
  if (chosen_) painter.fillPath(path, ds::to_qcolor(colors.brand_soft));
  painter.setPen(QPen(ds::to_qcolor(chosen_ ? colors.brand : colors.border_strong), border));
  painter.drawPath(path);
  painter.setPen(ds::to_qcolor(chosen_ ? colors.brand : colors.text_primary));
  painter.drawText(rect(), Qt::AlignCenter, text());
}

ShareItemDialog::ShareItemDialog(settings::DialogFrame& frame, const ShareDialogContext& context, std::string item_id,
                                 std::string title)
    : QWidget(frame.content().parentWidget()), frame_(frame), context_(context) {
  controller_ = std::make_unique<ShareCreateController>(dialog_view(this, context.page), clock_of(*context.page.scope),
                                                        std::move(item_id), std::move(title), [this] { refresh(); });
  build();
  if (context_.host != nullptr) context_.host->installEventFilter(this);
  refresh();
}

ShareItemDialog* ShareItemDialog::show(const ShareDialogContext& context, std::string item_id, std::string title) {
  if (context.host == nullptr) return nullptr;
  auto* frame = open_frame(context, "share_item_dialog");
  auto* dialog = new ShareItemDialog(*frame, context, std::move(item_id), std::move(title));
  frame->content().addWidget(dialog);
  frame->show();
  return dialog;
}

void ShareItemDialog::build() {
  const auto& table = *context_.page.table;
  const auto& scale = context_.scale;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(12));
  column->addWidget(ds::plain_label(q(table.share_title()), ds::ZelviText::card_title(ds::zelvi(this)), scale, this));
  column->addWidget(new ds::HintCard({.icon = ds::ZelviIcons::alert,
                                      .tone = ds::HintTone::warning,
                                      .title = q(controller_->title()),
                                      .body = q(table.share_warning())},
                                     scale, this));
  column->addWidget(section_label(table.share_valid_for(), this, scale));
  auto* chips = new WrapRow(8, scale, this);
  for (const auto ttl : share_ttls) {
    auto* chip = new ShareTtlChip(q(ttl_label(table, ttl)), scale, chips);
    connect(chip, &QAbstractButton::clicked, this, [this, ttl] { controller_->choose_ttl(ttl); });
    chips_.push_back(chip);
    chips->add(chip);
  }
  column->addWidget(chips);
  create_ = button(
      table.share_create(), ds::ZelviButtonVariant::primary, [this] { controller_->generate(); }, scale, this);
  column->addWidget(create_);
  error_ = error_label(this, scale);
  column->addWidget(error_);
  created_ = build_created_part();
  column->addWidget(created_);
  QPointer<settings::DialogFrame> guard(&frame_);
  close_ = button(
      table.share_cancel(), ds::ZelviButtonVariant::ghost,
      [guard] {
        if (guard) guard->finish();
      },
      scale, &frame_, false);
  frame_.actions().addWidget(close_);
}

QWidget* ShareItemDialog::build_created_part() {
  const auto& table = *context_.page.table;
  const auto& scale = context_.scale;
  auto* part = new QWidget(this);
  auto* column = new QVBoxLayout(part);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(10));
  column->addWidget(section_label(table.share_envelope_label(), part, scale));
  envelope_field_ = mono_field({}, 6, scale, part);
  envelope_field_->setObjectName(QStringLiteral("share_envelope"));
  column->addWidget(envelope_field_);
  share_buttons_ = new QBoxLayout(QBoxLayout::LeftToRight);
  share_buttons_->setSpacing(scale.px(8));
  share_buttons_->addWidget(button(
                                table.share_copy_envelope(), ds::ZelviButtonVariant::secondary,
                                [this] { controller_->copy_envelope(); }, scale, part),
                            1);
  share_buttons_->addWidget(button(
                                table.share_save_file(), ds::ZelviButtonVariant::secondary,
                                [this] { controller_->save_envelope_file(); }, scale, part),
                            1);
  column->addLayout(share_buttons_);
  column->addWidget(section_label(table.share_key_label(), part, scale));
  key_field_ = mono_field({}, 1, scale, part);
  key_field_->setObjectName(QStringLiteral("share_key"));
  column->addWidget(key_field_);
  column->addWidget(button(
      table.share_copy_key(), ds::ZelviButtonVariant::secondary, [this] { controller_->copy_key(); }, scale, part));
  part->hide();
  return part;
}

bool ShareItemDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == context_.host && event->type() == QEvent::Resize) refresh();
  return QWidget::eventFilter(watched, event);
}

void ShareItemDialog::refresh() {
  const auto& table = *context_.page.table;
  const bool busy = controller_->busy();
  const bool created = controller_->created();
  for (std::size_t i = 0; i < chips_.size(); ++i) {
    chips_[i]->set_chosen(share_ttls[i] == controller_->ttl());
    chips_[i]->setEnabled(!busy);
  }
  create_->setVisible(!created);
  set_busy(create_, busy, false);
  show_error(error_, controller_->error());
  if (created && !created_->isVisible()) {
    envelope_field_->set_text(q(*controller_->envelope()));
    key_field_->set_text(q(controller_->key()->view()));
  }
  created_->setVisible(created);
  const bool wide =
      context_.host != nullptr && context_.host->width() >= context_.scale.px(share_buttons_side_by_side_width);
  share_buttons_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  auto options = close_->options();
  options.label = q(created ? table.share_close() : table.share_cancel());
  close_->set_options(std::move(options));
  refit(frame_);
}

ShareOpenDialog::ShareOpenDialog(settings::DialogFrame& frame, const ShareDialogContext& context)
    : QWidget(frame.content().parentWidget()), frame_(frame), context_(context) {
  controller_ = std::make_unique<ShareOpenController>(dialog_view(this, context.page), [this] { refresh(); });
  build();
  refresh();
}

ShareOpenDialog* ShareOpenDialog::show(const ShareDialogContext& context) {
  if (context.host == nullptr) return nullptr;
  auto* frame = open_frame(context, "share_open_dialog");
  auto* dialog = new ShareOpenDialog(*frame, context);
  frame->content().addWidget(dialog);
  frame->show();
  return dialog;
}

void ShareOpenDialog::build() {
  const auto& table = *context_.page.table;
  const auto& scale = context_.scale;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(12));
  column->addWidget(
      ds::plain_label(q(table.share_open_title()), ds::ZelviText::card_title(ds::zelvi(this)), scale, this));
  column->addWidget(new ds::HintCard({.icon = ds::ZelviIcons::alert,
                                      .tone = ds::HintTone::info,
                                      .title = q(table.share_open_heading()),
                                      .body = q(table.share_open_info())},
                                     scale, this));
  collecting_ = new QWidget(this);
  auto* steps = new QVBoxLayout(collecting_);
  steps->setContentsMargins(0, 0, 0, 0);
  steps->setSpacing(scale.px(10));
  steps->addWidget(section_label(table.share_open_step_file(), collecting_, scale));
  file_button_ = button(
      table.share_open_choose(), ds::ZelviButtonVariant::secondary, [this] { controller_->pick_file(); }, scale,
      collecting_);
  steps->addWidget(file_button_);
  steps->addWidget(section_label(table.share_open_step_key(), collecting_, scale));
  ds::ZelviInputOptions key_options;
  key_options.placeholder = QStringLiteral("OBS1-XXXXX-XXXXX-XXXXX-...");
  key_options.monospace = true;
  key_options.on_changed = [](const QString&) {};
  key_options.on_submitted = [this](const QString&) { decrypt(); };
  key_ = new ds::ZelviInput(std::move(key_options), scale, collecting_);
  steps->addWidget(key_);
  error_ = error_label(collecting_, scale);
  steps->addWidget(error_);
  decrypt_ = button(
      table.share_open_decrypt(), ds::ZelviButtonVariant::primary, [this] { decrypt(); }, scale, collecting_);
  steps->addWidget(decrypt_);
  column->addWidget(collecting_);
  preview_ = new QWidget(this);
  preview_slot_ = new QVBoxLayout(preview_);
  preview_slot_->setContentsMargins(0, 0, 0, 0);
  preview_slot_->setSpacing(scale.px(10));
  preview_->hide();
  column->addWidget(preview_);
  QPointer<settings::DialogFrame> guard(&frame_);
  frame_.actions().addWidget(button(
      table.share_open_close(), ds::ZelviButtonVariant::ghost,
      [guard] {
        if (guard) guard->finish();
      },
      scale, &frame_, false));
}

void ShareOpenDialog::decrypt() { controller_->decrypt(key_->text().toStdString()); }

void ShareOpenDialog::import_to_vault() {
  QPointer<settings::DialogFrame> guard(&frame_);
  controller_->import_to_vault(key_->text().toStdString()).then(this, [guard](auto imported) {
    if (imported && *imported && guard) guard->finish();
  });
}

std::vector<QString> ShareOpenDialog::preview_labels() const { return preview_labels_; }

void ShareOpenDialog::refresh() {
  const bool busy = controller_->busy();
  const bool previewing = controller_->preview().has_value();
  collecting_->setVisible(!previewing);
  auto file = file_button_->options();
  file.label = q(controller_->file_button_text());
  file.disabled = busy;
  file_button_->set_options(std::move(file));
  set_busy(decrypt_, busy, false);
  show_error(error_, previewing ? std::nullopt : controller_->error());
  if (previewing) rebuild_preview();
  preview_->setVisible(previewing);
  refit(frame_);
}

void ShareOpenDialog::rebuild_preview() {
  const auto& table = *context_.page.table;
  const auto& scale = context_.scale;
  const auto& colors = ds::zelvi(this);
  ds::clear_layout(*preview_slot_);
  preview_labels_.clear();
  reveal_ = nullptr;
  const auto& preview = *controller_->preview();
  preview_slot_->addWidget(ds::plain_label(q(preview.title.value_or(std::string(table.share_open_untitled()))),
                                           ds::ZelviText::card_title(colors), scale, preview_));
  const auto add_row = [&](std::string_view label, const std::string& value, QWidget* trailing) {
    preview_labels_.push_back(q(label));
    auto* row = new QWidget(preview_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(scale.px(2));
    texts->addWidget(ds::plain_label(q(label), ds::ZelviFieldMetrics::label_style(colors), scale, row));
    auto* shown = ds::plain_label(q(value), ds::ZelviFieldMetrics::value_style(colors), scale, row);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(shown);
    line->addLayout(texts, 1);
    if (trailing != nullptr) line->addWidget(trailing, 0, Qt::AlignVCenter);
    preview_slot_->addWidget(row);
  };
  if (preview.login) {
    if (preview.login->website) add_row(table.share_open_website(), *preview.login->website, nullptr);
    if (preview.login->username) add_row(table.share_open_username(), *preview.login->username, nullptr);
    if (const auto password = controller_->shown_password()) {
      const bool revealed = controller_->password_revealed();
      reveal_ = new ds::ZelviIconButton({.icon = revealed ? ds::ZelviIcons::eye_off : ds::ZelviIcons::eye,
                                         .on_pressed = [this] { controller_->toggle_password_revealed(); },
                                         .tooltip = q(revealed ? table.share_open_hide() : table.share_open_show()),
                                         .size = 18},
                                        scale, preview_);
      add_row(table.share_open_password(), *password, reveal_);
    }
  }
  preview_error_ = error_label(preview_, scale);
  show_error(preview_error_, controller_->error());
  preview_slot_->addWidget(preview_error_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(scale.px(8));
  copy_password_ = button(
      table.share_open_copy_password(), ds::ZelviButtonVariant::secondary, [this] { controller_->copy_password(); },
      scale, preview_);
  set_busy(copy_password_, false, !controller_->can_copy_password());
  import_ = button(
      table.share_open_import(), ds::ZelviButtonVariant::primary, [this] { import_to_vault(); }, scale, preview_);
  set_busy(import_, controller_->busy(), false);
  buttons->addWidget(copy_password_, 1);
  buttons->addWidget(import_, 1);
  preview_slot_->addLayout(buttons);
}

}  // namespace vault_ui::vault::share
