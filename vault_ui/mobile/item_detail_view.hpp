// One item's page on a narrow window: a bar of round buttons (Back,
// favourite, Edit, More), the header with its badges, the security state,
// the content in the order of its kind, attachments and time stamps. The
// More menu runs the item's less frequent actions as a sheet.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "vault_ui/mobile/narrow_item_actions.hpp"
#include "vault_ui/router/navigator.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"

class QAbstractButton;

namespace vault_ui::mobile {

struct MobileItemDetailParts {
  vault::detail::ItemDetailPanelServices panel;
  router::Navigator* navigator = nullptr;
  // Tests replace the dialogs and the presence check.
  std::function<void(NarrowItemActionHost&)> adjust_host{};
};

class MobileItemDetailView final : public QWidget {
 public:
  MobileItemDetailView(app_core::models::VaultItemPtr item, MobileItemDetailParts parts, QWidget* parent = nullptr);
  ~MobileItemDetailView() override;

  const app_core::models::VaultItemPtr& item() const noexcept { return item_; }
  void set_item(app_core::models::VaultItemPtr item);
  // The bar's buttons by accessibility label, left to right.
  std::vector<QString> bar_buttons() const;
  QAbstractButton* bar_button(const QString& label) const;
  // The body's sections top to bottom, by object name.
  std::vector<QString> section_names() const;
  const std::vector<QString>& badge_texts() const noexcept { return badges_; }
  std::vector<AdaptiveMenuItem<std::string>> more_items() const;
  void open_more_menu();
  app_core::services::Task<void> run_action(std::string_view action);
  NarrowItemActionHost action_host();

 private:
  void rebuild();
  QWidget* build_bar();
  QWidget* build_body();
  QWidget* build_header(QWidget* parent);
  void leave();
  void load_favicon();

  app_core::models::VaultItemPtr item_;
  MobileItemDetailParts parts_;
  std::unique_ptr<vault::logic::ChoiceMenu> own_menu_;
  std::vector<app_core::state::Subscription> subscriptions_;
  QWidget* bar_ = nullptr;
  QWidget* body_ = nullptr;
  std::vector<QAbstractButton*> buttons_;
  std::vector<QString> badges_;
  vault::detail::DetailSiteIcons site_icons_;
  bool rebuild_pending_ = false;
};

}  // namespace vault_ui::mobile
