/*
 * Draws the sync settings page from the controller's state and gives the controller its ways to
 * reach the app: confirm dialogs, toasts, navigation, the browser and the adopt flow. The
 * constructor fills those hooks, creates the controller and listens to the status, the current
 * vault, the sign-in callback and the lock state. When the controller reports a change, one
 * rebuild is queued, which picks the picker, form or configured body and replaces the old one
 * whole. What the user types goes straight into the controller's form, so new widgets can be
 * filled from it again. Clicks go back to the controller or open the device sync dialog.
 */
#include "vault_ui/settings/sync_settings_page.hpp"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_info_service.hpp"
#include "app_core/services/vault_providers.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/auth/unlock_controller.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/device_sync_dialog.hpp"
#include "vault_ui/settings/lan_pairing.hpp"
#include "vault_ui/settings/sub_page_frame.hpp"
#include "vault_ui/settings/sync_dialogs.hpp"
#include "vault_ui/settings/sync_fix.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
namespace ds = design_system;

namespace {

// The label takes no text interaction, so it ignores mouse events and Qt hands them on to its
// parent. Inside a SyncTapRow that makes a click on the words count as a click on the row.
QLabel* sync_page_label(const std::string& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent) {
  auto* label = auth::styled_label(QString::fromStdString(text), style, scale, Qt::AlignLeft, true, parent);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

// Small button shared by the whole page. A caller that passes disabled may still give an action,
// and a caller without an icon gets a text button.
ds::ZelviButton* sync_page_button(const std::string& label, std::function<void()> pressed,
                                  ds::ZelviButtonVariant variant, const ds::Scale& scale, bool disabled,
                                  std::optional<ds::ZelviIcons> icon = std::nullopt) {
  auto options =
      auth::button_options(QString::fromStdString(label), std::move(pressed), variant, ds::ZelviButtonSize::sm);
  options.icon = icon;
  options.disabled = disabled;
  return new ds::ZelviButton(std::move(options), scale);
}

// A bordered row that runs its action on a click; disabled without one.
class SyncTapRow final : public QWidget {
 public:
  // An empty action is how callers ask for a disabled row: it turns off input, keeps the arrow
  // cursor and dims the row. There is no separate flag, so a busy page just passes an empty
  // function.
  SyncTapRow(std::function<void()> action, const std::string& accessible, QWidget* parent = nullptr)
      : QWidget(parent), action_(std::move(action)) {
    setAccessibleName(QString::fromStdString(accessible));
    setEnabled(static_cast<bool>(action_));
    setCursor(action_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!action_) {  // dimmed as a whole, its labels included
      auto* dim = new QGraphicsOpacityEffect(this);
      dim->setOpacity(0.45);
      setGraphicsEffect(dim);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ds::zelvi(this);
    painter.setPen(QPen(ds::to_qcolor(colors.border), 1));
    painter.setBrush(ds::to_qcolor(colors.surface));
    // The one pixel pen is centred on the outline, so the rectangle is pulled in by half a pixel
    // on each side. A row 100 wide draws its edge from 0.5 to 99.5 and the border is not cut off
    // at the widget's bounds.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A press that is dragged off the row and released outside does nothing, which lets the user
    // back out of a click.
    if (action_ && rect().contains(event->position().toPoint())) {
      // The action may rebuild the page and delete this row, so it runs from the event loop after
      // the mouse handler has returned, and from a copy that does not live in the row. With the
      // row as the timer's context, a row deleted before then drops the click.
      auto action = action_;
      QTimer::singleShot(0, this, [action] { action(); });
    }
  }

 private:
  std::function<void()> action_;
};

// Without a colour of its own the icon looks up the theme's secondary text colour at paint time,
// so a repaint is enough to follow the theme. A given colour stays as it was when the icon was
// made.
class SyncPageIcon final : public QWidget {
 public:
  SyncPageIcon(ds::ZelviIcons icon, double side, std::optional<ds::Argb> color, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), icon_(icon), color_(color) {
    setFixedSize(scale.size(side, side));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto color = color_.value_or(ds::zelvi(this).text_secondary);
    ds::paint_icon(painter, icon_, QRectF(rect()), ds::to_qcolor(color));
  }

 private:
  ds::ZelviIcons icon_;
  std::optional<ds::Argb> color_;
};

// Filled circle of 10 by 10 scaled units; its colour is worked out by the caller, here from the
// health tone through sync_tone_color.
class SyncToneDot final : public QWidget {
 public:
  SyncToneDot(ds::Argb color, const ds::Scale& scale, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(scale.size(10, 10));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ds::to_qcolor(color_));
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  ds::Argb color_;
};

// The switch has no default, so a compiler can warn when a new tone is added without a colour. The
// return after it covers a value outside the enum and gives the muted colour.
ds::Argb sync_tone_color(HealthTone tone, const ds::ZelviColorScheme& colors) {
  switch (tone) {
    case HealthTone::Muted: return colors.text_tertiary;
    case HealthTone::Accent: return colors.brand;
    case HealthTone::Danger: return colors.danger;
    case HealthTone::Warning: return colors.warning;
    case HealthTone::Success: return colors.success;
  }
  return colors.text_tertiary;
}

// Turns the icon name in the health card's model into an icon. A name not listed here, the empty
// one included, falls back to the sync icon, so a new name in the model needs a line here to show
// up.
ds::ZelviIcons sync_icon_named(const std::string& name) {
  if (name == "cloud") return ds::ZelviIcons::cloud;
  if (name == "refresh") return ds::ZelviIcons::refresh;
  if (name == "mail") return ds::ZelviIcons::mail;
  return ds::ZelviIcons::sync;
}

// The card is made without a parent and gets one when the caller adds it to a layout. Title and
// subtitle are joined for the accessible name, so \"WebDAV\" is announced together with its
// description.
QWidget* sync_method_card(ds::ZelviIcons icon, const std::string& title, const std::string& subtitle,
                          std::function<void()> action, const ds::Scale& scale) {
  auto* card = new SyncTapRow(std::move(action), title + ", " + subtitle);
  const auto& colors = ds::zelvi_light_colors();
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(scale.px(14), scale.px(12), scale.px(12), scale.px(12));
  row->setSpacing(scale.px(12));
  row->addWidget(new SyncPageIcon(icon, 20, std::nullopt, scale, card), 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(scale.px(2));
  texts->addWidget(sync_page_label(title, ds::ZelviText::row_title(colors).with_weight(600), scale, card));
  texts->addWidget(sync_page_label(subtitle, ds::ZelviText::row_subtitle(colors), scale, card));
  row->addLayout(texts, 1);
  row->addWidget(new SyncPageIcon(ds::ZelviIcons::chevron_right, 14, std::nullopt, scale, card), 0, Qt::AlignVCenter);
  return card;
}

QWidget* sync_group_header(const std::string& title, const std::string& subtitle, const ds::Scale& scale) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(4));
  const auto& colors = ds::zelvi_light_colors();
  column->addWidget(sync_page_label(title, ds::ZelviText::card_title(colors), scale, box));
  // An empty subtitle adds no label, so the header keeps no blank line under its title; build_form
  // relies on this.
  if (!subtitle.empty()) column->addWidget(sync_page_label(subtitle, ds::ZelviText::row_subtitle(colors), scale, box));
  return box;
}

// Danger tints the leading icon and the title alone; the value and the chevron keep their normal
// colours. An empty action gives a disabled row, as in SyncTapRow.
QWidget* sync_action_row(ds::ZelviIcons icon, const std::string& title, const std::string& value, bool danger,
                         std::function<void()> action, const ds::Scale& scale, const ds::ZelviColorScheme& colors) {
  auto* tap = new SyncTapRow(std::move(action), title);
  auto* row = new QHBoxLayout(tap);
  row->setContentsMargins(scale.px(14), scale.px(11), scale.px(12), scale.px(11));
  row->setSpacing(scale.px(10));
  const std::optional<ds::Argb> tint = danger ? std::optional<ds::Argb>(colors.danger) : std::nullopt;
  row->addWidget(new SyncPageIcon(icon, 16, tint, scale, tap), 0, Qt::AlignVCenter);
  auto style = ds::ZelviText::row_title(colors);
  if (danger) style = style.with_color(colors.danger);
  row->addWidget(sync_page_label(title, style, scale, tap), 1);
  if (!value.empty()) {
    auto* shown = sync_page_label(value, ds::ZelviText::row_subtitle(colors), scale, tap);
    // The value stays on one line while the title has the stretch, so in a narrow window it is the
    // title that wraps.
    shown->setWordWrap(false);
    shown->setObjectName(QStringLiteral("row_value"));
    row->addWidget(shown, 0, Qt::AlignRight);
  }
  row->addWidget(new SyncPageIcon(ds::ZelviIcons::chevron_right, 14, std::nullopt, scale, tap), 0, Qt::AlignVCenter);
  return tap;
}

// The input starts with the text held in the form and reports each edit through changed. The
// callbacks passed in here just write to the form: a rebuild from there would replace the field
// while the user is typing in it.
ds::ZelviInput* sync_form_input(const std::string& initial, std::optional<ds::ZelviIcons> icon,
                                std::optional<std::string> placeholder, bool obscure,
                                std::function<void(const QString&)> changed, const ds::Scale& scale) {
  ds::ZelviInputOptions options;
  options.initial_text = QString::fromStdString(initial);
  options.icon = icon;
  if (placeholder) options.placeholder = QString::fromStdString(*placeholder);
  options.obscure = obscure;
  options.autocorrect = false;
  options.on_changed = std::move(changed);
  return new ds::ZelviInput(std::move(options), scale);
}

// Label, input and hint go in that order, with no label for an empty hint. The labels are made
// without a parent, so the column must already belong to a widget, or be given to one later, for
// them to be owned.
void sync_add_field(QVBoxLayout& column, const std::string& label, QWidget* input, const std::string& hint,
                    const ds::Scale& scale, const ds::ZelviColorScheme& colors) {
  column.addWidget(sync_page_label(label, ds::ZelviText::row_title(colors).with_weight(500), scale, nullptr));
  column.addWidget(input);
  if (!hint.empty()) column.addWidget(sync_page_label(hint, ds::ZelviText::caption(colors), scale, nullptr));
}

}  // namespace

// parts.scope must not be null: both services are taken from it before the body runs. The scope is
// also captured by reference and by pointer below, so it has to outlive the page and the dialogs
// opened from it.
SyncSettingsPage::SyncSettingsPage(SyncSettingsPageParts parts, QWidget* parent)
    : QWidget(parent),
      parts_(std::move(parts)),
      sync_(app_core::state::collaborator(*parts_.scope, core::sync_service_provider)),
      vault_(app_core::state::collaborator(*parts_.scope, core::vault_service_provider)) {
  setObjectName(QStringLiteral("sync_settings_page"));
  auto& scope = *parts_.scope;
  const auto& texts = l10n::localizations_for(scope.read(core::locale_provider));
  SyncPageHooks hooks;
  // Hooks and listeners can be called after the page is gone, so they hold this guarded pointer
  // and test it before they touch the page. Those that don't need the page capture the handles
  // they use instead.
  QPointer<SyncSettingsPage> self(this);
  // Several changes in one turn of the event loop lead to one rebuild. Waiting for the next turn
  // also keeps the widgets alive while the handler that caused the change is still running.
  hooks.changed = [self] {
    if (!self || self->rebuild_queued_) return;
    self->rebuild_queued_ = true;
    QTimer::singleShot(0, self.data(), [self] {
      if (!self) return;
      // Cleared before the rebuild, so that a change reported during it queues another one instead
      // of being lost.
      self->rebuild_queued_ = false;
      self->rebuild();
    });
  };
  // May be null, in which case messages are dropped. The page does not own it and the hooks keep
  // the bare pointer, so it must live as long as they can be called.
  auto* toasts = parts_.toasts;
  hooks.toast = [toasts](const std::string& text) {
    if (toasts) toasts->show(text);
  };
  hooks.toast_info = [toasts](const std::string& text) {
    if (toasts) toasts->show_info(text, std::chrono::milliseconds(4000));
  };
  hooks.toast_error = [toasts](const std::string& text) {
    if (toasts) toasts->show_error(text);
  };
  // Dialogs are laid over the given root, or over the page itself when none is given.
  QWidget* root = parts_.root ? parts_.root : this;
  const auto scale = parts_.scale;
  // Turns the confirm dialog's layered answer into a plain bool for the controller. The promise is
  // captured by copy, so the callback can still complete it after this function has returned its
  // future.
  confirm_ = [root, scale](const ConfirmRequest& request) {
    ds::ConfirmOptions options;
    options.title = QString::fromStdString(request.title);
    options.message = QString::fromStdString(request.message);
    options.confirm_label = QString::fromStdString(request.confirm_label);
    options.danger_confirm = request.danger;
    app_core::async::Promise<bool, core::ServiceError> answered;
    ds::ConfirmDialog::show(*root, std::move(options), scale)
        .then(nullptr, [answered](ds::ConfirmFuture::Result answer) mutable {
          // Just an explicit yes counts. A failed dialog, an empty answer and a no all complete
          // with false, so the caller needs no error path and does not go ahead by mistake.
          answered.complete(answer && *answer && **answer);
        });
    return answered.future();
  };
  // The hook gets a copy, because the device sync dialog asks its questions through confirm_ as
  // well.
  hooks.confirm = confirm_;
  DialogContext dialogs{root, &scope, &texts, toasts, scale};
  hooks.resolve_conflicts = [dialogs](std::vector<core::PendingConflict> conflicts) {
    return show_sync_conflict_dialog(dialogs, std::move(conflicts));
  };
  // Runs the password flow for taking over the vault at the sync target. The service handles are
  // captured by copy, so the flow does not depend on the page staying open.
  hooks.adopt = [dialogs, &scope, sync = sync_, vaults = vault_, biometric = parts_.biometric_name](bool rejoin) {
    AdoptFlowParts flow;
    // The flag picks the service call: true rejoins a vault whose keys were changed, false adopts
    // the remote vault and merges this device's items into it.
    flow.submit = [sync, rejoin](const base::SecretString& password) {
      return rejoin ? sync->rejoin_rekeyed_vault(password) : sync->adopt_remote_vault_and_merge(password);
    };
    flow.set_adopting = [&scope](bool on) { scope.set(core::adopting_vault_provider, on); };
    // The vault changed under this device: its items first, then what is read of it.
    flow.reload = [&scope, vaults]() -> core::Task<void> {
      // The invalidations wait for the reload, so whoever reads these providers next sees the
      // replaced vault and not the old one. The result is not looked at, so they are dropped after
      // a failed reload too.
      return vaults->reload_replaced_vault().then(nullptr, [&scope](core::Task<void>::Result) {
        scope.invalidate(core::vault_info_provider);
        scope.invalidate(core::vault_list_provider);
        scope.invalidate(core::sync_status_provider);
        // The master password changed with the vault: the biometric key no longer opens it.
        scope.invalidate(auth::biometric_capability_provider);
      });
    };
    flow.biometric_name = biometric;
    return show_adopt_vault_flow(dialogs, rejoin, std::move(flow));
  };
  auto navigator = parts_.navigator;
  hooks.leave = [navigator] {
    if (navigator && navigator->can_pop()) navigator->pop();
  };
  auto launcher = parts_.launcher;
  hooks.open_url = [launcher](const QUrl& url) {
    // Any scheme but https is refused with false before the launcher sees the address, and so is a
    // missing launcher. QUrl stores the scheme in lower case, so an address typed with HTTPS
    // passes.
    if (!launcher || url.scheme() != QStringLiteral("https")) return core::Task<bool>::ready(false);
    return launcher->open_external(url);
  };
  // The page passes itself as the view, which is how the controller knows that it is still shown.
  // The hooks are moved away here, so they must be complete before this line.
  controller_ = std::make_unique<SyncSettingsController>(this, scope, texts, std::move(hooks));
  // The caller's own action wins; the default is filled in just when there is none. Storing it in
  // parts_ lets the body builders test and call one member in both cases.
  if (!parts_.open_update_check)
    parts_.open_update_check = [dialogs, launcher = parts_.launcher] {
      AboutOpening opening;
      opening.root = dialogs.host;
      opening.launcher = launcher;
      (void)open_about_dialog(dialogs, std::move(opening));
    };
  if (!parts_.open_device_sync)
    parts_.open_device_sync = [self, dialogs] {
      if (self) (void)self->show_device_sync(dialogs);
    };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new SettingsSubPageBar(QString::fromStdString(std::string(texts.sync_page_title())),
                                     parts_.navigator.get(), scale);
  column->addWidget(bar);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("sync_settings_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edge_fade_expanded(*column, scroll);
  // The title bar and this scroll area stay for the life of the page; rebuild replaces just the
  // content of the scroll area.
  body_ = scroll;

  (void)scope.read(core::sync_status_provider);
  (void)scope.read(core::current_vault_id_provider);
  (void)scope.read(core::deeplink_oauth_callback_provider);
  subscriptions_.push_back(scope.listen(core::sync_status_provider, [self](const auto&, const auto&) {
    if (self) self->controller_->status_changed();
  }));
  subscriptions_.push_back(
      scope.listen(core::current_vault_id_provider, [self](const auto& previous, const auto& next) {
        // A switch needs two loaded values that differ. Going from loading to vault A is a first
        // load and from A to A is a refresh; neither must reset the page, while A to B does.
        if (!self || !previous.data() || !next.data() || *previous.data() == *next.data()) return;
        self->controller_->vault_switched();
      }));
  subscriptions_.push_back(scope.listen(core::deeplink_oauth_callback_provider, [self](const auto&, const auto& next) {
    // The callback value can also become empty, and that is not a sign-in to handle.
    if (self && next) self->controller_->on_oauth_callback(*next);
  }));
  // Tokens from a sign-in and a typed password do not outlive the unlocked vault.
  subscriptions_.push_back(scope.listen(core::is_unlocked_provider, [self](bool, bool unlocked) {
    if (self && !unlocked) self->controller_->form().drop_secrets();
  }));
  // Coming back to the app refreshes the LAN server's state.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [self](Qt::ApplicationState state) {
    if (self && state == Qt::ApplicationActive) self->controller_->refresh_lan_server();
  });
  // The listener hears later changes, so a status that is already there is taken in by hand. The
  // direct rebuild at the end then gives the page a body before it is first painted, without
  // waiting for a queued one.
  controller_->status_changed();
  controller_->refresh_lan_server();
  rebuild();
}

// The controller is held by a unique_ptr, which needs the complete type at the point where it is
// destroyed.
SyncSettingsPage::~SyncSettingsPage() = default;

// Answers false while the current vault or the list is still loading, and when the current id is
// not in the list. The page then shows the actions of an ordinary vault.
bool SyncSettingsPage::current_vault_is_shared() const {
  const auto current = parts_.scope->read(core::current_vault_id_provider);
  const auto vaults = parts_.scope->read(core::vault_list_provider);
  if (!current.data() || !vaults.data()) return false;
  for (const auto& vault : *vaults.data())
    if (vault.id == *current.data()) return vault.is_shared;
  return false;
}

// Builds the body anew each time instead of updating widgets in place, so no widget may be kept
// across calls. Anything that must survive, such as typed text or an open advanced section, has to
// be in the controller's form.
void SyncSettingsPage::rebuild() {
  // The cast is unchecked and relies on the constructor having stored the QScrollArea in body_.
  auto* scroll = static_cast<QScrollArea*>(body_);
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("sync_settings_body"));
  auto* outer = new QHBoxLayout(holder);
  const auto& scale = parts_.scale;
  outer->setContentsMargins(scale.px(20), scale.px(16), scale.px(20), scale.px(24));
  auto* centre = new QWidget(holder);
  centre->setMaximumWidth(scale.px(sync_page_max_width));
  auto* column = new QVBoxLayout(centre);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(12));
  outer->addStretch(1);
  // The middle takes nearly all the width until it meets its maximum; after that the two outer
  // stretches share the rest and centre it. With 510 pixels free, below the maximum, the split is
  // about 5, 500 and 5.
  outer->addWidget(centre, 100);
  outer->addStretch(1);
  // The mode is worked out afresh from the status and the form, so clearing form.target or a
  // change of status is enough to move between the three bodies.
  switch (controller_->body().mode) {
    case SyncPageMode::Picker: build_picker(*column); break;
    case SyncPageMode::Form: build_form(*column); break;
    case SyncPageMode::Configured: build_configured(*column); break;
  }
  column->addStretch(1);
  // The scroll area takes ownership of the holder and deletes the previous one with all its
  // children. It comes last, so the new body is complete when it is shown.
  scroll->setWidget(holder);
}

// Offers the methods a user can start from here. While the form is busy the cards get empty
// actions, which leaves them visible but dimmed and dead to clicks.
void SyncSettingsPage::build_picker(QVBoxLayout& column) {
  auto& c = *controller_;
  const auto& texts = c.texts();
  const auto& scale = parts_.scale;
  const bool busy = c.form().busy;
  if (c.body().keep_current_button) {
    auto* keep = sync_page_button(
        std::string(texts.sync_page_keep_current_method()), [this] { controller_->keep_current_method(); },
        ds::ZelviButtonVariant::ghost, scale, false, ds::ZelviIcons::close);
    keep->setObjectName(QStringLiteral("keep_current_method"));
    column.addWidget(keep, 0, Qt::AlignRight);
  }
  column.addWidget(sync_group_header(std::string(texts.sync_page_choose_method()),
                                     std::string(texts.sync_page_choose_method_sub()), scale));
  if (const auto& retired = c.form().retired_provider)
    column.addWidget(new ds::HintCard(
        {ds::ZelviIcons::info, ds::HintTone::neutral, QString::fromStdString(retired_provider_title(texts, *retired)),
         QString::fromStdString(retired_provider_text(texts)), false},
        scale));
  // Makes the click action for a method id, or an empty one while busy. The id is copied into the
  // closure, because the string passed in is gone by the time of the click.
  auto pick_action = [this, busy](std::string id) -> std::function<void()> {
    if (busy) return {};
    return [this, id] { controller_->on_pick(id); };
  };
  // Syncing with another computer has no form on this page, so its card opens the device sync
  // dialog and does not go through on_pick. Without such an action the card is disabled.
  std::function<void()> devices;
  if (!busy && parts_.open_device_sync) devices = parts_.open_device_sync;
  auto* lan = sync_method_card(ds::ZelviIcons::device, std::string(texts.sync_page_lan()),
                               std::string(texts.sync_page_lan_sub()), devices, scale);
  lan->setObjectName(QStringLiteral("method_lan"));
  column.addWidget(lan);
  auto* webdav = sync_method_card(ds::ZelviIcons::globe, "WebDAV", std::string(texts.sync_page_webdav_sub()),
                                  pick_action("webdav"), scale);
  webdav->setObjectName(QStringLiteral("method_webdav"));
  column.addWidget(webdav);
  // A build without a Dropbox app key could not sign in: no card to start what cannot finish.
  if (!dropbox_sign_in_available()) return;
  // This card must stay the last one: anything added below the return above would be missing in a
  // build where Dropbox sign-in is not available.
  auto* dropbox = sync_method_card(ds::ZelviIcons::cloud, "Dropbox", std::string(texts.sync_page_dropbox_sub()),
                                   pick_action("dropbox"), scale);
  dropbox->setObjectName(QStringLiteral("method_dropbox"));
  column.addWidget(dropbox);
}

// Shows the fields of form.target in one card. A target without a branch here, such as \"lan\",
// gives an empty card. The target strings are the ids used by the picker and the controller, so
// they must match exactly.
QWidget* SyncSettingsPage::backend_form() {
  auto& c = *controller_;
  auto& form = c.form();
  const auto& texts = c.texts();
  const auto& scale = parts_.scale;
  const auto& colors = ds::zelvi(this);
  auto* card = new ds::ZelviCard(scale);
  card->setObjectName(QStringLiteral("backend_form"));
  // The cast is unchecked: the card has to bring a vertical layout of its own.
  auto* column = static_cast<QVBoxLayout*>(card->layout());
  column->setSpacing(scale.px(8));
  // Points into the controller's form, which stays the same object from one rebuild to the next,
  // so the field callbacks can write through it.
  auto* f = &form;
  // The picker has no card for this target, so the branch serves a form whose target was set in
  // another way.
  if (form.target == "local_folder") {
    sync_add_field(*column, std::string(texts.sync_page_local_folder()),
                   sync_form_input(
                       form.local_path, ds::ZelviIcons::folder, "~/Dropbox/Orbalen", false,
                       [f](const QString& t) { f->local_path = t.toStdString(); }, scale),
                   std::string(texts.sync_page_local_folder_hint()), scale, colors);
  } else if (form.target == "webdav") {
    auto* url = sync_form_input(
        form.webdav_url, ds::ZelviIcons::globe, "https://...", false,
        [f](const QString& t) { f->webdav_url = t.toStdString(); }, scale);
    url->setObjectName(QStringLiteral("webdav_url"));
    sync_add_field(*column, std::string(texts.sync_page_webdav_url()), url,
                   texts.sync_page_example("https://dav.jianguoyun.com/dav/"), scale, colors);
    auto* user = sync_form_input(
        form.webdav_user, std::nullopt, std::nullopt, false,
        [f](const QString& t) { f->webdav_user = t.toStdString(); }, scale);
    user->setObjectName(QStringLiteral("webdav_user"));
    sync_add_field(*column, std::string(texts.sync_page_username()), user, "", scale, colors);
    // Filled from the form like the other fields, though obscured; otherwise opening the advanced
    // section, which rebuilds the page, would empty the password. Each edit replaces the stored
    // secret with a new one.
    auto* password = sync_form_input(
        std::string(form.webdav_password.view()), std::nullopt, std::nullopt, true,
        [f](const QString& t) { f->webdav_password = base::SecretString(t.toStdString()); }, scale);
    password->setObjectName(QStringLiteral("webdav_password"));
    sync_add_field(*column, std::string(texts.sync_page_password()), password,
                   std::string(texts.sync_page_password_hint()), scale, colors);
    // Whether the section is open is decided by webdav_advanced_open from the whole form, while
    // the button flips just the webdav_advanced flag. Use the function and not the flag when
    // testing for an open section.
    const bool open = webdav_advanced_open(form);
    column->addWidget(sync_page_button(
                          std::string(texts.join_webdav_advanced()),
                          [this, f] {
                            // No controller method is involved, so nothing would call the changed
                            // hook; the page has to be rebuilt here for the fingerprint field to
                            // appear or go.
                            f->webdav_advanced = !f->webdav_advanced;
                            rebuild();
                          },
                          ds::ZelviButtonVariant::ghost, scale, false,
                          open ? ds::ZelviIcons::chevron_down : ds::ZelviIcons::chevron_right),
                      0, Qt::AlignLeft);
    if (open)
      sync_add_field(*column, std::string(texts.sync_page_certificate_fingerprint()),
                     sync_form_input(
                         form.webdav_cert, ds::ZelviIcons::shield, "aa:bb:cc… / aabbcc…", false,
                         [f](const QString& t) { f->webdav_cert = t.toStdString(); }, scale),
                     std::string(texts.sync_page_certificate_fingerprint_hint()), scale, colors);
  } else if (form.target == "dropbox") {
    // A sign-in address is held in the form, so it is shown in full on a line below the waiting
    // text.
    if (form.auth_url)
      column->addWidget(new ds::HintCard({ds::ZelviIcons::info, ds::HintTone::neutral, std::nullopt,
                                          QString::fromStdString(std::string(texts.sync_page_dropbox_waiting())) +
                                              "\n" + QString::fromStdString(*form.auth_url),
                                          false},
                                         scale));
    // A held token changes the button from connect to authorize again, along with the hint below
    // it. The button stays usable when signed in, so the account can be renewed or replaced; just
    // a busy form disables it.
    const bool signed_in = form.holds_dropbox_token();
    column->addWidget(sync_page_label(std::string(texts.sync_page_dropbox_account()),
                                      ds::ZelviText::row_title(colors).with_weight(500), scale, nullptr));
    column->addWidget(
        sync_page_button(
            signed_in ? std::string(texts.join_dropbox_reauthorize()) : std::string(texts.join_dropbox_connect()),
            [this] { controller_->connect_dropbox(); }, ds::ZelviButtonVariant::secondary, scale, form.busy,
            ds::ZelviIcons::shield),
        0, Qt::AlignLeft);
    column->addWidget(sync_page_label(signed_in ? std::string(texts.join_dropbox_connected_hint())
                                                : std::string(texts.sync_page_dropbox_connect_hint()),
                                      ds::ZelviText::caption(colors), scale, nullptr));
    // Same arrangement as the WebDAV section: the function decides, the button flips its own flag
    // and rebuilds.
    const bool open = dropbox_advanced_open(form);
    column->addWidget(sync_page_button(
                          std::string(texts.join_webdav_advanced()),
                          [this, f] {
                            f->dropbox_advanced = !f->dropbox_advanced;
                            rebuild();
                          },
                          ds::ZelviButtonVariant::ghost, scale, false,
                          open ? ds::ZelviIcons::chevron_down : ds::ZelviIcons::chevron_right),
                      0, Qt::AlignLeft);
    if (open)
      sync_add_field(*column, std::string(texts.sync_page_dropbox_folder()),
                     sync_form_input(
                         form.dropbox_folder, ds::ZelviIcons::folder, "/Orbalen", false,
                         [f](const QString& t) { f->dropbox_folder = t.toStdString(); }, scale),
                     std::string(texts.sync_page_dropbox_folder_hint()), scale, colors);
  } else if (form.target == "icloud") {
    // No fields here, just a warning that this method is not supported.
    column->addWidget(
        new ds::HintCard({ds::ZelviIcons::shield, ds::HintTone::warning,
                          QString::fromStdString(std::string(texts.sync_page_icloud_unsupported())),
                          QString::fromStdString(std::string(texts.sync_page_icloud_unsupported_sub())), false},
                         scale));
  }
  return card;
}

// Lays out the chosen method's form: heading with the way back, the fields, the last error if
// there is one, then the save button.
void SyncSettingsPage::build_form(QVBoxLayout& column) {
  auto& c = *controller_;
  auto& form = c.form();
  const auto& texts = c.texts();
  const auto& scale = parts_.scale;
  const auto& colors = ds::zelvi(this);
  auto* header = new QHBoxLayout;
  header->addWidget(sync_group_header(target_label(texts, form.target), "", scale), 1);
  auto* change = sync_page_button(
      std::string(texts.sync_page_change_method()),
      [this] {
        auto& f = controller_->form();
        // An empty target sends the page back to the picker. The error goes with it, or it would
        // turn up under the next method's form; the typed fields are left in the form.
        f.target.clear();
        f.error.reset();
        rebuild();
      },
      ds::ZelviButtonVariant::secondary, scale, form.busy);
  change->setObjectName(QStringLiteral("change_method"));
  header->addWidget(change, 0, Qt::AlignTop);
  column.addLayout(header);
  column.addWidget(backend_form());
  if (form.error) {
    auto* error = new ds::HintCard(
        {ds::ZelviIcons::shield_alert, ds::HintTone::danger, std::nullopt, QString::fromStdString(*form.error), true},
        scale);
    error->setObjectName(QStringLiteral("form_error"));
    column.addWidget(error);
  }
  // Hiding and disabling are separate rules: hide_save takes the button away altogether, while
  // cannot_save or a running action leaves it in place but greyed out.
  if (!hide_save(form)) {
    auto* save = sync_page_button(
        save_label(texts, form), [this] { controller_->save(); }, ds::ZelviButtonVariant::primary, scale,
        form.busy || cannot_save(form));
    save->setObjectName(QStringLiteral("save_button"));
    column.addWidget(save, 0, Qt::AlignLeft);
  }
  (void)colors;
}

// Shows a vault that has a method: the health card, progress while busy, the last run, then the
// actions. The status may be null when none has been heard yet, so each use of it below is
// guarded.
void SyncSettingsPage::build_configured(QVBoxLayout& column) {
  auto& c = *controller_;
  auto& form = c.form();
  const auto& texts = c.texts();
  const auto& scale = parts_.scale;
  const auto& colors = ds::zelvi(this);
  const bool busy = form.busy;
  const auto* status = c.status();
  // All decisions about tone, words and the offered fix are made in the model, from the status,
  // the busy flag and the present time. The code below just places them, so a new health state
  // belongs in the model.
  const auto model = sync_health_card_model(status, busy, texts, QDateTime::currentDateTime());

  // The health card.
  auto* health = new ds::ZelviCard(scale);
  health->setObjectName(QStringLiteral("sync_health_card"));
  auto* row = new QHBoxLayout;
  static_cast<QVBoxLayout*>(health->layout())->addLayout(row);
  row->setSpacing(scale.px(10));
  row->addWidget(new SyncToneDot(sync_tone_color(model.tone, colors), scale, health), 0, Qt::AlignTop);
  auto* words = new QVBoxLayout;
  words->setSpacing(scale.px(4));
  auto* title = sync_page_label(model.title, ds::ZelviText::card_title(colors), scale, health);
  title->setObjectName(QStringLiteral("health_title"));
  words->addWidget(title);
  if (!model.text.empty()) {
    auto* text = sync_page_label(model.text, ds::ZelviText::row_subtitle(colors), scale, health);
    text->setObjectName(QStringLiteral("health_text"));
    words->addWidget(text);
  }
  QWidget* fix_button = nullptr;
  if (model.button) {
    const auto fix = model.button->fix;
    std::function<void()> action;
    if (!busy) {
      // The values are copied into the closure because the status may have been replaced by the
      // time of the click. The button then acts on the state it was drawn for, and the error
      // handed on is the one the user saw.
      action = [this, fix, rekeyed = model.rekeyed, status_error = status ? status->last_error : std::nullopt] {
        auto& ctl = *controller_;
        // A button without a fix of its own means a plain new run, the same as Retry.
        if (!fix || *fix == SyncFix::Retry) {
          ctl.sync_now();
        } else if (*fix == SyncFix::Adopt) {
          // The rekeyed flag becomes the rejoin argument, which in the adopt hook chooses between
          // rejoining the vault with its new password and merging into a foreign one.
          ctl.adopt(rekeyed);
        } else if (*fix == SyncFix::Reindex) {
          ctl.reindex();
        } else if (*fix == SyncFix::Reconnect) {
          ctl.start_change_method();
        } else if (*fix == SyncFix::Upgrade) {
          if (parts_.open_update_check) parts_.open_update_check();
        } else if (*fix == SyncFix::Contact) {
          // The last error travels with the route as its argument, so the feedback page can
          // receive it; it is empty when the status holds none.
          if (parts_.navigator) parts_.navigator->push("/settings/feedback", status_error);
        }
      };
    }
    auto* button =
        sync_page_button(model.button->label, action,
                         model.button->primary ? ds::ZelviButtonVariant::primary : ds::ZelviButtonVariant::secondary,
                         scale, busy, sync_icon_named(model.button->icon));
    button->setObjectName(QStringLiteral("health_button"));
    fix_button = button;
    // A button with under_text goes into the column of words. Otherwise it waits in fix_button
    // until the words are in the row, so that it ends up to their right.
    if (model.button->under_text) words->addWidget(button, 0, Qt::AlignLeft);
  }
  if (model.retry_link)
    words->addWidget(sync_page_button(
                         std::string(texts.sync_page_retry()), [this] { controller_->sync_now(); },
                         ds::ZelviButtonVariant::ghost, scale, false),
                     0, Qt::AlignLeft);
  row->addLayout(words, 1);
  // fix_button is set just where model.button has a value, so testing it first makes the access to
  // model.button valid.
  if (fix_button && !model.button->under_text) row->addWidget(fix_button, 0, Qt::AlignTop);
  column.addWidget(health);

  if (busy) {
    // The bar asks the service for its progress through its own handle and not through the page.
    // It exists just while the form is busy: the rebuild that follows the end of the action leaves
    // it out.
    auto* bar = new SyncProgressBar([service = sync_] { return service->progress(); }, texts, scale);
    bar->setMinimumHeight(scale.px(32));
    column.addWidget(bar);
  }
  if (const auto& retired = form.retired_provider)
    column.addWidget(new ds::HintCard(
        {ds::ZelviIcons::info, ds::HintTone::neutral, QString::fromStdString(retired_provider_title(texts, *retired)),
         QString::fromStdString(retired_provider_text(texts)), false},
        scale));
  // Present once a run has left its result in the form; before that the page goes from the health
  // card straight to the actions.
  if (const auto& run = form.last_run) {
    auto* card = new ds::ZelviCard(scale);
    card->setObjectName(QStringLiteral("last_run_card"));
    auto* lines = static_cast<QVBoxLayout*>(card->layout());
    auto* head = new QHBoxLayout;
    head->addWidget(new SyncPageIcon(ds::ZelviIcons::sync, 14, std::nullopt, scale, card));
    head->addWidget(sync_page_label(std::string(texts.sync_page_last_sync()),
                                    ds::ZelviText::row_title(colors).with_weight(600), scale, card),
                    1);
    head->addWidget(
        sync_page_label(std::to_string(run->elapsed_ms()) + " ms", ds::ZelviText::caption(colors), scale, card));
    lines->addLayout(head);
    auto* stats = new QHBoxLayout;
    for (const auto& stat : last_run_stats(*run, texts)) {
      auto* cell = new QVBoxLayout;
      cell->addWidget(sync_page_label(stat.label, ds::ZelviText::row_subtitle(colors), scale, card));
      auto figure = ds::ZelviText::card_title(colors);
      // Figures use fixed-width digits, and those marked as a warning take the warning colour, so
      // a problem stands out from the ordinary counts.
      figure.monospace = true;
      if (stat.warning) figure = figure.with_color(colors.warning);
      cell->addWidget(sync_page_label(std::to_string(stat.value), figure, scale, card));
      stats->addLayout(cell);
    }
    lines->addLayout(stats);
    for (const auto& warning : last_run_warning_rows(run->warnings, texts))
      lines->addWidget(
          sync_page_label(warning, ds::ZelviText::row_subtitle(colors).with_color(colors.warning), scale, card));
    column.addWidget(card);
  }

  // The actions. A shared vault's sync is managed on the shared-vault pages.
  if (current_vault_is_shared()) {
    auto navigator = parts_.navigator;
    // A shared vault gets this one row and the function returns after it, so changing the method
    // and stopping are not offered here. Put a row meant for both kinds of vault above this block.
    column.addWidget(sync_action_row(
        ds::ZelviIcons::people, std::string(texts.sync_page_shared_vault()), "", false,
        [navigator] {
          if (navigator) navigator->push("/settings/shared-vaults");
        },
        scale, colors));
    return;
  }
  // Empty when there is no status or it names no provider. The device row below then shows the
  // offer text; with \"lan\" it says that this vault is already connected.
  const std::string provider = status && status->provider ? *status->provider : std::string();
  auto* change = sync_action_row(
      ds::ZelviIcons::sync, std::string(texts.sync_page_change_sync_method()), target_label(texts, provider), false,
      busy ? std::function<void()>() : [this] { controller_->start_change_method(); }, scale, colors);
  change->setObjectName(QStringLiteral("change_sync_method"));
  column.addWidget(change);
  std::function<void()> devices;
  if (!busy && parts_.open_device_sync) devices = parts_.open_device_sync;
  column.addWidget(sync_action_row(
      ds::ZelviIcons::device, std::string(texts.sync_page_lan()),
      provider == "lan" ? std::string(texts.sync_page_lan_connected()) : std::string(texts.sync_page_lan_offer()),
      false, devices, scale, colors));
  // Stopping goes through pick_target with an empty id, which stands for no method. While busy the
  // row is disabled, so a run in progress is not cut off from here.
  auto* stop = sync_action_row(
      ds::ZelviIcons::close, std::string(texts.sync_page_stop_syncing()), "", true,
      busy ? std::function<void()>() : [this] { controller_->pick_target(""); }, scale, colors);
  stop->setObjectName(QStringLiteral("stop_syncing"));
  column.addWidget(stop);
}

// Opens the dialog for syncing between devices and connects it to this page. The dialog works
// through hooks that test the guarded pointer, so with the page gone they return an empty value, a
// finished task or false instead of reaching into it.
core::Task<void> SyncSettingsPage::show_device_sync(const DialogContext& dialogs) {
  auto& scope = *parts_.scope;
  DeviceSyncDialogParts dialog;
  dialog.sync = sync_;
  // Preferences are passed on just when they are loaded; otherwise the dialog keeps the field's
  // default.
  if (auto preferences = scope.read(core::preferences_service_provider)) dialog.preferences = *preferences;
  QPointer<SyncSettingsPage> self(this);
  dialog.hooks.status = [self]() -> const core::SyncStatus* { return self ? self->controller_->status() : nullptr; };
  dialog.hooks.pick_join = [self, dialogs, sync = sync_](ConfirmTarget confirm_target,
                                                         std::optional<std::string> current) {
    return pick_lan_join(QPointer<QObject>(self.data()), dialogs, sync, std::move(confirm_target), std::move(current));
  };
  dialog.hooks.conflict_policy = [self]() -> std::optional<std::string> {
    if (!self) return std::nullopt;
    return self->controller_->form().conflict_policy;
  };
  dialog.hooks.page_busy = [self](bool busy) {
    if (self) self->controller_->set_busy(busy);
  };
  dialog.hooks.joined = [self] {
    if (self) self->controller_->joined_lan();
  };
  dialog.hooks.folder = [self]() -> std::optional<std::string> {
    if (!self) return std::nullopt;
    // Spaces around the path are not part of it, and a blank field means no folder: \" /data/sync
    // \" becomes \"/data/sync\", while a few spaces alone give no value.
    auto folder = QString::fromStdString(self->controller_->form().local_path).trimmed().toStdString();
    if (folder.empty()) return std::nullopt;
    return folder;
  };
  // Takes the inner step because the dialog reports its own busy state through page_busy; sync_now
  // is the entry for the page's buttons.
  dialog.hooks.sync_now = [self] { return self ? self->controller_->sync_now_inner() : core::done_task(); };
  // Goes to the scope directly and not through the page, so the status is dropped even when the
  // page has closed in the meantime.
  dialog.hooks.status_stale = [&scope] { scope.invalidate(core::sync_status_provider); };
  dialog.hooks.confirm = [self](const ConfirmRequest& request) {
    return self ? self->confirm_(request) : core::Task<bool>::ready(false);
  };
  auto* toasts = parts_.toasts;
  dialog.hooks.toast_success = [toasts](const std::string& text) {
    if (toasts) toasts->show(text);
  };
  dialog.hooks.toast_warning = [toasts](const std::string& text) {
    if (toasts) toasts->show_warning(text);
  };
  dialog.hooks.toast_error = [toasts](const std::string& text) {
    if (toasts) toasts->show_error(text);
  };
  // The LAN server's state is read again once the dialog is done, whatever its result, since the
  // page would otherwise go on showing what it knew before the dialog opened.
  return show_device_sync_dialog(dialogs, std::move(dialog)).then(nullptr, [self](core::Task<void>::Result) {
    if (self) (void)self->controller_->refresh_lan_server();
  });
}

// The page is made without a parent, so the caller has to give it one or delete it.
QWidget* make_sync_settings_route_page(SyncSettingsPageParts parts) { return new SyncSettingsPage(std::move(parts)); }

}  // namespace vault_ui::settings
