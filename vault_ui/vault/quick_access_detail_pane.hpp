// The right half of the unlocked panel: the shown item's header with
// "Open and fill", and its detail as cards that copy or fill one value with
// a click, with the one-time code kept current. Fetching, caching and the
// code's refresh are the DetailLoader's.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "app_core/state/scope.hpp"
#include "app_core/time/timers.hpp"
#include "base/secret.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/vault/item_kind_fields.hpp"
#include "vault_ui/vault/quick_access_detail.hpp"

class QImage;
class QScrollArea;
class QStackedWidget;

namespace app_core::l10n {
class AppLocalizations;
}

namespace vault_ui::vault::quick_access {

inline constexpr double detail_card_radius = 8;
inline constexpr double code_ring_size = 22;
inline constexpr double empty_logo_size = 120;

struct QaDetailActions {
  // Copies under the label (recording a use of the item), then closes.
  std::function<void(const std::string& label, base::SecretString value, const std::string& item_id)>
      copy_value_and_close;
  // Fills one field ("username", "password") into the tab in fill mode.
  std::function<void(const app_core::models::VaultItemPtr& item, const std::string& field)> fill_field;
  std::function<void(const app_core::models::VaultItemPtr& detail)> open_and_fill;
  // The shown login's site icon when known (the header paints it).
  std::function<const QImage*(const app_core::models::VaultItem& item)> site_icon{};
};

class QaDetailPane final : public QWidget {
 public:
  QaDetailPane(app_core::state::Scope& scope, app_core::time::TimerScheduler& timers,
               const app_core::l10n::AppLocalizations& texts, QaDetailActions actions,
               const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);
  ~QaDetailPane() override;

  // The item to show; its detail is fetched where the highlight rests for
  // 120 ms, or at once (`at_once`, a click).
  void show_item(app_core::models::VaultItemPtr item, bool at_once = false);
  const app_core::models::VaultItemPtr& shown_item() const noexcept { return shown_; }
  // The loaded detail while it is the shown item's, else null.
  app_core::models::VaultItemPtr loaded_detail() const;
  const DetailLoader& loader() const noexcept { return *loader_; }

  std::vector<DetailCard> shown_cards() const noexcept { return cards_; }
  QWidget* card(DetailCard card) const;
  // What a card shows as its label and value.
  QString card_label(DetailCard card) const;
  QString card_value(DetailCard card) const;
  void click_card(DetailCard card);
  // The kind's own fields (a card's number and expiry, an SSH key's
  // private key, an identity's names), after the password card: label,
  // the value as shown (secrets masked), and a click copies it.
  std::size_t field_card_count() const noexcept { return field_views_.size(); }
  QString field_card_label(std::size_t at) const;
  QString field_card_value(std::size_t at) const;
  QWidget* field_card(std::size_t at) const;
  void click_field_card(std::size_t at);
  // Draws the header again (a site icon arrived).
  void refresh_header() { rebuild(); }
  bool password_revealed() const noexcept { return revealed_; }
  void toggle_reveal();
  void press_open_and_fill();
  bool shows_spinner() const noexcept { return spinner_shown_; }
  bool shows_code_banner() const noexcept { return banner_shown_; }
  double code_fraction() const;
  QWidget* code_ring() const noexcept { return ring_; }
  QWidget* open_and_fill_button() const noexcept { return open_button_; }

 private:
  void rebuild();
  QWidget* build_item_page(const app_core::models::VaultItem& item);
  QWidget* make_card(DetailCard card, const app_core::models::VaultItem& detail);
  QWidget* make_field_card(std::size_t at);
  bool fill_mode() const;

  app_core::state::Scope& scope_;
  const app_core::l10n::AppLocalizations& texts_;
  QaDetailActions actions_;
  design_system::Scale scale_;
  std::unique_ptr<DetailLoader> loader_;
  app_core::models::VaultItemPtr shown_;
  bool revealed_ = false;

  QStackedWidget* pages_ = nullptr;
  QWidget* empty_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  std::vector<DetailCard> cards_;
  std::vector<std::pair<DetailCard, QWidget*>> card_widgets_;
  std::vector<ItemFieldView> field_views_;
  std::vector<QWidget*> field_widgets_;
  QWidget* ring_ = nullptr;
  QWidget* open_button_ = nullptr;
  bool spinner_shown_ = false;
  bool banner_shown_ = false;
};

}  // namespace vault_ui::vault::quick_access
