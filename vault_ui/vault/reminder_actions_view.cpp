/*
 * Shows the one or two buttons that act on an item's reminder and turns their presses into calls
 * of the reminder actions. The constructor takes the reminder from the item or the loaded entry,
 * or else listens for it, and build() draws the row again from reminder_ whenever that arrives.
 * While reminder_ is empty the row has no buttons, and press, mark_done and open_more_menu do
 * nothing. Presses split by kind: a recurring reminder is marked done in place, an expiry reminder
 * leads to the editor, and its menu can stop it.
 */
#include "vault_ui/vault/reminder_actions_view.hpp"

#include <QHBoxLayout>

#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/layout_clearing.hpp"
#include "design_system/widgets/plain_label.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/mobile/adaptive_menu.hpp"
#include "vault_ui/router/navigator.hpp"

namespace vault_ui::vault {

namespace {

namespace ds = design_system;
namespace services = app_core::services;
using app_core::models::ReminderKind;

// The length is passed along because a string_view need not end in a null character.
QString action_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr double compact_button_width = 64;

}  // namespace

QLabel* reminder_label(const QString& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent) {
  return ds::plain_label(text, style, scale, parent, false);
}

shell::LayoutMode reminder_layout_of(const QWidget& view, const ReminderViewContext& context) {
  // A layout fixed in the context wins over the one measured from the view's window.
  return context.layout.value_or(shell::layout_mode_of(view, context.scale));
}

// vault_ is initialised from context_, so context_ must stay declared before it in the class:
// members are initialised in the order of declaration.
ReminderActionButton::ReminderActionButton(app_core::models::VaultItemPtr item, bool compact,
                                           ReminderViewContext context, QWidget* parent)
    : QWidget(parent),
      item_(std::move(item)),
      compact_(compact),
      context_(context),
      vault_(app_core::state::collaborator(*context_.scope, services::vault_service_provider)) {
  setObjectName("reminder_action");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(context_.scale.px(4));
  // Must follow the creation of the row, since build() takes the widget's layout and casts it to
  // QHBoxLayout.
  reminder_ = known_reminder(*context_.scope, *item_);
  if (!reminder_) {
    // Shown once the details arrive.
    QPointer<ReminderActionButton> self(this);
    // The subscription is kept in a member so that it lasts beyond the constructor.
    loaded_ = context_.scope->listen(
        reminder_of_provider(ReminderOfKey{item_->id, item_->version}),
        [self](const auto&,
               const app_core::state::AsyncValue<std::optional<ItemReminder>, services::ServiceError>& next) {
          // Two levels are checked: next.data() is null without loaded data, and the optional
          // inside it is empty when the item has no reminder. In both cases the row stays as it
          // is.
          if (!self || !next.data() || !*next.data()) return;
          self->reminder_ = *next.data();
          self->build();
        });
  }
  build();
}

utils::ActionView ReminderActionButton::action_view() {
  return utils::ActionView{this, context_.table, context_.toasts, context_.scope};
}

void ReminderActionButton::build() {
  auto* row = static_cast<QHBoxLayout*>(layout());
  ds::clear_layout(*row);
  // clear_layout has just removed the old buttons, so the pointer is reset before the early
  // returns below; otherwise it could still name a removed button.
  more_ = nullptr;
  if (!reminder_) return;
  const auto& t = *context_.table;
  const bool recurring = reminder_->kind == ReminderKind::Recurring;
  ds::ZelviButtonOptions main;
  main.variant = ds::ZelviButtonVariant::secondary;
  main.size = ds::ZelviButtonSize::sm;
  // Four labels from two flags: a compact recurring button takes reminder_done, a full one
  // reminder_done_this_time; a compact expiry button takes reminder_update, a full one
  // reminder_go_update.
  main.label = action_text(compact_ ? (recurring ? t.reminder_done() : t.reminder_update())
                                    : (recurring ? t.reminder_done_this_time() : t.reminder_go_update()));
  main.on_pressed = [this] { press(); };
  auto* button = new ds::ZelviButton(main, context_.scale, this);
  button->setObjectName("reminder_main_action");
  // At least 64 wide; "Update" needs a little more at the small size.
  if (compact_) button->setMinimumWidth(context_.scale.px(compact_button_width));
  row->addWidget(button);
  if (compact_ || recurring) return;
  ds::ZelviIconButtonOptions more;
  more.icon = ds::ZelviIcons::dots;
  more.tooltip = action_text(t.reminder_more());
  more.on_pressed = [this] { open_more_menu(); };
  more_ = new ds::ZelviIconButton(more, context_.scale, this);
  more_->setObjectName("reminder_more");
  row->addWidget(more_);
}

void ReminderActionButton::mark_done(const std::string& text) {
  if (!reminder_) return;
  // The reminder held now is passed as the state that an undo restores.
  mark_reminder_done_with_undo(action_view(), vault_, *item_, *reminder_, text);
}

void ReminderActionButton::press() {
  if (!reminder_) return;
  if (reminder_->kind == ReminderKind::Recurring) return mark_done(reminder_done_text(*context_.table, item_->title));
  // Without a navigator in the scope the press has no effect.
  auto navigator = context_.scope->read(router::navigator_provider);
  if (!navigator) return;
  go_update_reminder(*context_.scope, **navigator, reminder_layout_of(*this, context_), item_->id);
}

void ReminderActionButton::open_more_menu() {
  if (!reminder_ || reminder_->kind != ReminderKind::Expiry) return;
  mobile::AdaptiveMenuOptions options;
  // The narrow layout gets no anchor. In the compact form more_ is null, so there is no anchor
  // there either.
  options.anchor = reminder_layout_of(*this, context_) == shell::LayoutMode::mobile ? nullptr : more_;
  options.scope = context_.scope;
  options.scale = context_.scale;
  std::vector<mobile::AdaptiveMenuItem<QString>> items = {
      {"stop", action_text(context_.table->reminder_stop()), ds::ZelviIcons::close}};
  // QPointer becomes null when the button is destroyed, which may happen while the menu is open.
  QPointer<ReminderActionButton> self(this);
  mobile::show_adaptive_menu(*this, std::move(items), options)
      .then(nullptr, [self](std::expected<std::optional<QString>, std::monostate> chosen) {
        // A choice that arrives after the button was removed is dropped.
        if (!self || !chosen || *chosen != QString("stop")) return;
        self->mark_done(reminder_stopped_text(*self->context_.table, self->item_->title));
      });
}

}  // namespace vault_ui::vault
