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
#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/settings/shared_vault_list_page.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/utils/save_file.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
namespace ds = design_system;

namespace {

constexpr Bi kDialogCancel{"Cancel", "取消"};
constexpr Bi kDialogMasterPassword{"Master password", "主密码"};
constexpr Bi kDialogYourPassword{"Your master password", "你的主密码"};
constexpr Bi kDialogChecked{"I've checked this fingerprint with them", "我已和对方核对过安全指纹"};
constexpr Bi kDialogRefreshing{"Refreshing their identity", "刷新对方的身份信息"};
constexpr Bi kDialogDone{"Done", "完成"};
constexpr Bi kDialogCopyFingerprint{"Copy fingerprint", "复制安全指纹"};
constexpr Bi kDialogFingerprintCopied{"Fingerprint copied", "已复制安全指纹"};
constexpr Bi kDialogSampleEmail{"name@example.com", "name@example.com"};

QString vault_dialog_qs(const std::string& text) { return QString::fromStdString(text); }

QLabel* vault_dialog_label(const std::string& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent,
                           const char* name = "") {
  auto* label = ds::plain_label(vault_dialog_qs(text), style, scale, parent, true);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

ds::ZelviButton* vault_dialog_button(const std::string& label, std::function<void()> pressed,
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
  DialogBoxRow(const std::string& text, std::function<void(bool)> changed, const ds::Scale& scale, QWidget* parent)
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

utils::FriendlyErrorOptions dialog_error_options(const l10n::AppLocalizations& texts, const std::string& action) {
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
  copy_button->setToolTip(vault_dialog_qs(pick(*context.texts, kDialogCopyFingerprint)));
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
    self->context_.toasts->show(pick(*self->context_.texts, kDialogFingerprintCopied));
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

std::string tofu_banner_body(const l10n::AppLocalizations& texts, const std::string& user_id) {
  if (is_chinese(texts))
    return "本机记下的 " + user_id +
           " 是另一把钥匙,这次取到的是新的。可能是:\n"
           "  • 对方换了设备,或重新生成了安全指纹(正常)\n"
           "  • 共享存储里对方的身份被人替换了(有人冒充)\n\n"
           "请通过电话或当面和对方核对新的安全指纹。确认是对方换了设备,再点「接受新公钥」;否则取消并联系对方。";
  return "This device remembers a different key for " + user_id +
         ", and the one just fetched is new. That can mean:\n"
         "  • They switched devices or regenerated their fingerprint (normal)\n"
         "  • Their identity in the shared storage was replaced by someone else (impersonation)\n\n"
         "Check the new security fingerprint with them by phone or in person. Only if they really switched devices, "
         "click \"Accept the new key\"; otherwise cancel and contact them.";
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
      vault_dialog_label(
          pick(texts, {"Warning: their public key doesn't match what's on file", "警告:对方的公钥与本机记录不一致"}),
          ds::ZelviText::row_title(colors).with_weight(600).with_color(colors.danger), scale, this),
      1);
  column->addLayout(head);
  body_ = vault_dialog_label(tofu_banner_body(texts, user_id), ds::ZelviText::row_subtitle(colors), scale, this,
                             "tofu_body");
  column->addWidget(body_);
  accept_ =
      vault_dialog_button(pick(texts, {"Accept the new key (they did switch devices)", "接受新公钥(对方确实换了设备)"}),
                          std::move(accept), ds::ZelviButtonVariant::secondary, scale, this, "tofu_accept");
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
    frame_.content().addWidget(error_);
  }
  error_->setText(vault_dialog_qs(error.value_or("")));
  error_->setVisible(error.has_value());
}

void SharedVaultDialog::set_buttons(const std::string& primary, std::function<void()> pressed, bool danger) {
  auto& actions = frame_.actions();
  cancel_ = vault_dialog_button(
      pick(texts(), kDialogCancel), [this] { cancel(); }, ds::ZelviButtonVariant::ghost, context_.scale,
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

void SharedVaultDialog::update_buttons(const std::string& primary_label, bool enabled) {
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

QLabel* SharedVaultDialog::add_text(QVBoxLayout& into, const std::string& text, const char* name, bool title) {
  const auto& colors = ds::zelvi(context_.host);
  auto* label =
      vault_dialog_label(text, title ? ds::ZelviText::card_title(colors) : ds::ZelviText::row_subtitle(colors),
                         context_.scale, &frame_.panel(), name);
  into.addWidget(label);
  return label;
}

ds::ZelviInput* SharedVaultDialog::add_input(QVBoxLayout& into, const std::string& label, const char* name,
                                             const std::optional<std::string>& hint, bool obscure,
                                             const std::optional<std::string>& help) {
  const auto& colors = ds::zelvi(context_.host);
  auto* field = new QVBoxLayout;
  field->setSpacing(context_.scale.px(4));
  if (!label.empty())
    field->addWidget(
        vault_dialog_label(label, ds::ZelviFieldMetrics::label_style(colors), context_.scale, &frame_.panel()));
  ds::ZelviInputOptions options;
  if (hint) options.placeholder = vault_dialog_qs(*hint);
  options.obscure = obscure;
  auto* input = new ds::ZelviInput(std::move(options), context_.scale, &frame_.panel());
  input->setObjectName(QString::fromLatin1(name));
  field->addWidget(input);
  if (help)
    field->addWidget(vault_dialog_label(*help, ds::ZelviText::caption(colors), context_.scale, &frame_.panel()));
  into.addLayout(field);
  return input;
}

ds::ZelviCheckbox* SharedVaultDialog::add_box(QVBoxLayout& into, const std::string& text, const char* name,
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

std::string SharedVaultDialog::failure_line(const core::ServiceError& error, const std::string& action) const {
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
  const auto title = is_chinese(t) ? "移出 " + member_.user_id + "?" : "Remove " + member_.user_id + "?";
  column.addWidget(vault_dialog_label(title, ds::ZelviText::card_title(colors).with_color(colors.danger), context.scale,
                                      &frame.panel(), "dialog_title"));
  add_text(
      column,
      pick(t, {"This gives the shared vault a new key, re-encrypts every password in it and uploads them again. "
               "The remaining members switch to the new key automatically on their next sync.",
               "会给这个共享保险库换一把新钥匙,里面的密码全部重新加密后重新上传。留下的成员下次同步时自动换上新钥匙,"
               "不用做什么。"}) +
          "\n\n" +
          pick(t, {"The next time the removed person syncs, the vault disappears from their devices, and nothing "
                   "added or changed from now on is readable to them.",
                   "被移出的人下次同步时,这个库会从对方的设备上消失;之后新加或改过的密码,对方都读不到。"}),
      "remove_explanation");
  column.addWidget(new ds::HintCard(
      {.icon = ds::ZelviIcons::alert,
       .tone = ds::HintTone::warning,
       .title = std::nullopt,
       .body = vault_dialog_qs(
           pick(t, {"Passwords they already saw and have on their devices can't be taken back. Consider changing "
                    "the important ones, and if they know the shared storage's login, change that too.",
                    "对方之前已经看到、存在设备上的密码拿不回来。重要的账号建议改一下密码;如果对方知道共享存储的账号"
                    "密码,也换一下。"})),
       .compact = true},
      context.scale, &frame.panel()));
  password_ = add_input(column, "", "remove_password", pick(t, kDialogMasterPassword), true);
  show_error(std::nullopt);
  set_buttons(
      pick(t, {"Remove", "移出"}), [this] { submit(); }, true);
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
                                       pick(texts(), {"Revoking the member", "撤回成员访问权"}))});
    refresh();
    return;
  }
  QPointer<RemoveMemberDialog> self(this);
  calls_to->remove_shared_member(password, shared_vault_id_, member_.user_id)
      .then(nullptr, [self](core::Task<void>::Result result) {
        if (!self || self->closed_) return;
        const FormReply reply{
            result.has_value(),
            result
                ? std::string()
                : self->failure_line(result.error(), pick(self->texts(), {"Revoking the member", "撤回成员访问权"}))};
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
  update_buttons(pick(texts(), {"Remove", "移出"}), true);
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
  title_ = add_text(content(), pick(t, {"Add member (1 of 2)", "加成员(1/2)"}), "dialog_title", true);
  fetch_step_ = new QWidget(&frame.panel());
  auto* column = dialog_column(fetch_step_, context.scale.px(12));
  content().addWidget(fetch_step_);
  add_text(*column,
           pick(t, {"Enter the email they used when turning on sharing. They need to be connected to the same shared "
                    "storage with sharing turned on.",
                    "输入对方启用共享时填的邮箱。对方要先连上同一个共享存储并启用共享。"}),
           "add_explanation");
  email_ = add_input(*column, pick(t, {"Their email", "对方的邮箱"}), "add_email", pick(t, kDialogSampleEmail), false);
  show_error(std::nullopt);
  set_buttons(pick(t, {"Next", "下一步"}), [this] {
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
    const auto action = pick(self->texts(), {"Fetching their identity", "获取对方的身份信息"});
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
      vault_dialog_label(
          pick(t, {"By phone or in person, check this security fingerprint with them digit by digit. If it doesn't "
                   "match, don't add them — a forged fingerprint means someone else gets to see the passwords in "
                   "this shared vault.",
                   "请通过电话或当面,和对方逐位核对这串安全指纹。对不上就别加 —— 指纹被人冒充,冒充的人就能看到这个"
                   "共享保险库里的密码。"}),
          ds::ZelviText::row_subtitle(colors), scale, notice),
      1);
  notice->setAutoFillBackground(true);
  QPalette palette = notice->palette();
  palette.setColor(QPalette::Window, ds::to_qcolor(ds::with_opacity(colors.warning, 0.10)));
  notice->setPalette(palette);
  column->addWidget(notice);
  password_ = add_input(*column, pick(t, kDialogYourPassword), "add_password", pick(t, kDialogMasterPassword), true);
  column->addWidget(
      vault_dialog_label(pick(t, {"Role", "角色"}), ds::ZelviFieldMetrics::label_style(colors), scale, confirm_step_));
  auto* chips = new QHBoxLayout;
  chips->setSpacing(scale.px(8));
  for (const auto& [label, value] :
       {std::pair{Bi{"Admin", "管理员"}, "admin"}, std::pair{Bi{"Member", "成员"}, "member"}}) {
    auto* chip = new RoleChip(
        vault_dialog_qs(pick(t, label)), value,
        [self](const std::string& role) {
          if (self) self->choose_role(role);
        },
        scale, confirm_step_);
    chips_.push_back(chip);
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  column->addLayout(chips);
  box_ = add_box(*column, pick(t, kDialogChecked), "add_confirm", [self](bool ticked) {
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
        const auto action = pick(self->texts(), {"Adding the member", "添加成员"});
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
    self->form_.key_refetched(std::nullopt, {false, self->failure_line(error, pick(self->texts(), kDialogRefreshing))});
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
    update_buttons(pick(t, {"Next", "下一步"}), true);
    return;
  }
  title_->setText(
      vault_dialog_qs(pick(t, {"Add member (2 of 2) — check the fingerprint", "加成员(2/2)— 核对安全指纹"})));
  identity_line_->setText(vault_dialog_qs(identity_title(t, *identity)));
  fingerprint_->set_fingerprint(identity->fingerprint);
  banner_->set_user_id(identity->user_id);
  banner_->setVisible(shows_key_changed(identity->pin_status));
  auto options = banner_->accept_button()->options();
  options.disabled = busy();
  banner_->accept_button()->set_options(std::move(options));
  update_buttons(pick(t, {"Add", "加入"}), form_.add_enabled() || busy());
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
    add_text(*column, pick(t, {"Turn on sharing", "启用共享功能"}), "dialog_title", true);
    add_text(
        *column,
        pick(t, {"Generates your security fingerprint. Its private key is encrypted with your master password "
                 "and stays on your own devices; it follows your own sync to your other devices.",
                 "生成你的安全指纹。它对应的私钥用你的主密码加密,只存在你自己的设备上,并会跟着你自己的同步到你的其他"
                 "设备。"}),
        "enable_explanation");
    email_ = add_input(*column, pick(t, {"Email", "邮箱"}), "enable_email", pick(t, kDialogSampleEmail), false);
    password_ =
        add_input(*column, pick(t, kDialogMasterPassword), "enable_password", pick(t, kDialogMasterPassword), true);
    name_ = add_input(*column, pick(t, {"Display name (optional)", "显示名(可选)"}), "enable_name",
                      pick(t, {"Nickname members will see", "成员会看到的昵称"}), false);
    show_error(std::nullopt);
    set_buttons(pick(t, {"Turn on", "启用"}), [this] {
      if (identity_)
        finish_done();
      else
        submit();
    });
  } else {
    column->addWidget(vault_dialog_label(pick(t, {"Rotate identity keys", "旋转身份密钥"}),
                                         ds::ZelviText::card_title(colors).with_color(colors.danger), context.scale,
                                         form_view_, "dialog_title"));
    const std::string warning =
        is_chinese(t)
            ? "何时用:怀疑身份私钥泄露(设备被偷 / 恶意软件读到本地文件),或想主动更换身份密钥。\n\n会发生什么:\n"
              "• 本机生成全新的 X25519 + Ed25519 密钥对\n• 旧的身份密钥被覆盖,无法恢复\n"
              "• 已加入的共享保险库都是用旧公钥加密的 → 旋转后暂时无法访问 → "
              "你需要联系每个保险库的管理员,用新的安全指纹重新邀请你\n"
              "• 你自己创建的共享保险库里,属于你的那份密钥也会作废 —— "
              "目前不会自动重新加密给你自己,需要管理员手动把你加回去"
            : "When to use this: you suspect your identity private key has leaked (device stolen, malware reading "
              "local files), or you simply want to replace it.\n\nWhat happens:\n"
              "• A brand-new X25519 + Ed25519 key pair is generated on this device\n"
              "• Your old identity key is overwritten and cannot be recovered\n"
              "• Shared vaults you belong to are encrypted to your old public key → they become temporarily "
              "inaccessible → you'll need each vault's admin to re-invite you with your new fingerprint\n"
              "• Your own copy of the key in vaults you created is voided too — it isn't re-encrypted to you "
              "automatically, so an admin has to add you back";
    column->addWidget(new ds::HintCard({.icon = ds::ZelviIcons::alert,
                                        .tone = ds::HintTone::danger,
                                        .title = std::nullopt,
                                        .body = vault_dialog_qs(warning)},
                                       context.scale, form_view_));
    password_ = add_input(*column, pick(t, {"Master password (confirm)", "主密码(确认)"}), "rotate_password",
                          pick(t, kDialogMasterPassword), true);
    QPointer<IdentityDialog> self(this);
    box_ = add_box(
        *column,
        pick(t, {"I understand: shared vaults I belong to will be temporarily inaccessible, and each vault's "
                 "admin has to re-invite me with my new fingerprint",
                 "我已了解后果:已加入的共享保险库将暂时无法访问,需要每个保险库的管理员用新的安全指纹重新邀请我"}),
        "rotate_understood", [self](bool understood) {
          if (self) self->set_understood(understood);
        });
    show_error(std::nullopt);
    set_buttons(
        pick(t, {"Rotate keys", "旋转密钥"}),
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
          self->failure_line(r.error(), self->kind_ == Kind::Enable
                                            ? pick(self->texts(), {"Turning on sharing", "启用共享"})
                                            : pick(self->texts(), {"Rotating your identity keys", "旋转身份密钥"}));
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
  add_text(*column,
           enable ? pick(t, {"Sharing is on — save your security fingerprint", "已启用 — 请记下你的安全指纹"})
                  : pick(t, {"Rotated — your new fingerprint", "已旋转 — 新的安全指纹"}),
           "dialog_title", true);
  add_text(*column,
           enable
               ? pick(t, {"Before your family adds you, read this security fingerprint to them by phone or in "
                          "person.",
                          "家人加你之前,把这串安全指纹通过电话或当面读给对方核对。"})
               : pick(t, {"A new identity key pair has been generated. Read the new security fingerprint to the "
                          "admin of every shared vault you belong to, by phone or in person, so they can re-invite "
                          "you with your new public key.",
                          "已生成新的身份密钥对。把这串新的安全指纹通过电话 / 当面告诉所有已加入的共享保险库的管理员,"
                          "让他们用新公钥重新邀请你。"}),
           "result_text");
  column->addWidget(new FingerprintBox(identity_->fingerprint, context_, extras_.copy_text, view));
  ds::HintCardOptions card;
  if (published_) {
    card = {.icon = ds::ZelviIcons::check,
            .tone = ds::HintTone::success,
            .title = std::nullopt,
            .body = vault_dialog_qs(
                enable ? pick(t, {"Your security fingerprint is published to the shared storage. Your family can "
                                  "now add you to shared vaults.",
                                  "已把你的安全指纹发布到共享存储,家人现在可以把你加进共享保险库了。"})
                       : pick(t, {"Your new security fingerprint is published to the shared storage. Anyone "
                                  "adding you from now on gets the new one.",
                                  "新的安全指纹已发布到共享存储,家人下次加你时拿到的就是新的。"}))};
  } else {
    card = {.icon = ds::ZelviIcons::alert,
            .tone = enable ? ds::HintTone::warning : ds::HintTone::danger,
            .title = std::nullopt,
            .body = vault_dialog_qs(
                enable ? pick(t, {"Couldn't publish to the shared storage (it may be unreachable right now). "
                                  "Until then nobody can add you. Once it's reachable, click \"Change\" on the "
                                  "shared vaults page and connect again — that publishes it.",
                                  "没能发布到共享存储(可能暂时连不上)。在这之前家人还没法把你加进来;网络恢复后,"
                                  "在共享保险库页点「更换」重新连接一次就会发布。"})
                       : pick(t, {"Your new security fingerprint couldn't be published to the shared storage "
                                  "(it may be unreachable right now). Once it's reachable, click \"Change\" on the "
                                  "shared vaults page and connect again — that publishes it.",
                                  "新的安全指纹没能发布到共享存储(可能暂时连不上)。网络恢复后,在共享保险库页点"
                                  "「更换」重新连接一次就会发布。"}))};
  }
  auto* published = new ds::HintCard(card, context_.scale, view);
  published->setObjectName(published_ ? QStringLiteral("published_card") : QStringLiteral("not_published_card"));
  column->addWidget(published);
  if (!enable)
    column->addWidget(new ds::HintCard(
        {.icon = ds::ZelviIcons::alert,
         .tone = ds::HintTone::warning,
         .title = std::nullopt,
         .body = vault_dialog_qs(
             pick(t, {"Your old identity key pair is now void. Every vault previously shared with you must be "
                      "re-encrypted to your new public key before you can open it again.",
                      "旧的身份密钥对已作废 —— 此前分享给你的保险库,都要用新公钥重新加密后你才能再打开。"}))},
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
    update_buttons(pick(t, kDialogDone), true);
    return;
  }
  update_buttons(kind_ == Kind::Enable ? pick(t, {"Turn on", "启用"}) : pick(t, {"Rotate keys", "旋转密钥"}), true);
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
  add_text(content(), pick(t, {"New shared vault", "新建共享保险库"}), "dialog_title", true);
  add_text(content(),
           pick(t, {"It appears in the vault switcher next to your own vaults. Add your family from its members page "
                    "afterwards.",
                    "建好后它会出现在保险库切换器里,和你自己的保险库并列。之后在成员页把家人加进来。"}),
           "create_explanation");
  name_ = add_input(content(), pick(t, {"Vault name", "保险库名称"}), "create_name",
                    pick(t, {"e.g. Netflix family account", "例:Netflix 家庭账号"}), false);
  password_ =
      add_input(content(), pick(t, kDialogMasterPassword), "create_password", pick(t, kDialogMasterPassword), true);
  show_error(std::nullopt);
  set_buttons(pick(t, {"Create", "创建"}), [this] { submit(); });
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
        self->error_ =
            self->failure_line(r.error(), pick(self->texts(), {"Creating the shared vault", "创建共享保险库"}));
        self->refresh();
      });
}

void CreateSharedVaultDialog::refresh() {
  set_read_only(name_, busy_);
  set_read_only(password_, busy_);
  show_error(error_);
  update_buttons(pick(texts(), {"Create", "创建"}), true);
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
  add_text(content(), pick(t, {"Connect shared storage", "连接共享存储"}), "dialog_title", true);
  add_text(content(),
           pick(t, {"Pick a place you and your family can all reach; they connect to the same place with the same "
                    "account. A NAS or router WebDAV on your home network works without internet.",
                    "选一个你和家人都连得上的位置,家人那边要连同一个位置、用同一套账号。只在家里网络里的 NAS 或路由器 "
                    "WebDAV 不需要外网。"}),
           "connect_explanation");
  auto* chips = new QHBoxLayout;
  chips->setSpacing(scale.px(8));
  QPointer<ConnectStorageDialog> self(this);
  for (const auto& [label, value] :
       {std::pair{Bi{"WebDAV", "WebDAV"}, "webdav"}, std::pair{Bi{"Shared folder", "共享文件夹"}, "local_folder"}}) {
    auto* chip = new RoleChip(
        vault_dialog_qs(pick(t, label)), value,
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
  add_input(*webdav, pick(t, {"WebDAV server URL", "WebDAV 服务器 URL"}), "connect_url", std::string("https://"), false,
            pick(t, {"The WebDAV address of your NAS or router, or of a cloud drive that offers WebDAV",
                     "家里 NAS 或路由器的 WebDAV 地址,也可以是坚果云等网盘的 WebDAV 地址"}));
  add_input(*webdav, pick(t, {"Username", "用户名"}), "connect_user", std::nullopt, false);
  add_input(*webdav, pick(t, {"Password / app-specific password", "密码 / 应用专用密码"}), "connect_password",
            std::nullopt, true,
            pick(t, {"Encrypted together with your vault — never written to the config file.",
                     "密码随保险库一起加密保存,不写入配置文件。"}));
  add_input(
      *webdav, pick(t, {"Self-signed certificate fingerprint (optional)", "自签证书指纹(可选)"}), "connect_cert",
      std::nullopt, false,
      pick(t,
           {"Only needed for a self-hosted server with a self-signed certificate. Once set, only that exact "
            "certificate is accepted — update this after the server's certificate changes. Leave empty for "
            "standard validation.",
            "只有自建、用自签证书的服务器才需要。填了就只认这一张证书 —— 服务器换证书要来这里更新。留空走标准校验。"}));
  folder_view_ = new QWidget(&frame.panel());
  auto* folder = dialog_column(folder_view_, scale.px(12));
  content().addWidget(folder_view_);
  folder->setSpacing(scale.px(4));
  folder->addWidget(vault_dialog_label(pick(t, {"Shared folder", "共享文件夹"}),
                                       ds::ZelviFieldMetrics::label_style(colors), scale, folder_view_));
  auto* path_row = new QHBoxLayout;
  path_row->setSpacing(scale.px(8));
  ds::ZelviInputOptions path_options;
  path_options.icon = ds::ZelviIcons::folder;
  auto* path = new ds::ZelviInput(std::move(path_options), scale, folder_view_);
  path->setObjectName(QStringLiteral("connect_folder"));
  path_row->addWidget(path, 1);
  choose_ = vault_dialog_button(
      pick(t, {"Choose…", "选择…"}),
      [self] {
        if (self) self->pick_folder();
      },
      ds::ZelviButtonVariant::secondary, scale, folder_view_, "connect_choose");
  path_row->addWidget(choose_);
  folder->addLayout(path_row);
  folder->addWidget(vault_dialog_label(
      pick(t, {"Pick a folder your family's computers can reach too, such as a shared folder on a NAS",
               "选一个家人的电脑也能访问的文件夹,比如 NAS 上的共享目录"}),
      ds::ZelviText::caption(colors), scale, folder_view_));
  show_error(std::nullopt);
  set_buttons(pick(t, {"Connect", "连接"}), [this] { submit(); });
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
    self->error_ = self->failure_line(r.error(), pick(self->texts(), {"Connecting shared storage", "连接共享存储"}));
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
      self->error_ = self->failure_line(r.error(), pick(self->texts(), {"Choosing the folder", "选择文件夹"}));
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
  update_buttons(pick(texts(), {"Connect", "连接"}), true);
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
  add_text(content(), is_chinese(t) ? "加入「" + name + "」" : "Join \"" + name + "\"", "dialog_title", true);
  if (invite.from_self) {
    add_text(content(),
             pick(t, {"You created this shared vault on another device. Join to use it on this one too.",
                      "这是你在另一台设备上建的共享保险库,加入后这台设备也能用它。"}),
             "accept_text");
  } else {
    add_text(content(),
             invite.inviter +
                 (is_chinese(t) ? " 邀请你加入。请通过电话或当面,让对方读一遍自己的安全指纹,和下面这串逐位对上再加入。"
                                : " invited you. By phone or in person, have them read out their security fingerprint "
                                  "and check it matches the one below digit by digit before joining."),
             "accept_text");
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
    box_ = add_box(content(), pick(t, kDialogChecked), "accept_confirm", [self](bool ticked) {
      if (self) self->set_ticked(ticked);
    });
  }
  password_ =
      add_input(content(), pick(t, kDialogYourPassword), "accept_password", pick(t, kDialogMasterPassword), true);
  show_error(std::nullopt);
  set_buttons(pick(t, {"Join", "加入"}), [this] { submit(); });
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
        const auto action = pick(self->texts(), {"Joining the shared vault", "加入共享保险库"});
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
    self->form_.invites_listed({}, {false, self->failure_line(error, pick(self->texts(), kDialogRefreshing))});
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
  update_buttons(pick(texts(), {"Join", "加入"}), form_.join_enabled() || busy());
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
