// The left pane of the vault home on wide windows: the search field with
// its debounce and the core's deep search, the count and sort menu, the
// list of the sidebar section's items (one painted row each, grouped under
// headers), the per-section memory of the selected item, the list's keys,
// and the trash's and the AI section's extras and empty states.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/confirm_dialog.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/list/item_list_model.hpp"
#include "vault_ui/vault/list/item_list_view.hpp"
#include "vault_ui/vault/list/item_rows.hpp"
#include "vault_ui/vault/list/list_extras.hpp"

class QStackedWidget;
class QLabel;

namespace design_system {
class ZelviSearchBar;
class ZelviButton;
}  // namespace design_system

namespace vault_ui::vault::list {

inline constexpr std::chrono::milliseconds search_debounce{220};
inline constexpr double header_max_width = 180;

struct ItemListPanelParts {
  app_core::state::Scope& scope;
  app_core::time::TimerScheduler& timers;
  utils::ToastPresenter* toasts = nullptr;
  const app_core::l10n::AppLocalizations* table = nullptr;
  design_system::Scale scale{};
  // After a tap or Enter, once the item is the selection.
  std::function<void(app_core::models::VaultItemPtr)> on_select{};
  // The new-item menu.
  std::function<void()> on_create{};
  // When a selection the list picked itself starts or stops waiting for
  // the frame it is written after (see `selection_due`).
  std::function<void()> on_selection_due_changed{};
  // The detail panel's item actions: "archive", "trash", "permanent_delete".
  std::function<void(app_core::models::VaultItemPtr, const std::string& action)> run_item_action{};
  // A yes/no question; the design system's dialog when not given.
  std::function<design_system::ConfirmFuture(design_system::ConfirmOptions)> confirm{};
  std::function<void()> open_access_log{};
  std::function<void(const std::string& location)> push{};
  FaviconPeek favicons{};
  // Views of other screens, each made once with its holder as parent: the
  // app notice (above everything), the AI setup banner (the AI section
  // only) and the deleted vaults (the trash only).
  std::function<QWidget*(QWidget* parent)> notice_banner{};
  std::function<QWidget*(QWidget* parent)> ai_setup_banner{};
  std::function<QWidget*(QWidget* parent)> deleted_vaults{};
};

class ItemListPanel final : public QWidget {
 public:
  explicit ItemListPanel(ItemListPanelParts parts, QWidget* parent = nullptr);
  ~ItemListPanel() override;

  // For tests and the shell.
  design_system::ZelviSearchBar* search_bar() const noexcept { return search_; }
  ItemListView* list_view() const noexcept { return view_; }
  ItemRowsModel& rows() noexcept { return *model_; }
  RowEntrance& entrance() noexcept { return entrance_; }
  CreateButton* create_button() const noexcept { return create_; }
  QWidget* header_button() const noexcept { return header_; }
  design_system::ZelviButton* empty_trash_button() const noexcept { return empty_trash_button_; }
  AiReadableHint* ai_hint() const noexcept { return ai_hint_; }
  AiAccessSummaryRow* ai_access_row() const noexcept { return ai_row_; }
  // The holders of the other screens' views (null when not given).
  QWidget* notice_holder() const noexcept { return notice_holder_; }
  QWidget* ai_setup_holder() const noexcept { return ai_setup_holder_; }
  QWidget* deleted_vaults_holder() const noexcept { return deleted_holder_; }
  QWidget* empty_state() const noexcept { return empty_state_; }
  // What the empty state shows, none while the list or nothing shows.
  const std::optional<EmptyStateContent>& empty_content() const noexcept { return empty_shown_; }
  QString header_text() const;
  bool showing_list() const;
  // The list picked an item to select and writes it after this frame: what
  // shows for no selection until then is not what the user will see.
  bool selection_due() const noexcept { return selections_due_ > 0; }
  const std::string& committed_query() const noexcept { return committed_; }
  const std::set<std::string>& deep_matches() const noexcept { return deep_; }
  const app_core::models::ItemList& listed() const noexcept { return listed_; }
  std::optional<SortMode> sort_mode() const noexcept { return sort_mode_; }
  bool reversed() const noexcept { return reversed_; }
  QString field_text() const;

  // The sort menu's choice ("title" .. "createdAt", "fwd", "rev").
  void choose_sort(const QString& value);
  // The trash's "Empty": asks, then deletes the listed items.
  void empty_trash();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build_layout();
  void listen();
  void rebuild();
  void after_rebuild();
  void on_selected_changed();
  void note_selection_due(int change);
  void on_field_changed(const QString& text);
  void take_search_request();
  void run_deep_search(const std::string& query);
  void set_deep_matches(std::set<std::string> ids);
  void clear_search();
  void update_body();
  std::optional<EmptyStateContent> empty_content_now() const;
  void show_empty_state(std::optional<EmptyStateContent> content);
  void update_extras();
  void tap_row(int row);
  void open_quick_actions(int row);
  bool handle_key(QKeyEvent* event);
  void move_by(int delta);
  void activate_selection();
  void run_on_selected(const std::string& action);
  void ensure_visible(const std::string& id);
  void open_sort_menu();
  void keep_animating();
  void next_entrance_frame();
  void update_entering_rows();
  // After the window's next frame, so that what changed before it is drawn
  // first (a new list's rows before the selection they lead to).
  void after_frame(std::function<void()> task);
  // Once the events already queued are handled, before the next frame (a
  // scroll to the selection belongs to the frame that shows it).
  void before_frame(std::function<void()> task);
  void select_after_first_fade(std::function<void()> write);
  std::optional<std::string> selected_id() const;
  app_core::models::VaultItemPtr selected_item() const;
  utils::ActionView action_view();

  ItemListPanelParts parts_;
  std::shared_ptr<app_core::services::VaultService> vault_;
  app_core::time::Timer debounce_;
  app_core::time::Timer tick_;
  app_core::time::Timer first_screen_selection_;
  std::vector<std::function<void()>> held_selections_;
  RowEntrance entrance_;
  ItemRowsModel* model_ = nullptr;
  ItemRowDelegate* delegate_ = nullptr;
  design_system::ZelviSearchBar* search_ = nullptr;
  CreateButton* create_ = nullptr;
  QWidget* header_ = nullptr;
  design_system::ZelviButton* empty_trash_button_ = nullptr;
  AiReadableHint* ai_hint_ = nullptr;
  AiAccessSummaryRow* ai_row_ = nullptr;
  QWidget* notice_holder_ = nullptr;
  QWidget* ai_setup_holder_ = nullptr;
  QWidget* deleted_holder_ = nullptr;
  QStackedWidget* body_ = nullptr;
  ItemListView* view_ = nullptr;
  QWidget* empty_holder_ = nullptr;
  QWidget* empty_state_ = nullptr;
  std::optional<EmptyStateContent> empty_shown_;

  std::string committed_;
  std::set<std::string> deep_;
  // The list holds the committed query's text matches alone: no deep match
  // it holds is there for that match only.
  bool lists_text_matches_only_ = false;
  std::optional<SortMode> sort_mode_;
  bool reversed_ = false;
  std::map<std::string, std::string> remembered_;
  std::optional<std::string> last_section_key_;
  std::optional<std::string> last_revealed_;
  // Selected while its row still waited to be inserted: shown once it is.
  std::optional<std::string> reveal_when_inserted_;
  int selections_due_ = 0;
  bool writing_field_ = false;
  app_core::models::ItemList listed_;
  // The title listing whose rows the list holds, when it holds one's.
  std::shared_ptr<const app_core::services::TitleListing> rows_listing_;
  // The last build's matches, which a narrower committed query filters.
  ListMemo memo_;
  std::vector<app_core::state::Subscription> subscriptions_;
};

}  // namespace vault_ui::vault::list
