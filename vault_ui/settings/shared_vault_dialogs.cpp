#include "vault_ui/settings/shared_vault_dialogs.hpp"

#include <QClipboard>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "app_core/services/auto_lock_service.hpp"
#include "design_system/icons/icon_view.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/settings/shared_vault_list_page.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/utils/save_file.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
namespace ds = design_system;

namespace {

QString vault_dialog_qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* vault_dialog_label(std::string_view text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent,
                           const char* name = "") {
  auto* label = ds::plain_label(vault_dialog_qs(text), style, scale, parent, true);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

ds::ZelviButton* vault_dialog_button(std::string_view label, std::function<void()> pressed,
                                     ds::ZelviButtonVariant variant, const ds::Scale& scale, QWidget* parent,
                                     const char* name, std::optional<ds::ZelviIcons> icon = std::nullopt) {
  auto options = auth::button_options(vault_dialog_qs(label), std::move(pressed), variant, ds::ZelviButtonSize::sm);
  options.icon = icon;
  auto* made = new ds::ZelviButton(std::move(options), scale, parent);
  made->setObjectName(QString::fromLatin1(name));
  return made;
}

QVBoxLayout* dialog_column(QWidget* holder, int spacing) {
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

// A checkbox and its text; a tap anywhere on the row flips it.
class DialogBoxRow final : public QWidget {
 public:
  DialogBoxRow(std::string_view text, std::function<void(bool)> changed, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), changed_(std::move(changed)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(scale.px(8));
    box_ = new ds::ZelviCheckbox(
        false, [this](bool value) { changed_(value); }, std::nullopt, ds::ZelviCheckboxSize::md, scale, this);
    row->addWidget(box_, 0, Qt::AlignTop);
    row->addWidget(vault_dialog_label(text, ds::ZelviText::row_title(ds::zelvi(parent)), scale, this), 1);
  }
  ds::ZelviCheckbox* box() const noexcept { return box_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) changed_(!box_->value());
  }

 private:
  std::function<void(bool)> changed_;
  ds::ZelviCheckbox* box_ = nullptr;
};

core::Task<std::optional<std::string>> dialog_folder_pick(QWidget* parent) {
  auto promise = std::make_shared<app_core::async::Promise<std::optional<std::string>, core::ServiceError>>();
  QPointer<QWidget> owner(parent);
  QTimer::singleShot(0, [promise, owner] {
    const QString chosen = QFileDialog::getExistingDirectory(owner, QString(), utils::file_dialog_start());
    promise->complete(chosen.isEmpty() ? std::nullopt : std::optional<std::string>(chosen.toStdString()));
  });
  return promise->future();
}

core::Task<void> dialog_plain_copy(const QString& text) {
  // A fingerprint is public: a dialog_label copy, never concealed or cleared.
  QGuiApplication::clipboard()->setText(text);
  return core::done_task();
}

template <class T>
std::shared_ptr<app_core::async::Promise<T, core::ServiceError>> dialog_promise() {
  return std::make_shared<app_core::async::Promise<T, core::ServiceError>>();
}

utils::FriendlyErrorOptions dialog_error_options(const app_core::l10n::AppLocalizations& texts,
                                                 std::string_view action) {
  return {.context = action, .table = &texts};
}

}  // namespace

// ------------------------------------------------------------ pieces

FingerprintBox::FingerprintBox(const std::string& fingerprint, const DialogContext& context,
                               std::function<core::Task<void>(const QString&)> copy, QWidget* parent)
    : QWidget(parent), context_(context), copy_(copy ? std::move(copy) : dialog_plain_copy), fingerprint_(fingerprint) {
  setObjectName(QStringLiteral("fingerprint_box"));
  const auto& scale = context.scale;
  const auto& colors = ds::zelvi(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(scale.px(12), scale.px(10), scale.px(8), scale.px(10));
  row->setSpacing(scale.px(8));
  auto mono = ds::ZelviText::row_title(colors);
  mono.monospace = true;
  text_ = ds::plain_label(vault_dialog_qs(fingerprint), mono, scale, this, true);
  text_->setObjectName(QStringLiteral("fingerprint_text"));
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  row->addWidget(text_, 1);
  QPointer<FingerprintBox> self(this);
  auto* copy_button = vault_dialog_button(
      "",
      [self] {
        if (self) self->copy();
      },
      ds::ZelviButtonVariant::ghost, scale, this, "fingerprint_copy", ds::ZelviIcons::copy);
  copy_button->setToolTip(vault_dialog_qs(context.texts->shared_vault_copy_fingerprint()));
  row->addWidget(copy_button, 0, Qt::AlignVCenter);
}

void FingerprintBox::set_fingerprint(const std::string& fingerprint) {
  fingerprint_ = fingerprint;
  text_->setText(vault_dialog_qs(fingerprint));
}

void FingerprintBox::copy() {
  QPointer<FingerprintBox> self(this);
  copy_(vault_dialog_qs(fingerprint_)).then(nullptr, [self](core::Task<void>::Result done) {
    if (!self || !done || !self->isVisible() || !self->context_.toasts) return;
    self->context_.toasts->show(std::string(self->context_.texts->shared_vault_fingerprint_copied()));
  });
}

void FingerprintBox::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = context_.scale.exact(8);
  painter.setPen(QPen(ds::to_qcolor(colors.border), 1));
  painter.setBrush(ds::to_qcolor(colors.fill));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

namespace {

std::string tofu_banner_body(const app_core::l10n::AppLocalizations& texts, const std::string& user_id) {
  return texts.shared_vault_tofu_body(user_id);
}

}  // namespace

TofuWarningBanner::TofuWarningBanner(const std::string& user_id, std::function<void()> accept,
                                     const DialogContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName(QStringLiteral("tofu_banner"));
  const auto& scale = context.scale;
  const auto& colors = ds::zelvi(parent);
  const auto& texts = *context.texts;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(scale.px(12), scale.px(12), scale.px(12), scale.px(12));
  column->setSpacing(scale.px(8));
  auto* head = new QHBoxLayout;
  head->setSpacing(scale.px(8));
  head->addWidget(new ds::IconView(ds::ZelviIcons::shield_alert, 18, colors.danger, scale, this), 0, Qt::AlignTop);
  head->addWidget(
      vault_dialog_label(texts.shared_vault_tofu_title(),
                         ds::ZelviText::row_title(colors).with_weight(600).with_color(colors.danger), scale, this),
      1);
  column->addLayout(head);
  body_ = vault_dialog_label(tofu_banner_body(texts, user_id), ds::ZelviText::row_subtitle(colors), scale, this,
                             "tofu_body");
  column->addWidget(body_);
  accept_ = vault_dialog_button(texts.shared_vault_tofu_accept(), std::move(accept), ds::ZelviButtonVariant::secondary,
                                scale, this, "tofu_accept");
  column->addWidget(accept_, 0, Qt::AlignRight);
}

void TofuWarningBanner::set_user_id(const std::string& user_id) {
  body_->setText(vault_dialog_qs(tofu_banner_body(*context_.texts, user_id)));
}

void TofuWarningBanner::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = context_.scale.exact(10);
  painter.setPen(QPen(ds::to_qcolor(ds::with_opacity(colors.danger, 0.45)), 1));
  painter.setBrush(ds::to_qcolor(ds::with_opacity(colors.danger, 0.08)));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

RoleChip::RoleChip(const QString& label, std::string value, std::function<void(const std::string&)> on_tap,
                   const ds::Scale& scale, QWidget* parent)
    : QAbstractButton(parent), value_(std::move(value)), scale_(scale) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setObjectName(QStringLiteral("chip_") + vault_dialog_qs(value_));
  QObject::connect(this, &QAbstractButton::clicked, this, [this, on_tap = std::move(on_tap)] {
    if (on_tap) on_tap(value_);
  });
}

void RoleChip::set_current(const std::string& current) {
  selected_ = current == value_;
  setAccessibleDescription(selected_ ? QStringLiteral("selected") : QString());
  update();
}

QSize RoleChip::sizeHint() const {
  const auto font = ds::ZelviText::row_title(ds::zelvi(this)).font(scale_);
  const int width = QFontMetrics(font).horizontalAdvance(text());
  return {width + scale_.px(28), scale_.px(30)};
}

void RoleChip::paintEvent(QPaintEvent*) {
  const auto& colors = ds::zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = box.height() / 2;
  painter.setPen(QPen(ds::to_qcolor(selected_ ? colors.brand : colors.border), 1));
  painter.setBrush(ds::to_qcolor(selected_ ? ds::with_opacity(colors.brand, 0.12) : colors.surface));
  painter.drawRoundedRect(box, radius, radius);
  auto style = ds::ZelviText::row_title(colors).with_weight(selected_ ? 600 : 500);
  painter.setFont(style.font(scale_));
  painter.setPen(ds::to_qcolor(selected_ ? colors.brand : colors.text_primary));
  painter.drawText(rect(), Qt::AlignCenter, text());
}

// ------------------------------------------------------------ shared frame

SharedVaultDialog::SharedVaultDialog(DialogFrame& frame, const DialogContext& context, SharedDialogExtras extras)
    : QWidget(&frame.panel()), frame_(frame), context_(context), extras_(std::move(extras)) {
  hide();
  frame.set_may_close([this] { return !busy(); });
  // A dismissal while a call runs still closes (the call then ends unseen).
  frame.on_closed([this] {
    if (closed_) return;
    closed_ = true;
    answer_none();
  });
}

SharedVaultDialog::~SharedVaultDialog() = default;

core::SharedVaultService* SharedVaultDialog::service() const {
  if (!context_.scope) return nullptr;
  auto bound = context_.scope->read(core::shared_vault_service_provider);
  return bound ? bound->get() : nullptr;
}

core::SharedVaultBridgeCalls* SharedVaultDialog::calls() const {
  if (!context_.scope) return nullptr;
  auto bound = context_.scope->read(core::shared_vault_bridge_calls_provider);
  return bound ? bound->get() : nullptr;
}

QString SharedVaultDialog::error_text() const { return error_ && error_->isVisible() ? error_->text() : QString(); }

void SharedVaultDialog::cancel() {
  if (busy() || closed_) return;
  closed_ = true;
  answer_none();
  frame_.finish();
}

void SharedVaultDialog::close_with(std::function<void()> hand_over) {
  if (closed_) return;
  closed_ = true;
  if (hand_over) hand_over();
  frame_.finish();
}

void SharedVaultDialog::show_error(const std::optional<std::string>& error) {
  if (!error_) {
    const auto& colors = ds::zelvi(context_.host);
    error_ = vault_dialog_label("", ds::ZelviText::row_subtitle(colors).with_color(colors.danger), context_.scale,
                                &frame_.panel(), "dialog_error");
    frame_.footer().addWidget(error_);
  }
  error_->setText(vault_dialog_qs(error.value_or("")));
  error_->setVisible(error.has_value());
}

void SharedVaultDialog::set_buttons(std::string_view primary, std::function<void()> pressed, bool danger) {
  auto& actions = frame_.actions();
  cancel_ = vault_dialog_button(
      texts().shared_vault_cancel(), [this] { cancel(); }, ds::ZelviButtonVariant::ghost, context_.scale,
      &frame_.panel(), "dialog_cancel");
  actions.addWidget(cancel_);
  primary_ = vault_dialog_button(primary, std::move(pressed), ds::ZelviButtonVariant::primary, context_.scale,
                                 &frame_.panel(), "dialog_primary");
  if (danger) {
    auto options = primary_->options();
    options.destructive = true;
    primary_->set_options(std::move(options));
  }
  actions.addWidget(primary_);
}

void SharedVaultDialog::update_buttons(std::string_view primary_label, bool enabled) {
  if (primary_) {
    auto options = primary_->options();
    options.label = vault_dialog_qs(primary_label);
    options.loading = busy();
    options.disabled = busy() || !enabled;
    primary_->set_options(std::move(options));
  }
  if (cancel_) {
    auto options = cancel_->options();
    options.disabled = busy();
    cancel_->set_options(std::move(options));
  }
}

QLabel* SharedVaultDialog::add_text(QVBoxLayout& into, std::string_view text, const char* name, bool title) {
  const auto& colors = ds::zelvi(context_.host);
  auto* label =
      vault_dialog_label(text, title ? ds::ZelviText::card_title(colors) : ds::ZelviText::row_subtitle(colors),
                         context_.scale, &frame_.panel(), name);
  into.addWidget(label);
  return label;
}

ds::ZelviInput* SharedVaultDialog::add_input(QVBoxLayout& into, std::string_view label, const char* name,
                                             const std::optional<std::string_view>& hint, bool obscure,
                                             const std::optional<std::string_view>& help) {
  const auto& colors = ds::zelvi(context_.host);
  auto* field = new QVBoxLayout;
  field->setSpacing(context_.scale.px(4));
  if (!label.empty())
    field->addWidget(
        vault_dialog_label(label, ds::ZelviFieldMetrics::label_style(colors), context_.scale, &frame_.panel()));
  ds::ZelviInputOptions options;
  if (hint) options.placeholder = vault_dialog_qs(*hint);
  options.obscure = obscure;
  // The dialog opens with the cursor in its first field.
  options.autofocus = !std::exchange(first_input_placed_, true);
  auto* input = new ds::ZelviInput(std::move(options), context_.scale, &frame_.panel());
  input->setObjectName(QString::fromLatin1(name));
  field->addWidget(input);
  if (help)
    field->addWidget(vault_dialog_label(*help, ds::ZelviText::caption(colors), context_.scale, &frame_.panel()));
  into.addLayout(field);
  return input;
}

ds::ZelviCheckbox* SharedVaultDialog::add_box(QVBoxLayout& into, std::string_view text, const char* name,
                                              std::function<void(bool)> changed) {
  auto* row = new DialogBoxRow(text, std::move(changed), context_.scale, &frame_.panel());
  row->setObjectName(QString::fromLatin1(name));
  into.addWidget(row);
  return row->box();
}

void SharedVaultDialog::set_read_only(ds::ZelviInput* input, bool read_only) {
  if (!input) return;
  if (auto* line = qobject_cast<QLineEdit*>(input->editor())) line->setReadOnly(read_only);
}

base::SecretString SharedVaultDialog::typed_secret(const ds::ZelviInput* input) {
  return base::SecretString(input ? input->text().toStdString() : std::string());
}

std::string SharedVaultDialog::failure_line(const core::ServiceError& error, std::string_view action) const {
  return utils::friendly_error(utils::failure_of(error), dialog_error_options(texts(), action));
}

// ------------------------------------------------------------ remove

RemoveMemberDialog::RemoveMemberDialog(DialogFrame& frame, const DialogContext& context, std::string shared_vault_id,
                                       core::SharedMember member, std::function<void(bool)> done)
    : SharedVaultDialog(frame, context, {}),
      shared_vault_id_(std::move(shared_vault_id)),
      member_(std::move(member)),
      done_(std::move(done)),
      form_(*context.texts) {
  setObjectName(QStringLiteral("remove_member_dialog"));
  // A dismissal may come at any time; a removal already running then ends unseen.
  frame.set_may_close([] { return true; });
  const auto& t = texts();
  const auto& colors = ds::zelvi(context.host);
  auto& column = content();
  const auto title = t.shared_vault_remove_title(member_.user_id);
  column.addWidget(vault_dialog_label(title, ds::ZelviText::card_title(colors).with_color(colors.danger), context.scale,
                                      &frame.panel(), "dialog_title"));
  add_text(column, t.shared_vault_remove_explanation(), "remove_explanation");
  column.addWidget(new ds::HintCard({.icon = ds::ZelviIcons::alert,
                                     .tone = ds::HintTone::warning,
                                     .title = std::nullopt,
                                     .body = vault_dialog_qs(t.shared_vault_remove_warning()),
                                     .compact = true},
                                    context.scale, &frame.panel()));
  password_ = add_input(column, "", "remove_password", t.shared_vault_master_password(), true);
  show_error(std::nullopt);
  set_buttons(
      t.shared_vault_remove(), [this] { submit(); }, true);
  refresh();
}

void RemoveMemberDialog::submit() {
  auto* calls_to = calls();
  const auto password = typed_secret(password_);
  if (closed_ || !form_.remove(password)) {
    refresh();
    return;
  }
  refresh();
  if (!calls_to) {
    form_.removed({false, failure_line(core::ServiceError{"shared vault calls unavailable"},
                                       texts().shared_vault_revoking_member())});
    refresh();
    return;
  }
  QPointer<RemoveMemberDialog> self(this);
  calls_to->remove_shared_member(password, shared_vault_id_, member_.user_id)
      .then(nullptr, [self](core::Task<void>::Result result) {
        if (!self || self->closed_) return;
        const FormReply reply{
            result.has_value(),
            result ? std::string() : self->failure_line(result.error(), self->texts().shared_vault_revoking_member())};
        if (self->form_.removed(reply)) {
          auto done = std::move(self->done_);
          self->close_with([done] {
            if (done) done(true);
          });
          return;
        }
        self->refresh();
      });
}

void RemoveMemberDialog::refresh() {
  set_read_only(password_, busy());
  show_error(form_.error());
  update_buttons(texts().shared_vault_remove(), true);
}

void RemoveMemberDialog::answer_none() {
  form_.close();
  if (auto done = std::move(done_)) done(false);
}

// ------------------------------------------------------------ add member

AddSharedMemberDialog::AddSharedMemberDialog(DialogFrame& frame, const DialogContext& context,
                                             std::string shared_vault_id, SharedDialogExtras extras,
                                             std::function<void(bool)> done)
    : SharedVaultDialog(frame, context, std::move(extras)),
      shared_vault_id_(std::move(shared_vault_id)),
      done_(std::move(done)),
      form_(*context.texts) {
  setObjectName(QStringLiteral("add_member_dialog"));
  const auto& t = texts();
  title_ = add_text(content(), t.shared_vault_add_title_first(), "dialog_title", true);
  fetch_step_ = new QWidget(&frame.panel());
  auto* column = dialog_column(fetch_step_, context.scale.px(12));
  content().addWidget(fetch_step_);
  add_text(*column, t.shared_vault_add_explanation(), "add_explanation");
  email_ = add_input(*column, t.shared_vault_add_their_email(), "add_email", t.shared_vault_email_placeholder(), false);
  show_error(std::nullopt);
  set_buttons(t.shared_vault_next(), [this] {
    if (form_.identity())
      add();
    else
      next();
  });
  refresh();
}

void AddSharedMemberDialog::set_ticked(bool ticked) {
  ticked_ = ticked;
  if (box_) box_->set_value(ticked);
}

void AddSharedMemberDialog::choose_role(const std::string& role) {
  form_.role = role;
  for (auto* chip : chips_) chip->set_current(role);
}

void AddSharedMemberDialog::next() {
  auto* to = service();
  const auto email = form_.next(email_->text().toStdString());
  refresh();
  if (!email || !to) return;
  QPointer<AddSharedMemberDialog> self(this);
  to->fetch_remote_identity(shared_vault_id_, *email).then(nullptr, [self](core::Task<core::SharedIdentity>::Result r) {
    if (!self || self->closed_) return;
    const auto action = self->texts().shared_vault_fetching_identity();
    self->form_.identity_fetched(r ? std::optional(*r) : std::nullopt,
                                 {r.has_value(), r ? std::string() : self->failure_line(r.error(), action)});
    if (self->form_.identity()) self->build_confirm_step();
    self->refresh();
  });
}

void AddSharedMemberDialog::build_confirm_step() {
  if (confirm_step_) return;
  const auto& t = texts();
  const auto& colors = ds::zelvi(context_.host);
  const auto& scale = context_.scale;
  fetch_step_->hide();
  frame_.set_max_width(shared_dialog_wide_width);
  confirm_step_ = new QWidget(&frame_.panel());
  auto* column = dialog_column(confirm_step_, scale.px(12));
  content().insertWidget(content().indexOf(fetch_step_) + 1, confirm_step_);
  identity_line_ =
      vault_dialog_label("", ds::ZelviText::row_title(colors).with_weight(600), scale, confirm_step_, "add_identity");
  column->addWidget(identity_line_);
  QPointer<AddSharedMemberDialog> self(this);
  banner_ = new TofuWarningBanner(
      form_.identity()->user_id,
      [self] {
        if (self) self->accept_new_key();
      },
      context_, confirm_step_);
  column->addWidget(banner_);
  fingerprint_ = new FingerprintBox(form_.identity()->fingerprint, context_, extras_.copy_text, confirm_step_);
  column->addWidget(fingerprint_);
  auto* notice = new QWidget(confirm_step_);
  auto* notice_row = new QHBoxLayout(notice);
  notice_row->setContentsMargins(scale.px(10), scale.px(10), scale.px(10), scale.px(10));
  notice_row->setSpacing(scale.px(8));
  notice_row->addWidget(new ds::IconView(ds::ZelviIcons::shield_alert, 18, colors.warning, scale, notice), 0,
                        Qt::AlignTop);
  notice_row->addWidget(
      vault_dialog_label(t.shared_vault_add_check_fingerprint(), ds::ZelviText::row_subtitle(colors), scale, notice),
      1);
  notice->setAutoFillBackground(true);
  QPalette palette = notice->palette();
  palette.setColor(QPalette::Window, ds::to_qcolor(ds::with_opacity(colors.warning, 0.10)));
  notice->setPalette(palette);
  column->addWidget(notice);
  password_ =
      add_input(*column, t.shared_vault_your_master_password(), "add_password", t.shared_vault_master_password(), true);
  column->addWidget(
      vault_dialog_label(t.shared_vault_add_role(), ds::ZelviFieldMetrics::label_style(colors), scale, confirm_step_));
  auto* chips = new QHBoxLayout;
  chips->setSpacing(scale.px(8));
  for (const auto& [label, value] :
       {std::pair{&app_core::l10n::AppLocalizations::shared_vault_role_admin, "admin"},
        std::pair{&app_core::l10n::AppLocalizations::shared_vault_role_member, "member"}}) {
    auto* chip = new RoleChip(
        vault_dialog_qs((t.*label)()), value,
        [self](const std::string& role) {
          if (self) self->choose_role(role);
        },
        scale, confirm_step_);
    chips_.push_back(chip);
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  column->addLayout(chips);
  box_ = add_box(*column, t.shared_vault_fingerprint_checked(), "add_confirm", [self](bool ticked) {
    if (self) self->set_ticked(ticked);
  });
  choose_role(form_.role);
  set_ticked(ticked_);
}

void AddSharedMemberDialog::add() {
  auto* to = service();
  const auto password = typed_secret(password_);
  if (closed_ || !form_.add(password, ticked_) || !to) {
    refresh();
    return;
  }
  refresh();
  const auto& identity = *form_.identity();
  QPointer<AddSharedMemberDialog> self(this);
  to->add_shared_member(identity.public_key_b, password, identity.user_id, form_.role, shared_vault_id_,
                        identity.public_key_a)
      .then(nullptr, [self](core::Task<core::SharedMember>::Result r) {
        if (!self || self->closed_) return;
        const auto action = self->texts().shared_vault_adding_member();
        if (self->form_.added({r.has_value(), r ? std::string() : self->failure_line(r.error(), action)})) {
          auto done = std::move(self->done_);
          self->close_with([done] {
            if (done) done(true);
          });
          return;
        }
        self->refresh();
      });
}

void AddSharedMemberDialog::accept_new_key() {
  auto* to = service();
  auto* direct = calls();
  if (!to || !direct || closed_) return;
  const auto user_id = form_.accept_new_key();
  refresh();
  if (!user_id) return;
  QPointer<AddSharedMemberDialog> self(this);
  const auto id = shared_vault_id_;
  const auto failed = [self](const core::ServiceError& error) {
    if (!self || self->closed_) return;
    self->form_.key_refetched(std::nullopt,
                              {false, self->failure_line(error, self->texts().shared_vault_refreshing_identity())});
    self->refresh();
  };
  direct->clear_identity_pin(*user_id).then(
      nullptr, [self, to, id, user = *user_id, failed](core::Task<void>::Result cleared) {
        if (!self || self->closed_) return;
        if (!cleared) return failed(cleared.error());
        to->fetch_remote_identity(id, user).then(nullptr, [self, failed](core::Task<core::SharedIdentity>::Result r) {
          if (!self || self->closed_) return;
          if (!r) return failed(r.error());
          self->form_.key_refetched(*r, {true, {}});
          self->refresh();
        });
      });
}

void AddSharedMemberDialog::refresh() {
  const auto& t = texts();
  const auto& identity = form_.identity();
  set_read_only(email_, busy());
  set_read_only(password_, busy());
  show_error(form_.error());
  if (!identity) {
    update_buttons(t.shared_vault_next(), true);
    return;
  }
  title_->setText(vault_dialog_qs(t.shared_vault_add_title_second()));
  identity_line_->setText(vault_dialog_qs(identity_title(t, *identity)));
  fingerprint_->set_fingerprint(identity->fingerprint);
  banner_->set_user_id(identity->user_id);
  banner_->setVisible(shows_key_changed(identity->pin_status));
  auto options = banner_->accept_button()->options();
  options.disabled = busy();
  banner_->accept_button()->set_options(std::move(options));
  update_buttons(t.shared_vault_add(), form_.add_enabled() || busy());
}

void AddSharedMemberDialog::answer_none() {
  form_.close();
  if (auto done = std::move(done_)) done(false);
}

// ------------------------------------------------------------ identity

IdentityDialog::IdentityDialog(DialogFrame& frame, const DialogContext& context, Kind kind, SharedDialogExtras extras,
                               std::function<void(bool)> done)
    : SharedVaultDialog(frame, context, std::move(extras)), kind_(kind), done_(std::move(done)) {
  setObjectName(kind == Kind::Enable ? QStringLiteral("enable_sharing_dialog") : QStringLiteral("rotate_dialog"));
  const auto& t = texts();
  const auto& colors = ds::zelvi(context.host);
  form_view_ = new QWidget(&frame.panel());
  auto* column = dialog_column(form_view_, context.scale.px(12));
  content().addWidget(form_view_);
  if (kind == Kind::Enable) {
    add_text(*column, t.shared_vault_enable_title(), "dialog_title", true);
    add_text(*column, t.shared_vault_enable_explanation(), "enable_explanation");
    email_ =
        add_input(*column, t.shared_vault_enable_email(), "enable_email", t.shared_vault_email_placeholder(), false);
    password_ =
        add_input(*column, t.shared_vault_master_password(), "enable_password", t.shared_vault_master_password(), true);
    name_ = add_input(*column, t.shared_vault_enable_display_name(), "enable_name",
                      t.shared_vault_enable_display_name_hint(), false);
    show_error(std::nullopt);
    set_buttons(t.shared_vault_turn_on(), [this] {
      if (identity_)
        finish_done();
      else
        submit();
    });
  } else {
    column->addWidget(vault_dialog_label(t.shared_vault_rotate_title(),
                                         ds::ZelviText::card_title(colors).with_color(colors.danger), context.scale,
                                         form_view_, "dialog_title"));
    const auto warning = t.shared_vault_rotate_warning();
    column->addWidget(new ds::HintCard({.icon = ds::ZelviIcons::alert,
                                        .tone = ds::HintTone::danger,
                                        .title = std::nullopt,
                                        .body = vault_dialog_qs(warning)},
                                       context.scale, form_view_));
    password_ =
        add_input(*column, t.shared_vault_rotate_password(), "rotate_password", t.shared_vault_master_password(), true);
    QPointer<IdentityDialog> self(this);
    box_ = add_box(*column, t.shared_vault_rotate_understood(), "rotate_understood", [self](bool understood) {
      if (self) self->set_understood(understood);
    });
    show_error(std::nullopt);
    set_buttons(
        t.shared_vault_rotate_keys(),
        [this] {
          if (identity_)
            finish_done();
          else
            submit();
        },
        true);
  }
  refresh();
}

void IdentityDialog::set_understood(bool understood) {
  understood_ = understood;
  if (box_) box_->set_value(understood);
}

void IdentityDialog::submit() {
  auto* to = service();
  if (busy_ || closed_ || identity_ || !to) return;
  const auto& t = texts();
  const auto password = typed_secret(password_);
  error_ = kind_ == Kind::Enable ? check_enable(t, email_->text().toStdString(), password.view())
                                 : check_rotate(t, understood_, password.view());
  if (error_) {
    refresh();
    return;
  }
  busy_ = true;
  refresh();
  auto made = kind_ == Kind::Enable ? to->enable_sharing(display_name_of(name_->text().toStdString()), password,
                                                         trimmed(email_->text().toStdString()))
                                    : to->rotate_self_identity(password);
  QPointer<IdentityDialog> self(this);
  auto* direct = calls();
  made.then(nullptr, [self, direct, password](core::Task<core::SharedIdentity>::Result r) {
    if (!self || self->closed_) return;
    if (!r) {
      self->busy_ = false;
      self->error_ =
          self->failure_line(r.error(), self->kind_ == Kind::Enable ? self->texts().shared_vault_turning_on_sharing()
                                                                    : self->texts().shared_vault_rotating_keys());
      self->refresh();
      return;
    }
    auto identity = *r;
    auto published = direct ? direct->publish_self_identity(password)
                            : core::Task<void>::failed(core::ServiceError{"shared vault calls unavailable"});
    published.then(nullptr, [self, identity](core::Task<void>::Result done) {
      if (!self || self->closed_) return;
      self->busy_ = false;
      self->published_ = done.has_value();
      self->identity_ = identity;
      self->show_result();
    });
  });
}

void IdentityDialog::show_result() {
  const auto& t = texts();
  const bool enable = kind_ == Kind::Enable;
  form_view_->hide();
  frame_.set_max_width(shared_dialog_width);
  auto* view = new QWidget(&frame_.panel());
  view->setObjectName(QStringLiteral("identity_result"));
  auto* column = dialog_column(view, context_.scale.px(12));
  content().insertWidget(content().indexOf(form_view_) + 1, view);
  add_text(*column, enable ? t.shared_vault_enabled_title() : t.shared_vault_rotated_title(), "dialog_title", true);
  add_text(*column, enable ? t.shared_vault_enabled_text() : t.shared_vault_rotated_text(), "result_text");
  column->addWidget(new FingerprintBox(identity_->fingerprint, context_, extras_.copy_text, view));
  ds::HintCardOptions card;
  if (published_) {
    card = {.icon = ds::ZelviIcons::check,
            .tone = ds::HintTone::success,
            .title = std::nullopt,
            .body = vault_dialog_qs(enable ? t.shared_vault_enabled_published() : t.shared_vault_rotated_published())};
  } else {
    card = {.icon = ds::ZelviIcons::alert,
            .tone = enable ? ds::HintTone::warning : ds::HintTone::danger,
            .title = std::nullopt,
            .body = vault_dialog_qs(enable ? t.shared_vault_enabled_not_published()
                                           : t.shared_vault_rotated_not_published())};
  }
  auto* published = new ds::HintCard(card, context_.scale, view);
  published->setObjectName(published_ ? QStringLiteral("published_card") : QStringLiteral("not_published_card"));
  column->addWidget(published);
  if (!enable)
    column->addWidget(new ds::HintCard({.icon = ds::ZelviIcons::alert,
                                        .tone = ds::HintTone::warning,
                                        .title = std::nullopt,
                                        .body = vault_dialog_qs(t.shared_vault_rotated_old_key_void())},
                                       context_.scale, view));
  // The result offers only "Done".
  cancel_->hide();
  auto options = primary_->options();
  options.destructive = false;
  primary_->set_options(std::move(options));
  refresh();
}

void IdentityDialog::finish_done() {
  if (!identity_ || closed_) return;
  auto done = std::move(done_);
  close_with([done] {
    if (done) done(true);
  });
}

void IdentityDialog::refresh() {
  const auto& t = texts();
  set_read_only(email_, busy_);
  set_read_only(password_, busy_);
  set_read_only(name_, busy_);
  show_error(identity_ ? std::nullopt : error_);
  if (identity_) {
    update_buttons(t.shared_vault_done(), true);
    return;
  }
  update_buttons(kind_ == Kind::Enable ? t.shared_vault_turn_on() : t.shared_vault_rotate_keys(), true);
}

void IdentityDialog::answer_none() {
  // Closed after the identity was made (the close button, Escape): the
  // change happened all the same, and the page must show it.
  const bool made = identity_.has_value();
  if (auto done = std::move(done_)) done(made);
}

// ------------------------------------------------------------ create

CreateSharedVaultDialog::CreateSharedVaultDialog(DialogFrame& frame, const DialogContext& context,
                                                 std::function<void(std::optional<core::SharedVaultSummary>)> done)
    : SharedVaultDialog(frame, context, {}), done_(std::move(done)) {
  setObjectName(QStringLiteral("create_shared_vault_dialog"));
  const auto& t = texts();
  add_text(content(), t.shared_vault_new_vault(), "dialog_title", true);
  add_text(content(), t.shared_vault_create_explanation(), "create_explanation");
  name_ = add_input(content(), t.shared_vault_create_name(), "create_name", t.shared_vault_create_name_hint(), false);
  password_ =
      add_input(content(), t.shared_vault_master_password(), "create_password", t.shared_vault_master_password(), true);
  show_error(std::nullopt);
  set_buttons(t.shared_vault_create(), [this] { submit(); });
  refresh();
}

void CreateSharedVaultDialog::submit() {
  auto* to = service();
  if (busy_ || closed_ || !to) return;
  const auto password = typed_secret(password_);
  error_ = check_create(texts(), name_->text().toStdString(), password.view());
  if (error_) {
    refresh();
    return;
  }
  busy_ = true;
  refresh();
  QPointer<CreateSharedVaultDialog> self(this);
  to->create_shared_vault(password, trimmed(name_->text().toStdString()))
      .then(nullptr, [self](core::Task<core::SharedVaultSummary>::Result r) {
        if (!self || self->closed_) return;
        if (r) {
          auto done = std::move(self->done_);
          self->close_with([done, vault = *r] {
            if (done) done(vault);
          });
          return;
        }
        self->busy_ = false;
        self->error_ = self->failure_line(r.error(), self->texts().shared_vault_creating());
        self->refresh();
      });
}

void CreateSharedVaultDialog::refresh() {
  set_read_only(name_, busy_);
  set_read_only(password_, busy_);
  show_error(error_);
  update_buttons(texts().shared_vault_create(), true);
}

void CreateSharedVaultDialog::answer_none() {
  if (auto done = std::move(done_)) done(std::nullopt);
}

// ------------------------------------------------------------ connect

namespace {}  // namespace

ConnectStorageDialog::ConnectStorageDialog(DialogFrame& frame, const DialogContext& context, SharedDialogExtras extras,
                                           std::function<void(bool)> done)
    : SharedVaultDialog(frame, context, std::move(extras)), done_(std::move(done)) {
  setObjectName(QStringLiteral("connect_storage_dialog"));
  const auto& t = texts();
  const auto& scale = context.scale;
  const auto& colors = ds::zelvi(context.host);
  add_text(content(), t.shared_vault_connect_title(), "dialog_title", true);
  add_text(content(), t.shared_vault_connect_explanation(), "connect_explanation");
  auto* chips = new QHBoxLayout;
  chips->setSpacing(scale.px(8));
  QPointer<ConnectStorageDialog> self(this);
  for (const auto& [label, value] :
       {std::pair{&app_core::l10n::AppLocalizations::shared_vault_connect_kind_webdav, "webdav"},
        std::pair{&app_core::l10n::AppLocalizations::shared_vault_connect_folder, "local_folder"}}) {
    auto* chip = new RoleChip(
        vault_dialog_qs((t.*label)()), value,
        [self](const std::string& kind) {
          if (self) self->choose_kind(kind);
        },
        scale, &frame.panel());
    chips_.push_back(chip);
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  content().addLayout(chips);
  webdav_view_ = new QWidget(&frame.panel());
  auto* webdav = dialog_column(webdav_view_, scale.px(12));
  content().addWidget(webdav_view_);
  add_input(*webdav, t.shared_vault_connect_url(), "connect_url", std::string_view("https://"), false,
            t.shared_vault_connect_url_help());
  add_input(*webdav, t.shared_vault_connect_username(), "connect_user", std::nullopt, false);
  add_input(*webdav, t.shared_vault_connect_password(), "connect_password", std::nullopt, true,
            t.shared_vault_connect_password_help());
  add_input(*webdav, t.shared_vault_connect_cert(), "connect_cert", std::nullopt, false,
            t.shared_vault_connect_cert_help());
  folder_view_ = new QWidget(&frame.panel());
  auto* folder = dialog_column(folder_view_, scale.px(12));
  content().addWidget(folder_view_);
  folder->setSpacing(scale.px(4));
  folder->addWidget(vault_dialog_label(t.shared_vault_connect_folder(), ds::ZelviFieldMetrics::label_style(colors),
                                       scale, folder_view_));
  auto* path_row = new QHBoxLayout;
  path_row->setSpacing(scale.px(8));
  ds::ZelviInputOptions path_options;
  path_options.icon = ds::ZelviIcons::folder;
  auto* path = new ds::ZelviInput(std::move(path_options), scale, folder_view_);
  path->setObjectName(QStringLiteral("connect_folder"));
  path_row->addWidget(path, 1);
  choose_ = vault_dialog_button(
      t.shared_vault_connect_choose(),
      [self] {
        if (self) self->pick_folder();
      },
      ds::ZelviButtonVariant::secondary, scale, folder_view_, "connect_choose");
  path_row->addWidget(choose_);
  folder->addLayout(path_row);
  folder->addWidget(
      vault_dialog_label(t.shared_vault_connect_folder_help(), ds::ZelviText::caption(colors), scale, folder_view_));
  show_error(std::nullopt);
  set_buttons(t.shared_vault_connect(), [this] { submit(); });
  choose_kind(kind_);
}

ds::ZelviInput* ConnectStorageDialog::field(const char* name) const {
  return frame_.findChild<ds::ZelviInput*>(QString::fromLatin1(name));
}

void ConnectStorageDialog::choose_kind(const std::string& kind) {
  kind_ = kind;
  for (auto* chip : chips_) chip->set_current(kind);
  webdav_view_->setVisible(kind == "webdav");
  folder_view_->setVisible(kind == "local_folder");
  refresh();
  // A kind picked in the open dialog: the cursor goes to that kind's first field.
  if (frame_.isVisible()) {
    if (auto* first = field(kind == "webdav" ? "connect_url" : "connect_folder"); first && first->editor())
      first->editor()->setFocus(Qt::OtherFocusReason);
  }
}

StorageForm ConnectStorageDialog::typed() const {
  StorageForm form;
  form.kind = kind_;
  form.webdav_url = field("connect_url")->text().toStdString();
  form.webdav_username = field("connect_user")->text().toStdString();
  form.webdav_password = typed_secret(field("connect_password"));
  form.webdav_cert_sha256 = field("connect_cert")->text().toStdString();
  form.folder_path = field("connect_folder")->text().toStdString();
  return form;
}

void ConnectStorageDialog::submit() {
  auto* to = service();
  if (busy_ || closed_ || !to) return;
  const auto form = typed();
  error_ = check_connect(texts(), form);
  if (error_) {
    refresh();
    return;
  }
  busy_ = true;
  refresh();
  QPointer<ConnectStorageDialog> self(this);
  to->connect_shared_storage(connection_of(form)).then(nullptr, [self](core::Task<core::SharedStorage>::Result r) {
    if (!self || self->closed_) return;
    if (r) {
      auto done = std::move(self->done_);
      self->close_with([done] {
        if (done) done(true);
      });
      return;
    }
    self->busy_ = false;
    self->error_ = self->failure_line(r.error(), self->texts().shared_vault_connecting());
    self->refresh();
  });
}

void ConnectStorageDialog::pick_folder() {
  if (busy_ || closed_) return;
  auto pick_with = extras_.pick_folder ? extras_.pick_folder : dialog_folder_pick;
  auto picked = pick_with(context_.host);
  if (context_.scope)
    if (auto held = context_.scope->read(core::auto_lock_service_provider); held && *held)
      picked = (*held)->hold_while(std::move(picked));
  QPointer<ConnectStorageDialog> self(this);
  picked.then(nullptr, [self](core::Task<std::optional<std::string>>::Result r) {
    if (!self || self->closed_) return;
    if (!r) {
      self->error_ = self->failure_line(r.error(), self->texts().shared_vault_choosing_folder());
      self->refresh();
      return;
    }
    if (*r) self->field("connect_folder")->set_text(vault_dialog_qs(**r));
  });
}

void ConnectStorageDialog::refresh() {
  for (const char* name : {"connect_url", "connect_user", "connect_password", "connect_cert", "connect_folder"})
    set_read_only(field(name), busy_);
  if (choose_) {
    auto options = choose_->options();
    options.disabled = busy_;
    choose_->set_options(std::move(options));
  }
  show_error(error_);
  update_buttons(texts().shared_vault_connect(), true);
}

void ConnectStorageDialog::answer_none() {
  if (auto done = std::move(done_)) done(false);
}

// ------------------------------------------------------------ accept

AcceptInviteDialog::AcceptInviteDialog(DialogFrame& frame, const DialogContext& context, core::SharedInvite invite,
                                       SharedDialogExtras extras,
                                       std::function<void(std::optional<core::SharedVaultSummary>)> done)
    : SharedVaultDialog(frame, context, std::move(extras)), done_(std::move(done)), form_(*context.texts, invite) {
  setObjectName(QStringLiteral("accept_invite_dialog"));
  const auto& t = texts();
  const auto name = invitation_title(t, invite);
  add_text(content(), t.shared_vault_accept_title(name), "dialog_title", true);
  if (invite.from_self) {
    add_text(content(), t.shared_vault_accept_from_self(), "accept_text");
  } else {
    add_text(content(), t.shared_vault_accept_text(invite.inviter), "accept_text");
    QPointer<AcceptInviteDialog> self(this);
    banner_ = new TofuWarningBanner(
        invite.inviter,
        [self] {
          if (self) self->accept_new_key();
        },
        context, &frame.panel());
    content().addWidget(banner_);
    fingerprint_ = new FingerprintBox(invite.fingerprint, context, extras_.copy_text, &frame.panel());
    content().addWidget(fingerprint_);
    box_ = add_box(content(), t.shared_vault_fingerprint_checked(), "accept_confirm", [self](bool ticked) {
      if (self) self->set_ticked(ticked);
    });
  }
  password_ = add_input(content(), t.shared_vault_your_master_password(), "accept_password",
                        t.shared_vault_master_password(), true);
  show_error(std::nullopt);
  set_buttons(t.shared_vault_join(), [this] { submit(); });
  refresh();
}

void AcceptInviteDialog::set_ticked(bool ticked) {
  ticked_ = ticked;
  if (box_) box_->set_value(ticked);
}

void AcceptInviteDialog::submit() {
  auto* to = service();
  const auto password = typed_secret(password_);
  if (closed_ || !form_.join(password, ticked_) || !to) {
    refresh();
    return;
  }
  refresh();
  const auto& invite = form_.invite();
  QPointer<AcceptInviteDialog> self(this);
  to->accept_shared_invite(core::invite_confirmation(invite, ticked_), password, invite.vault_name,
                           invite.shared_vault_id)
      .then(nullptr, [self](core::Task<core::SharedVaultSummary>::Result r) {
        if (!self || self->closed_) return;
        const auto action = self->texts().shared_vault_joining();
        if (self->form_.joined({r.has_value(), r ? std::string() : self->failure_line(r.error(), action)})) {
          auto done = std::move(self->done_);
          self->close_with([done, vault = *r] {
            if (done) done(vault);
          });
          return;
        }
        self->refresh();
      });
}

void AcceptInviteDialog::accept_new_key() {
  auto* to = service();
  auto* direct = calls();
  if (!to || !direct || closed_) return;
  const auto inviter = form_.accept_new_key();
  refresh();
  if (!inviter) return;
  QPointer<AcceptInviteDialog> self(this);
  const auto failed = [self](const core::ServiceError& error) {
    if (!self || self->closed_) return;
    self->form_.invites_listed({},
                               {false, self->failure_line(error, self->texts().shared_vault_refreshing_identity())});
    self->refresh();
  };
  direct->clear_identity_pin(*inviter).then(nullptr, [self, to, failed](core::Task<void>::Result cleared) {
    if (!self || self->closed_) return;
    if (!cleared) return failed(cleared.error());
    to->list_shared_invites().then(nullptr, [self, failed](core::Task<std::vector<core::SharedInvite>>::Result r) {
      if (!self || self->closed_) return;
      if (!r) return failed(r.error());
      self->form_.invites_listed(*r, {true, {}});
      self->refresh();
    });
  });
}

void AcceptInviteDialog::refresh() {
  const auto& invite = form_.invite();
  set_read_only(password_, busy());
  show_error(form_.error());
  if (banner_) {
    banner_->setVisible(shows_key_changed(invite.key_status));
    auto options = banner_->accept_button()->options();
    options.disabled = busy();
    banner_->accept_button()->set_options(std::move(options));
  }
  if (fingerprint_) fingerprint_->set_fingerprint(invite.fingerprint);
  update_buttons(texts().shared_vault_join(), form_.join_enabled() || busy());
}

void AcceptInviteDialog::answer_none() {
  form_.close();
  if (auto done = std::move(done_)) done(std::nullopt);
}

// ------------------------------------------------------------ openers

namespace {

template <class Dialog, class T, class... Args>
core::Task<T> open_shared_dialog(const DialogContext& context, int width, const char* name, T none, Args&&... args) {
  auto promise = dialog_promise<T>();
  auto* frame = new DialogFrame(*context.host, width, context.scale, context.scope);
  frame->setObjectName(QString::fromLatin1(name));
  new Dialog(*frame, context, std::forward<Args>(args)...,
             [promise](T answer) { promise->complete(std::move(answer)); });
  (void)none;
  frame->open();
  return promise->future();
}

}  // namespace

core::Task<bool> show_remove_member_dialog(const DialogContext& context, const std::string& shared_vault_id,
                                           const core::SharedMember& member) {
  return open_shared_dialog<RemoveMemberDialog, bool>(context, shared_dialog_width, "remove_member_frame", false,
                                                      shared_vault_id, member);
}

core::Task<bool> show_add_shared_member_dialog(const DialogContext& context, const std::string& shared_vault_id,
                                               SharedDialogExtras extras) {
  return open_shared_dialog<AddSharedMemberDialog, bool>(context, shared_dialog_width, "add_member_frame", false,
                                                         shared_vault_id, std::move(extras));
}

core::Task<bool> show_enable_sharing_dialog(const DialogContext& context, SharedDialogExtras extras) {
  return open_shared_dialog<IdentityDialog, bool>(context, shared_dialog_width, "enable_sharing_frame", false,
                                                  IdentityDialog::Kind::Enable, std::move(extras));
}

core::Task<bool> show_rotate_self_identity_dialog(const DialogContext& context, SharedDialogExtras extras) {
  return open_shared_dialog<IdentityDialog, bool>(context, shared_dialog_wide_width, "rotate_frame", false,
                                                  IdentityDialog::Kind::Rotate, std::move(extras));
}

core::Task<std::optional<core::SharedVaultSummary>> show_create_shared_vault_dialog(const DialogContext& context) {
  return open_shared_dialog<CreateSharedVaultDialog, std::optional<core::SharedVaultSummary>>(
      context, shared_dialog_width, "create_shared_vault_frame", std::nullopt);
}

core::Task<bool> show_connect_shared_storage_dialog(const DialogContext& context, SharedDialogExtras extras) {
  return open_shared_dialog<ConnectStorageDialog, bool>(context, shared_dialog_wide_width, "connect_storage_frame",
                                                        false, std::move(extras));
}

core::Task<std::optional<core::SharedVaultSummary>> show_accept_invite_dialog(const DialogContext& context,
                                                                              const core::SharedInvite& invite,
                                                                              SharedDialogExtras extras) {
  return open_shared_dialog<AcceptInviteDialog, std::optional<core::SharedVaultSummary>>(
      context, shared_dialog_wide_width, "accept_invite_frame", std::nullopt, invite, std::move(extras));
}

SharedVaultDialogs shared_vault_dialogs_for(const DialogContext& context, SharedDialogExtras extras) {
  SharedVaultDialogs dialogs;
  const auto then_bool = [](core::Task<bool> task, std::function<void(bool)> done) {
    task.then(nullptr, [done](core::Task<bool>::Result r) { done(r && *r); });
  };
  dialogs.connect_storage = [context, extras, then_bool](std::function<void(bool)> done) {
    then_bool(show_connect_shared_storage_dialog(context, extras), std::move(done));
  };
  dialogs.enable_sharing = [context, extras, then_bool](std::function<void(bool)> done) {
    then_bool(show_enable_sharing_dialog(context, extras), std::move(done));
  };
  dialogs.rotate_identity = [context, extras, then_bool](std::function<void(bool)> done) {
    then_bool(show_rotate_self_identity_dialog(context, extras), std::move(done));
  };
  dialogs.create_vault = [context](std::function<void(std::optional<core::SharedVaultSummary>)> done) {
    show_create_shared_vault_dialog(context).then(
        nullptr,
        [done](core::Task<std::optional<core::SharedVaultSummary>>::Result r) { done(r ? *r : std::nullopt); });
  };
  dialogs.accept_invite = [context, extras](const core::SharedInvite& invite,
                                            std::function<void(std::optional<core::SharedVaultSummary>)> done) {
    show_accept_invite_dialog(context, invite, extras)
        .then(nullptr,
              [done](core::Task<std::optional<core::SharedVaultSummary>>::Result r) { done(r ? *r : std::nullopt); });
  };
  return dialogs;
}

}  // namespace vault_ui::settings
