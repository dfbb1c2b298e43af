// The read-only view of one item: a top bar (kind or Back, favourite, open
// website, more menu, Edit) above a scrolling page (header and badges, the
// security assessment, project section, notes, fields, reminder,
// attachments and time stamps). It follows the item list and redraws, after
// the frame, whenever the item's entry or its fetched detail changes.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app_core/state/scope.hpp"
#include "base/secret.hpp"
#include "vault_ui/utils/change_password.hpp"
#include "vault_ui/vault/attachments/attachments_section.hpp"
#include "vault_ui/vault/detail/detail_site_icons.hpp"
#include "vault_ui/vault/detail/item_action_runner.hpp"
#include "vault_ui/vault/detail/item_fields_view.hpp"
#include "vault_ui/vault/detail/item_more_menu.hpp"
#include "vault_ui/vault/plain_clipboard.hpp"

class QScrollArea;

namespace design_system {
class ZelviIconButton;
}  // namespace design_system

namespace vault_ui::vault::detail {

inline constexpr int detail_top_bar_height = 50;
inline constexpr int detail_body_max_width = 720;

struct ItemDetailPanelServices {
  // Store, texts, toasts, launcher, timers and scale of the page.
  ItemDetailServices page;
  PlainClipboard* clipboard = nullptr;            // the project section's copies
  utils::ChangePasswordProber* prober = nullptr;  // none: no change-password button
  logic::ChoiceMenu* menu = nullptr;              // none: the UI's adaptive menu
  attachments::PreviewAttachment preview_attachment{};
  // The Edit button: the editor opens for this item.
  std::function<void(const std::string& item_id)> on_edit{};
  // Set when the panel is a page of its own: the top bar shows Back.
  std::function<void()> on_back{};
};

// Takes the one-time-code and favicon services from the scope when made.
class ItemDetailPanel final : public QWidget {
 public:
  // Shows the item of `item_id` from the list (its fetched detail when the
  // selection holds it).
  ItemDetailPanel(std::string item_id, ItemDetailPanelServices services, QWidget* parent = nullptr);
  // Shows this record, with the list entry's latest flags.
  ItemDetailPanel(app_core::models::VaultItemPtr item, ItemDetailPanelServices services, QWidget* parent = nullptr);
  ~ItemDetailPanel() override;

  const app_core::models::VaultItemPtr& item() const noexcept { return item_; }
  QWidget* top_bar() const noexcept { return top_bar_; }
  QWidget* body() const noexcept { return body_; }
  QScrollArea* scroll() const noexcept { return scroll_; }
  design_system::ZelviIconButton* more_button() const noexcept { return more_; }
  // The body's sections top to bottom, by object name.
  std::vector<QString> section_names() const;
  // The header badges' texts, in order.
  const std::vector<QString>& badge_texts() const noexcept { return badges_; }
  // Whether each one-time-code secret seen here is valid, keyed by the
  // secret itself, so the keys are wiped as every other secret.
  struct SecretOrder {
    bool operator()(const base::SecretString& a, const base::SecretString& b) const noexcept {
      return a.view() < b.view();
    }
  };
  using OneTimeSecretChecks = std::map<base::SecretString, bool, SecretOrder>;
  const OneTimeSecretChecks& one_time_secret_checks() const noexcept { return totp_valid_; }
  // The more menu's entries for the item as shown now.
  std::vector<MoreMenuEntry> more_menu() const;

  // Runs `placed` once the content made last is in place: at once when it
  // is. Content made after a change is placed a frame later, and a new
  // panel's when it first shows or a frame later, whichever comes first.
  void when_placed(std::function<void()> placed);

  void open_more_menu();
  // The action as the more menu runs it, with `context` anchoring its menus.
  app_core::services::Task<void> run_item_action(QWidget& context, std::string_view action);
  void set_item(app_core::models::VaultItemPtr item);
  void setVisible(bool visible) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void listen();
  // Made anew after the frame: at once, or only when what it shows changed.
  void schedule_rebuild();
  void schedule_refresh();
  // The new content's parts, hidden until placed. Making them and placing
  // them (laying out its text at the pane's width) are each a few
  // milliseconds; in two frames neither holds up a click or a frame.
  struct Made {
    QWidget* top_bar = nullptr;
    QWidget* body = nullptr;
    design_system::ZelviIconButton* more = nullptr;
    std::vector<QString> badges{};
  };
  void make();
  void place();
  void place_after_frame();
  struct Shown {
    app_core::models::VaultItemPtr item{};
    bool detailed = false;  // the core's detail, not only the list's copy
    // What it was made from: the list's entry, the detail or record, and
    // the ids of the items sharing its password.
    app_core::models::VaultItemPtr listed{};
    app_core::models::VaultItemPtr source{};
    std::vector<std::string> reused{};
    // The list comes again as new records after the first screen, and after
    // each pass of the facts: one of the same content draws nothing new.
    static bool same_record(const app_core::models::VaultItemPtr& a, const app_core::models::VaultItemPtr& b) {
      return a == b || (a && b && *a == *b);
    }
    bool same_as(const Shown& other) const {
      return item && same_record(listed, other.listed) && same_record(source, other.source) &&
             detailed == other.detailed && reused == other.reused;
    }
  };
  Shown current() const;
  QWidget* build_top_bar(Made& made);
  QWidget* build_body(Made& made);
  QWidget* build_header(QWidget* parent, Made& made);
  QWidget* header_icon(QWidget* parent);
  QWidget* badge_row(QWidget* parent, Made& made);
  void check_one_time_secret();
  void load_favicon();
  utils::ActionView action_view();

  std::optional<std::string> id_;
  app_core::models::VaultItemPtr fixed_;
  app_core::models::VaultItemPtr item_;
  bool detailed_ = false;
  Shown made_from_{};
  ItemDetailPanelServices services_;
  std::shared_ptr<app_core::services::TotpService> totp_;
  std::unique_ptr<logic::ChoiceMenu> own_menu_;
  std::vector<app_core::state::Subscription> subscriptions_;
  bool rebuild_pending_ = false;
  bool rebuild_forced_ = false;
  std::optional<Made> unplaced_;
  std::vector<std::function<void()>> on_placed_;
  QWidget* top_bar_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* body_ = nullptr;
  design_system::ZelviIconButton* more_ = nullptr;
  std::vector<QString> badges_;
  OneTimeSecretChecks totp_valid_;
  DetailSiteIcons site_icons_;
};

}  // namespace vault_ui::vault::detail
