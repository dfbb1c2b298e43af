#include "apps/orbalen/main/qa_main.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include "app_core/async/future.hpp"
#include "app_core/services/account_tools.hpp"
#include "app_core/services/auth_service.hpp"
#include "app_core/services/autofill_bridge_service.hpp"
#include "app_core/services/favicon_service.hpp"
#include "app_core/services/preferences_providers.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/services/vault_providers.hpp"
#include "apps/orbalen/main/ffi_overrides.hpp"
#include "apps/orbalen/main/window_keys.hpp"
#include "apps/orbalen/services/service_task.hpp"
#include "apps/orbalen/shell/service_container.hpp"
#include "base/log.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "design_system/widgets/zelvi_toast.hpp"
#include "generated/apps/orbalen/bridge/zelvi_bridge_api.hpp"
#include "platform/desktop/channel_hub.hpp"
#include "vault_ui/auth/auth_frame.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/utils/friendly_error.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/quick_access_dialog.hpp"
#include "vault_ui/vault/quick_access_fill.hpp"
#include "vault_ui/vault/quick_access_locked_view.hpp"

namespace apps::orbalen {

namespace core = app_core::services;
namespace state = app_core::state;
namespace desktop = platform::desktop;
namespace ds = design_system;
namespace qa = vault_ui::vault::quick_access;
using app_core::models::VaultItemPtr;

namespace {

const QString qa_panel_channel = QStringLiteral("cn.tamsell.orbalen.qa_panel");
const QString qa_idle_channel = QStringLiteral("cn.tamsell.orbalen.qa_idle");
// The panel's window at zoom 1; the desktop host cuts it to the screen.
constexpr double panel_width = 820;
constexpr double panel_height = 600;

// Holds the engine's parts for the life of the panel.
struct PanelEngine : QObject {
  explicit PanelEngine(QObject* parent) : QObject(parent) {}
  std::unique_ptr<shell::ServiceContainer> container;
  std::vector<state::Subscription> subscriptions;
  std::shared_ptr<void> clipboard_flag;
};

class QaHost;

// The commands' way into the panel: its dialog, services and root view.
class PanelCommands final : public qa::QaCommandHost, public std::enable_shared_from_this<PanelCommands> {
 public:
  PanelCommands(QaHost& host, QPointer<qa::QuickAccessDialog> dialog) : host_(&host), dialog_(std::move(dialog)) {}

  const app_core::l10n::AppLocalizations& texts() const override;
  bool dialog_exists() const override { return !dialog_.isNull() && !dialog_->ended(); }
  void close_dialog() override {
    if (dialog_) dialog_->close_dialog();
  }
  VaultItemPtr loaded_detail() const override { return dialog_ ? dialog_->loaded_detail() : nullptr; }
  std::optional<qa::ShownCode> shown_code() const override { return dialog_ ? dialog_->shown_code() : std::nullopt; }
  core::Task<VaultItemPtr> fetch_detail(const std::string& id) override;
  core::Task<base::SecretString> generate_code(const base::SecretString& secret) override;
  void toast(const std::string& text) override;
  core::Task<void> copy_value_and_close(const std::string& label, base::SecretString value,
                                        const std::string& item_id) override;
  core::Task<void> copy_password_and_close(const VaultItemPtr& item) override;
  void toggle_favorite(const std::string& id) override;
  void delete_item(const std::string& id) override;
  void restore_item(const std::string& id) override;
  core::Task<bool> confirm_trash(const std::string& title, const std::string& message,
                                 const std::string& confirm_label) override;
  void show_root_action_toast(const std::string& text, std::chrono::milliseconds duration,
                              const std::string& action_label, std::function<void()> on_action,
                              std::function<void()> ended) override;
  core::Task<void> show_share(const std::string& id, const std::string& title) override;
  core::Task<void> open_in_editor(const std::string& id) override;
  void hold_close(core::Task<void> lingering) override;

 private:
  QPointer<QaHost> host_;
  QPointer<qa::QuickAccessDialog> dialog_;
};

class QaHost final : public QWidget {
 public:
  QaHost(state::Scope& scope, desktop::ChannelHub& hub, app_core::time::TimerScheduler& timers, QWidget* parent)
      : QWidget(parent),
        scope_(scope),
        hub_(hub),
        timers_(timers),
        toasts_(*this, timers),
        presenter_(toasts_),
        flow_(this, open_steps()) {
    setObjectName(QStringLiteral("quick_access_host"));
    setAttribute(Qt::WA_TranslucentBackground);
  }

  desktop::ChannelReply handle(const QString& method, const QVariant& arguments) {
    if (method == QStringLiteral("shown")) {
      const auto hints = qa::read_shown(arguments);
      qa::apply_shown(scope_, hints);
      if (hints.wake_remote) {
        // The core checks that the id is pending before anything is relayed.
        if (auto relay = scope_.read(core::remote_approval_service_provider)) (*relay)->handle_wake(*hints.wake_remote);
      }
      flow_.open();
    } else if (method == QStringLiteral("hidden")) {
      qa::apply_hidden(scope_);
      toasts_.hide();
      // Only the topmost route goes: a confirmation over the card, else the card.
      if (auto confirm = std::exchange(confirm_dismiss_, std::nullopt)) {
        confirm->complete({});
      } else if (dialog_ && !dialog_->ended()) {
        dialog_->close_dialog();
      } else if (locked_) {
        end_route();
      }
    }
    return QVariant();
  }

  // The window the host opens the panel in: its size at the zoom the main
  // window keeps ("pref.ui_zoom").
  QSize sizeHint() const override { return zoom().size(panel_width, panel_height); }
  // The zoom each card is built at when it opens: the stored zoom, held to
  // what the panel's window (cut to the screen) has room for.
  ds::Scale card_scale() const {
    const ds::Scale wanted = zoom();
    const QWidget* shown = window();
    if (shown == nullptr || shown->width() <= 0 || shown->height() <= 0) return wanted;
    const double room = std::min(shown->width() / panel_width, shown->height() / panel_height);
    return ds::Scale(std::min(wanted.factor(), std::max(room, 1.0)));
  }

  state::Scope& scope() { return scope_; }
  desktop::ChannelHub& hub() { return hub_; }
  app_core::time::TimerScheduler& timers() { return timers_; }
  vault_ui::utils::ActionView action_view() { return {this, &texts(), &presenter_, &scope_}; }
  const app_core::l10n::AppLocalizations& texts() const {
    return vault_ui::l10n::localizations_for(scope_.read(core::locale_provider));
  }
  void hold(core::Task<void> lingering) { holds_.push_back(std::move(lingering)); }
  // A confirmation is up over the card: "hidden" dismisses it alone.
  ds::DismissSignal confirmation_opened() {
    confirm_dismiss_.emplace();
    return confirm_dismiss_->future();
  }
  void confirmation_closed() { confirm_dismiss_.reset(); }
  void call_open_main(QVariantMap ids) {
    hub_.call(desktop::ChannelEnd::host, qa_panel_channel, QStringLiteral("openMain"), ids,
              [](const desktop::ChannelReply& reply) {
                if (const auto* error = std::get_if<desktop::ChannelError>(&reply))
                  base::log_line("[Orbalen][qa] openMain failed: " + desktop::failure_text(*error));
              });
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place_dialog(); }

 private:
  qa::OpenSteps open_steps() {
    return {
        .is_unlocked =
            [this] {
              auto api = scope_.read(shell::bridge_api_provider);
              if (!api) return core::Task<bool>::failed(core::ServiceError{api.error().message});
              return services::mapped<bool>((*api)->is_unlocked(), [](bool unlocked) { return unlocked; });
            },
        .set_unlocked = [this](bool unlocked) { scope_.set(core::is_unlocked_provider, unlocked); },
        .reload_items =
            [this] {
              auto vault = scope_.read(core::vault_service_provider);
              return vault ? (*vault)->refresh() : core::done_task();
            },
        .show_dialog = [this] { return show_dialog(); },
        .send_close = [this] { hub_.call(desktop::ChannelEnd::host, qa_panel_channel, QStringLiteral("close")); },
    };
  }

  // The panel's one route: the locked card while locked, else (and after
  // an unlock here) the search card. It ends when the card closes.
  core::Task<void> show_dialog() {
    route_end_.emplace();
    auto ended = route_end_->future();
    holds_.clear();
    if (scope_.read(core::is_unlocked_provider))
      open_card();
    else
      open_locked();
    return ended;
  }

  void end_route() {
    if (locked_) {
      locked_->hide();
      locked_->deleteLater();
      locked_ = nullptr;
    }
    auto lingering = std::move(holds_);
    holds_.clear();
    auto end = std::exchange(route_end_, std::nullopt);
    if (!end) return;
    app_core::async::all(std::move(lingering)).then(this, [end = *end](core::Task<void>::Result) mutable {
      end.complete({});
    });
  }

  void open_card() {
    const ds::Scale scale = card_scale();
    toasts_.set_scale(scale);
    auto* dialog = new qa::QuickAccessDialog(scope_, timers_, texts(), actions(), scale, this);
    dialog_ = dialog;
    commands_ = std::make_shared<PanelCommands>(*this, dialog_);
    dialog->on_end = [this, dialog] {
      dialog->deleteLater();
      end_route();
    };
    place_dialog();
    dialog->show();
    dialog->search_field()->setFocus();
    dialog->find_site();
  }

  void open_locked() {
    toasts_.set_scale(card_scale());
    auto* view = new qa::QaLockedView(
        scope_, timers_, texts(),
        {.idle_seconds = [this] { return idle_seconds(); }, .close = [this] { end_route(); }, .toasts = &presenter_},
        card_scale(), this);
    locked_ = view;
    view->on_unlocked = [this] { after_qa_unlock(); };
    place_dialog();
    view->show();
    view->password_field()->setFocus();
    QTimer::singleShot(0, view, [view] { view->maybe_auto_biometric(); });
  }

  // The panel engine runs no coordinator that would load the list after an
  // unlock, so it is loaded here before the search card shows.
  void after_qa_unlock() {
    auto vault = scope_.read(core::vault_service_provider);
    auto reload = vault ? (*vault)->refresh() : core::done_task();
    reload.then(this, [this](core::Task<void>::Result) {
      if (!locked_) return;
      locked_->hide();
      locked_->deleteLater();
      locked_ = nullptr;
      open_card();
    });
  }

  core::Task<QVariant> idle_seconds() {
    app_core::async::Promise<QVariant, core::ServiceError> answer;
    hub_.call(desktop::ChannelEnd::host, qa_idle_channel, QStringLiteral("idleSeconds"), {},
              [answer](const desktop::ChannelReply& reply) mutable {
                // No answer, or a failure, reads as 0 seconds.
                const auto* value = std::get_if<QVariant>(&reply);
                answer.complete(value != nullptr ? *value : QVariant());
              });
    return answer.future();
  }

  ds::Scale zoom() const {
    double stored = 1.0;
    if (auto preferences = scope_.read(core::preferences_service_provider)) stored = (*preferences)->ui_zoom();
    return ds::Scale(nearest_zoom_step(stored));
  }

  void place_dialog() {
    for (QWidget* card : {static_cast<QWidget*>(dialog_.data()), static_cast<QWidget*>(locked_.data())}) {
      if (card == nullptr) continue;
      card->adjustSize();
      card->move((width() - card->width()) / 2, (height() - card->height()) / 2);
    }
  }

  qa::QaDialogActions actions() {
    auto commands = [this] { return commands_; };
    return {
        .copy_main_and_close = [commands](const VaultItemPtr& item) { qa::copy_main_and_close(commands(), item); },
        .fill = [this](const VaultItemPtr& item, bool current_tab) { fill(item, current_tab); },
        .copy_value_and_close =
            [commands](const std::string& label, base::SecretString value, const std::string& id) {
              commands()->copy_value_and_close(label, std::move(value), id);
            },
        .fill_field = [this](const VaultItemPtr& item, const std::string& field) { fill(item, false, field); },
        .open_and_fill =
            [this](const VaultItemPtr& item) {
              auto done = [dialog = dialog_](core::Task<bool>::Result opened) {
                if (opened && *opened && dialog) dialog->close_dialog();
              };
              vault_ui::utils::open_website_and_fill(action_view(), launcher_, item).then(this, done);
            },
        .auto_fill = [this](const VaultItemPtr& item) { auto_fill(item); },
        .open_in_main =
            [this](const VaultItemPtr& item) {
              if (dialog_) dialog_->close_dialog();
              call_open_main({{QStringLiteral("selectItemId"), QString::fromStdString(item->id)}});
            },
        .run_command = [commands](qa::QaCmd cmd,
                                  const VaultItemPtr& target) { qa::run_command(commands(), cmd, target); },
        .generate_and_copy = [this] { generate_and_copy(); },
        .open_main_window = [this] { call_open_main({}); },
    };
  }

  // Into the tab that asked (or the tab in front), only where the item
  // belongs; otherwise the password is copied after a word why.
  void fill(const VaultItemPtr& item, bool current_tab, std::optional<std::string> field = std::nullopt) {
    const auto host = scope_.read(qa::qa_browser_origin_provider);
    const auto target = qa::fill_target(scope_.read(qa::qa_fill_origin_provider), host, current_tab);
    if (!target || !host || host->empty()) {
      fall_back_to_copy(item, target ? qa::FillStep::RefusedCopy : qa::fill_step({.current_tab = current_tab}));
      return;
    }
    QPointer<qa::QuickAccessDialog> dialog = dialog_;
    qa::settled_site_ids(scope_)
        .then(this,
              [this, item, host = *host](core::Task<std::optional<std::set<std::string>>>::Result ids) {
                const auto known = ids ? *ids : std::nullopt;
                if (known) return core::Task<bool>::ready(known->contains(item->id));
                // Without the core's answer, the same-site rule on the item's detail.
                return commands_->fetch_detail(item->id).then(nullptr,
                                                              [item, host](core::Task<VaultItemPtr>::Result got) {
                                                                const auto& detail = got && *got ? **got : *item;
                                                                return qa::can_fill_here(std::nullopt, detail, host);
                                                              });
              })
        .then(this, [this, item, target = *target, field, dialog](core::Task<bool>::Result may) {
          if (!dialog || dialog->ended()) return;
          if (!may || !*may) {
            fall_back_to_copy(item, qa::FillStep::RefusedCopy);
            return;
          }
          auto bridge = scope_.read(core::autofill_bridge_service_provider);
          if (!bridge) return;
          (*bridge)->enqueue_autofill(item->id, target, field).then(this, [this, dialog](auto filled) {
            if (!dialog || dialog->ended()) return;
            if (!filled) {
              presenter_.show_error(vault_ui::utils::friendly_error(vault_ui::utils::failure_of(filled.error()),
                                                                    {.context = "autofill", .table = &texts()}));
              return;
            }
            dialog->close_dialog();
          });
        });
  }

  void fall_back_to_copy(const VaultItemPtr& item, qa::FillStep step) {
    const bool zh = texts().language() == app_core::l10n::Language::Zh;
    if (dialog_ && !dialog_->ended()) {
      if (step == qa::FillStep::RefusedCopy) presenter_.show(qa::refused_fill_text(zh));
      if (step == qa::FillStep::NoTabCopy) presenter_.show(qa::no_tab_text(zh));
    }
    if (commands_) commands_->copy_password_and_close(item);
  }

  // The dialog found one suggestion for the origin that opened it; a link
  // any program may open fills only when the extension reports that same
  // origin as its active tab.
  void auto_fill(const VaultItemPtr& item) {
    auto bridge = scope_.read(core::autofill_bridge_service_provider);
    if (!bridge) return;
    QPointer<qa::QuickAccessDialog> dialog = dialog_;
    (*bridge)->active_tab_origin(std::nullopt).then(this, [this, item, dialog](auto active) {
      if (!dialog || dialog->ended()) return;
      const qa::AutoFillInputs inputs{.suggestion_count = 1,
                                      .query = "",
                                      .fill_origin = scope_.read(qa::qa_fill_origin_provider),
                                      .fill_search = scope_.read(qa::qa_fill_search_provider),
                                      .unlocked = scope_.read(core::is_unlocked_provider),
                                      .extension_active_origin = active ? *active : std::nullopt};
      if (qa::should_auto_fill(inputs)) fill(item, false);
    });
  }

  void generate_and_copy() {
    auto generator = scope_.read(core::password_generator_service_provider);
    if (!generator) return;
    (*generator)->generate().then(this, [this](core::Task<core::GeneratedPassword>::Result made) {
      if (!made) {
        presenter_.show_error(vault_ui::utils::friendly_error(vault_ui::utils::failure_of(made.error()),
                                                              {.context = "generate", .table = &texts()}));
        return;
      }
      if (!dialog_) return;
      vault_ui::utils::copy_sensitive_with_toast(action_view(), std::string(texts().qa_generated_password()),
                                                 made->password);
    });
  }

  state::Scope& scope_;
  desktop::ChannelHub& hub_;
  app_core::time::TimerScheduler& timers_;
  ds::ToastManager toasts_;
  vault_ui::utils::ToastManagerPresenter presenter_;
  vault_ui::utils::DesktopUrlLauncher launcher_;
  qa::QaOpenFlow flow_;
  QPointer<qa::QuickAccessDialog> dialog_;
  QPointer<qa::QaLockedView> locked_;
  std::optional<app_core::async::Promise<void, core::ServiceError>> route_end_;
  std::shared_ptr<PanelCommands> commands_;
  std::vector<core::Task<void>> holds_;
  std::optional<app_core::async::Promise<void, std::monostate>> confirm_dismiss_;

  friend class PanelCommands;
};

const app_core::l10n::AppLocalizations& PanelCommands::texts() const {
  return host_ ? host_->texts() : app_core::l10n::AppLocalizations::en();
}

core::Task<VaultItemPtr> PanelCommands::fetch_detail(const std::string& id) {
  if (!host_) return core::Task<VaultItemPtr>::ready(nullptr);
  auto vault = host_->scope().read(core::vault_service_provider);
  if (!vault) return core::Task<VaultItemPtr>::ready(nullptr);
  return (*vault)->fetch_detail(id);
}

core::Task<base::SecretString> PanelCommands::generate_code(const base::SecretString& secret) {
  if (!host_) return core::Task<base::SecretString>::failed(core::ServiceError{"the panel is gone"});
  auto totp = host_->scope().read(core::totp_service_provider);
  if (!totp) return core::Task<base::SecretString>::failed(core::ServiceError{totp.error().message});
  return (*totp)->generate(secret).then(nullptr, [](core::Task<core::TotpResult>::Result made) {
    return made ? std::expected<base::SecretString, core::ServiceError>(made->code)
                : std::expected<base::SecretString, core::ServiceError>(std::unexpect, made.error());
  });
}

void PanelCommands::toast(const std::string& text) {
  if (host_) host_->presenter_.show(text);
}

core::Task<void> PanelCommands::copy_value_and_close(const std::string& label, base::SecretString value,
                                                     const std::string& item_id) {
  if (!host_) return core::done_task();
  auto dialog = dialog_;
  return vault_ui::utils::copy_sensitive_with_toast(host_->action_view(), label, std::move(value), item_id)
      .then(nullptr, [dialog](core::Task<void>::Result) {
        if (dialog) dialog->close_dialog();
      });
}

core::Task<void> PanelCommands::copy_password_and_close(const VaultItemPtr& item) {
  auto self = shared_from_this();
  const auto loaded = loaded_detail();
  auto wanted = loaded && loaded->id == item->id ? core::Task<VaultItemPtr>::ready(loaded) : fetch_detail(item->id);
  return wanted.then(nullptr, [self, item](core::Task<VaultItemPtr>::Result fetched) {
    const auto detail = fetched && *fetched ? *fetched : item;
    if (!self->dialog_exists()) return core::done_task();
    if (!detail->password || detail->password->view().empty()) {
      self->toast(std::string(self->texts().quick_no_password()));
      return core::done_task();
    }
    return self->copy_value_and_close(std::string(self->texts().copy_field_password()), *detail->password, item->id);
  });
}

void PanelCommands::toggle_favorite(const std::string& id) {
  if (!host_) return;
  if (auto vault = host_->scope().read(core::vault_service_provider)) (*vault)->toggle_favorite(id);
}

void PanelCommands::delete_item(const std::string& id) {
  if (!host_) return;
  if (auto vault = host_->scope().read(core::vault_service_provider)) (*vault)->delete_item(id);
}

void PanelCommands::restore_item(const std::string& id) {
  if (!host_) return;
  if (auto vault = host_->scope().read(core::vault_service_provider)) (*vault)->restore(id);
}

core::Task<bool> PanelCommands::confirm_trash(const std::string& title, const std::string& message,
                                              const std::string& confirm_label) {
  if (!dialog_exists() || !host_) return core::Task<bool>::ready(false);
  ds::ConfirmOptions options;
  options.confirm_label = QString::fromStdString(confirm_label);
  options.message = QString::fromStdString(message);
  options.title = QString::fromStdString(title);
  options.danger_confirm = true;
  options.tone = ds::HintToneSeed::danger;
  options.icon = ds::ZelviIcons::trash;
  options.dismiss_when = host_->confirmation_opened();
  QPointer<QaHost> host = host_;
  return services::across<bool>(ds::ConfirmDialog::show(*dialog_, std::move(options), dialog_->scale()),
                                [host](ds::ConfirmFuture::Result answer) -> std::expected<bool, core::ServiceError> {
                                  if (host) host->confirmation_closed();
                                  return answer && answer->value_or(false);
                                });
}

void PanelCommands::show_root_action_toast(const std::string& text, std::chrono::milliseconds duration,
                                           const std::string& action_label, std::function<void()> on_action,
                                           std::function<void()> ended) {
  if (!host_) return ended();
  auto once = std::make_shared<std::function<void()>>(std::move(ended));
  auto finish = [once] {
    if (auto run = std::exchange(*once, nullptr)) run();
  };
  host_->toasts_.show(
      QString::fromStdString(text),
      {.duration = duration, .action_label = QString::fromStdString(action_label), .on_action = [on_action, finish] {
         on_action();
         finish();
       }});
  host_->timers().start(duration, false, finish);
}

core::Task<void> PanelCommands::show_share(const std::string& id, const std::string&) {
  // This build has no share dialog in the panel: the main window opens on the item.
  if (host_) host_->call_open_main({{QStringLiteral("selectItemId"), QString::fromStdString(id)}});
  return core::done_task();
}

core::Task<void> PanelCommands::open_in_editor(const std::string& id) {
  if (host_) host_->call_open_main({{QStringLiteral("editItemId"), QString::fromStdString(id)}});
  return core::done_task();
}

void PanelCommands::hold_close(core::Task<void> lingering) {
  if (host_) host_->hold(std::move(lingering));
}

}  // namespace

PanelSeed* find_panel_seed() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* seed = window->findChild<PanelSeed*>(QStringLiteral("orbalen_panel_seed"))) return seed;
  return nullptr;
}

QWidget* qa_panel_main(desktop::ChannelHub& hub, QWidget& panel, PanelSeed& seed) {
  design_system::install_theme(panel, design_system::ZelviTheme::light());
  panel.setAttribute(Qt::WA_TranslucentBackground);
  auto* engine = new PanelEngine(&panel);
  EngineParts parts{.hub = hub, .timers = *seed.timers, .credentials = seed.credentials};
  parts.make_relay = seed.make_relay;
  parts.notification_bus = seed.notification_bus;
  auto bindings = build_ffi_overrides(true, seed.process.preferences, seed.process.usage_stats, parts,
                                      {.all_vaults_scope = true, .has_account = true});
  bindings.push_back(state::override_value(core::favicon_service_provider, seed.favicons));
  bindings.push_back(state::override_value(
      qa::qa_set_pinned_provider, qa::SetPinned([&hub](bool pinned) {
        hub.call(desktop::ChannelEnd::host, qa_panel_channel, QStringLiteral("setPinned"),
                 QVariantMap{{QStringLiteral("pinned"), pinned}}, [](const desktop::ChannelReply& reply) {
                   if (const auto* error = std::get_if<desktop::ChannelError>(&reply))
                     base::log_line("[Orbalen][qa] setPinned failed: " + desktop::failure_text(*error));
                 });
        return core::done_task();
      })));
  engine->container =
      std::make_unique<shell::ServiceContainer>(shell::Engine::QuickAccessPanel, shell::EngineOptions{true, true, true},
                                                seed.process, seed.api, std::move(bindings));
  auto& scope = engine->container->scope();
  parts.scope->scope = &scope;
  core::bind_item_list(scope);
  vault_ui::auth::load_biometric_method(hub, scope, engine);
  engine->clipboard_flag = core::bind_sensitive_clipboard_flag(scope, seed.process.clipboard);
  auto* host = new QaHost(scope, hub, *seed.timers, &panel);
  scope.set(qa::qa_open_main_app_provider,
            qa::OpenMainApp([host](const std::optional<std::string>& select, const std::optional<std::string>& edit) {
              QVariantMap ids;
              if (edit) ids.insert(QStringLiteral("editItemId"), QString::fromStdString(*edit));
              if (select) ids.insert(QStringLiteral("selectItemId"), QString::fromStdString(*select));
              host->call_open_main(ids);
              return core::done_task();
            }));
  engine->subscriptions.push_back(qa::bind_lock_changed(scope, [&hub] {
    hub.call(desktop::ChannelEnd::host, qa_panel_channel, QStringLiteral("lockChanged"), {},
             [](const desktop::ChannelReply&) {});
  }));
  engine->setParent(host);
  hub.set_handler(desktop::ChannelEnd::ui, qa_panel_channel,
                  [host](const QString& method, const QVariant& arguments) { return host->handle(method, arguments); });
  hub.call(desktop::ChannelEnd::host, qa_panel_channel, QStringLiteral("ready"));
  return host;
}

}  // namespace apps::orbalen
