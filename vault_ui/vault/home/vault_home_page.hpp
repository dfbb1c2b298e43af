// The page of "/" inside the shell. On a wide window the item list beside
// a detail pane that shows, first match wins, the editor of a new item,
// the editor of an item, the empty pane or the selected item's detail,
// cross-fading only when that kind of content changes. On a narrow one it
// hands the screen to the narrow home unless an item is being created or
// edited. It takes the quick actions posted for the home screen and runs
// the new-item flow. The detail panel, the editor, the narrow home, the
// review dialog and the label scanner come from the shell's factories.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "design_system/animation.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/shell/layout_mode.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/home/home_editor_slot.hpp"
#include "vault_ui/vault/home/home_rules.hpp"
#include "vault_ui/vault/home/new_item_flow.hpp"
#include "vault_ui/vault/panes/pane_parts.hpp"
#include "vault_ui/vault/plain_clipboard.hpp"

class QStackedLayout;
class QVBoxLayout;

namespace vault_ui::vault::list {
class ItemListPanel;
struct ItemListPanelParts;
}  // namespace vault_ui::vault::list

namespace vault_ui::shell {
class AdaptiveScaffold;
}

namespace vault_ui::vault::home {

struct DetailPane {
  QWidget* widget = nullptr;
  // Shows a newer copy of the same or another item; the pane is made anew without it.
  std::function<void(app_core::models::VaultItemPtr)> show_item{};
  // Set for a pane made over the next frames: runs its argument once the
  // pane's content is in place. What the side shows stays until then.
  std::function<void(std::function<void()>)> when_ready{};
};

// What a detail pane's Edit passes: the id of the item the pane shows when
// pressed, as one pane is reused for other items.
using OnEditItem = std::function<void(const std::string& item_id)>;

struct VaultHomeParts {
  app_core::state::Scope& scope;
  app_core::time::TimerScheduler& timers;
  utils::ToastPresenter* toasts = nullptr;
  const app_core::l10n::AppLocalizations* table = nullptr;
  design_system::Scale scale{};
  std::function<DetailPane(app_core::models::VaultItemPtr item, OnEditItem on_edit, QWidget* parent)> detail{};
  EditorFactory editor{};
  std::function<QWidget*(QWidget* parent)> narrow_home{};
  // Adds the list's item actions, dialogs and favicons.
  std::function<void(list::ItemListPanelParts&)> configure_list{};
  // The no-selection pane's parts (scope, texts and zoom are the page's).
  panes::PaneParts pane{};
  // The review of several pasted accounts: how many were saved.
  std::function<app_core::services::Task<std::optional<int>>(AccountGroups)> review_groups{};
  // The label scanner; no scan chip without it.
  std::function<app_core::services::Task<std::optional<LabelScanResult>>(NewItemHost::OnGroups)> scan_label{};
  std::shared_ptr<PlainClipboard> clipboard = std::make_shared<SystemPlainClipboard>();
  SmartPasteRecognisers recognise = smart_paste_order;
};

class VaultHomePage final : public QWidget {
 public:
  explicit VaultHomePage(VaultHomeParts parts, QWidget* parent = nullptr);
  ~VaultHomePage() override;

  // The list's "+" and its empty-vault button.
  void open_new_item_menu();
  // The page as the new-item flow sees it; the flow may outlive the page.
  std::shared_ptr<NewItemHost> new_item_host();
  app_core::services::Task<bool> confirm_editor_exit();
  void consume_quick_action(const std::optional<std::string>& action);
  // After the list has made `item` the selection.
  void on_list_select(const app_core::models::VaultItemPtr& item);
  // Builds the wide layout before the page is placed, as a hidden child of
  // `waiting_place` (the window's root, whose theme it takes), and draws it
  // once off screen at `size` (its fonts, glyphs and icons loaded), while
  // the window waits for the user: built when the page was placed, it held
  // the window's thread for more than a frame as an unlock ended. Nothing
  // is arranged until the page is given another parent, where it is placed
  // with the layout as it is.
  void prepare(QWidget& waiting_place, QSize size);

  shell::LayoutMode mode() const;
  DetailContent detail_content() const noexcept { return content_; }
  QWidget* detail_widget() const noexcept { return detail_widget_.data(); }
  QWidget* detail_host() const noexcept { return detail_host_; }
  list::ItemListPanel* list_panel() const noexcept { return list_; }
  QWidget* narrow_home() const noexcept { return narrow_home_.data(); }
  QWidget* editor_widget() const noexcept { return editor_widget_.data(); }
  // How often the detail side has cross-faded.
  int fades() const noexcept { return fades_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DetailFacts facts() const;
  bool placed() const;
  void arrange();
  void arrange_wide();
  void arrange_narrow(bool just_narrowed);
  void ensure_wide();
  void update_detail();
  void set_detail_widget(QWidget* widget, bool fade);
  QWidget* editor_for(const EditorTarget& target, QWidget* parent);
  QWidget* make_detail(const app_core::models::VaultItemPtr& item);
  void show_detail_when_ready(QWidget* pane, bool fade);
  void forget_detail_pane();
  void drop_editor();
  void push_selected_after_frame();
  void after_frame(std::function<void()> task);

  VaultHomeParts parts_;
  QPointer<QWidget> held_in_;
  QStackedLayout* stack_ = nullptr;
  QWidget* wide_ = nullptr;
  shell::AdaptiveScaffold* scaffold_ = nullptr;
  list::ItemListPanel* list_ = nullptr;
  QWidget* detail_host_ = nullptr;
  QVBoxLayout* detail_layout_ = nullptr;
  QPointer<QWidget> detail_widget_;
  DetailPane detail_pane_{};
  // The pane made, not shown yet: its content is being placed.
  QPointer<QWidget> unshown_detail_;
  app_core::models::VaultItemPtr detail_item_;
  // The factory's narrow home may close itself; a new one is made then.
  QPointer<QWidget> narrow_home_;
  QWidget* narrow_editor_host_ = nullptr;
  EditorPane editor_{};
  QPointer<QWidget> editor_widget_;
  std::optional<EditorTarget> editor_target_;
  DetailContent content_ = DetailContent::empty;
  bool content_shown_ = false;
  LayoutHistory history_;
  bool editor_shown_narrow_ = false;
  bool took_first_action_ = false;
  bool arranging_ = false;
  bool rearrange_ = false;
  int fades_ = 0;
  std::unique_ptr<design_system::SnapshotTransition> transition_;
  std::vector<app_core::state::Subscription> subscriptions_;
};

}  // namespace vault_ui::vault::home
