// The quick-access panel's unlocked card: the search bar, the left list
// (at most 50 rows under an optional suggestion header) or the command
// list, and the place of the detail pane. The keys, the list and the
// commands follow the rules of quick_access_keys and quick_access_model;
// this view only shows their state and passes the user's input on.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "base/secret.hpp"
#include "base/time.hpp"
#include "design_system/scale.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/vault/quick_access_keys.hpp"
#include "vault_ui/vault/quick_access_model.hpp"

class QLabel;
class QPainter;
class QRectF;
class QLineEdit;
class QListView;
class QStackedWidget;
class QVariantAnimation;

namespace design_system {
class ZelviIconButton;
}

namespace app_core::services {
class FaviconService;
}  // namespace app_core::services

namespace vault_ui::vault::quick_access {

class QaRowsModel;
class QaCommandsModel;
class QaDetailPane;

// An item's leading tile: the site letter tile for logins and passkeys,
// else its kind's icon.
// `site_icon`: the decoded site icon of a login or passkey, painted in
// place of the letter tile; `scale`: the zoom its corners are rounded at.
void paint_item_leading(QPainter& painter, const QRectF& box, const VaultItem& item, const QWidget* widget,
                        const QImage* site_icon = nullptr, const design_system::Scale& scale = design_system::Scale());

// The text a login's or passkey's site icon is looked up by: its first
// website address, else its site (a passkey's relying party, else its
// host); none for other kinds or when both are empty.
std::optional<std::string> site_icon_key(const VaultItem& item);

// Site icons by key for the rows and the detail header, fetched once each
// from the favicon service, which it takes from the scope when made;
// `arrived` runs when a new one is there.
class QaSiteIcons {
 public:
  QaSiteIcons(app_core::state::Scope& scope, QObject* guard, std::function<void()> arrived);
  // The icon for the item when known; asks for it otherwise.
  const QImage* icon_for(const VaultItem& item);

 private:
  std::shared_ptr<app_core::services::FaviconService> favicons_;
  QObject* guard_;
  std::function<void()> arrived_;
  std::map<std::string, std::optional<QImage>> icons_;  // none: asked, or no usable image
};

// What the card hands on: copying and filling (the detail pane's
// operations), the commands, and the engine's ways out.
struct QaDialogActions {
  // Enter and a double click outside fill mode: the kind's main value
  // (the password for the password kinds) copied, then closed.
  std::function<void(const VaultItemPtr&)> copy_main_and_close;
  // `current_tab`: into the tab in front now rather than the origin that called.
  std::function<void(const VaultItemPtr&, bool current_tab)> fill;
  // The detail pane's cards: one value copied under its label, or one
  // field filled into the tab.
  std::function<void(const std::string& label, base::SecretString value, const std::string& item_id)>
      copy_value_and_close{};
  std::function<void(const VaultItemPtr&, const std::string& field)> fill_field{};
  std::function<void(const VaultItemPtr&)> open_and_fill;
  // The one suggestion for the origin that opened the panel, once per dialog.
  std::function<void(const VaultItemPtr&)> auto_fill{};
  std::function<void(const VaultItemPtr&)> open_in_main;
  std::function<void(QaCmd, const VaultItemPtr&)> run_command;
  std::function<void()> generate_and_copy;
  std::function<void()> open_main_window;
};

// Sizes at zoom 1; the card is built at its scale.
inline constexpr double card_width = 780;
inline constexpr double card_max_height = 520;
inline constexpr double card_radius = 16;
inline constexpr double left_list_width = 300;
inline constexpr double row_icon_size = 28;
inline constexpr std::chrono::microseconds double_click_gap{300'000};
inline constexpr std::chrono::milliseconds scroll_duration{120};

class QuickAccessDialog : public QWidget {
 public:
  QuickAccessDialog(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
                    const app_core::l10n::AppLocalizations& texts, QaDialogActions actions,
                    const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);
  ~QuickAccessDialog() override;

  // Ends the dialog once: `on_end` runs and the card goes.
  void close_dialog();
  bool ended() const noexcept { return ended_; }
  std::function<void()> on_end;

  QLineEdit* search_field() const noexcept { return search_; }
  QListView* list_view() const noexcept { return list_; }
  QListView* command_view() const noexcept { return commands_view_; }
  const QaList& list() const noexcept { return list_state_; }
  std::size_t active_index() const noexcept { return active_; }
  VaultItemPtr active_item() const;
  VaultItemPtr command_target() const noexcept { return target_; }
  bool command_mode() const;
  const std::vector<QaCmd>& commands() const noexcept { return visible_commands_; }
  std::size_t command_index() const noexcept { return command_index_; }
  const std::optional<VaultFilterChoice>& vault_filter() const noexcept { return vault_filter_; }
  bool pinned() const noexcept { return pinned_; }
  // The zoom the card is built at; what opens over it follows it.
  const design_system::Scale& scale() const noexcept { return scale_; }
  // What the left list says when it has no rows (empty when it has rows).
  QString empty_text() const;
  QString header_text() const;
  // The right half, and what it holds for the commands.
  QaDetailPane* detail_pane() const noexcept { return detail_; }
  VaultItemPtr loaded_detail() const;
  std::optional<ShownCode> shown_code() const;
  QString footer_hint() const;
  // The browsers the extension banner names; empty while it is hidden.
  const std::vector<std::string>& extension_browsers() const noexcept { return extension_browsers_; }
  void show_install_guide();

  // Once, just after the dialog is first shown: the browser tab it serves,
  // the fill origin's host, else the active tab of a browser in front.
  void find_site();

  // A click on the item row at `row` (0: the first item, below any header).
  void click_item(std::size_t row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* make_search_bar();
  void rebuild();
  void text_changed();
  void apply(const QaKeyOutcome& outcome);
  bool key_pressed(QKeyEvent& event);
  QaKeyState key_state() const;
  void move_active(bool down);
  void switch_vault(int position);
  void enter_actions(const VaultItemPtr& item);
  void leave_actions();
  void run_command_at(std::size_t index);
  void ensure_active_visible();
  void set_pinned(bool pinned);
  SuggestionInputs suggestion_inputs() const;
  void maybe_auto_fill(const std::string& query);
  void show_in_pane(bool at_once = false);
  QWidget* make_footer();
  QWidget* make_extension_banner();
  void update_extension_banner();
  // Enter or a double click outside fill mode.
  void act_on(const VaultItemPtr& item);

  app_core::state::Scope& scope_;
  app_core::time::TimerScheduler& timers_;
  const base::Clock& clock_;
  const app_core::l10n::AppLocalizations& texts_;
  QaDialogActions actions_;
  design_system::Scale scale_;
  std::vector<app_core::state::Subscription> subscriptions_;

  QLineEdit* search_ = nullptr;
  QWidget* chip_ = nullptr;
  QLabel* chip_label_ = nullptr;
  design_system::ZelviIconButton* pin_ = nullptr;
  QStackedWidget* left_ = nullptr;
  QListView* list_ = nullptr;
  QLabel* empty_ = nullptr;
  QListView* commands_view_ = nullptr;
  QLabel* no_command_ = nullptr;
  QaDetailPane* detail_ = nullptr;
  QLabel* footer_hint_ = nullptr;
  QWidget* extension_banner_ = nullptr;
  QLabel* extension_text_ = nullptr;
  std::vector<std::string> extension_browsers_;
  // The frontmost application's icon, which the header row paints.
  std::unique_ptr<std::optional<std::vector<std::uint8_t>>> frontmost_icon_;
  std::unique_ptr<QaSiteIcons> site_icons_;
  QaRowsModel* rows_ = nullptr;
  QaCommandsModel* command_rows_ = nullptr;
  QVariantAnimation* scroll_ = nullptr;

  QaList list_state_;
  std::size_t active_ = 0;
  VaultItemPtr target_;
  std::vector<QaCmd> visible_commands_;
  std::size_t command_index_ = 0;
  std::optional<QString> saved_query_;
  std::optional<VaultFilterChoice> vault_filter_;
  std::optional<std::string> last_tapped_;
  base::BootTime last_tap_at_{};
  bool composing_ = false;
  bool pinned_ = false;
  bool ended_ = false;
  bool auto_fill_done_ = false;
  bool updating_text_ = false;
};

}  // namespace vault_ui::vault::quick_access
