// The route page of one item: the item's detail panel with Back, the
// narrow-layout item view in a narrow window, or "Item not found" when the
// list has no item of the route's id.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QWidget>

#include "vault_ui/router/navigator.hpp"
#include "vault_ui/vault/detail/item_detail_panel.hpp"

namespace vault_ui::vault::detail {

struct ItemDetailPageParts {
  ItemDetailPanelServices panel;
  router::Navigator* navigator = nullptr;
  // The narrow-layout item view; none: the panel in every window.
  std::function<QWidget*(app_core::models::VaultItemPtr, QWidget* parent)> narrow_view{};
};

class ItemDetailPage final : public QWidget {
 public:
  enum class Shown { not_found, narrow, panel };

  ItemDetailPage(std::string id, ItemDetailPageParts parts, QWidget* parent = nullptr);

  Shown shown() const noexcept { return shown_; }
  ItemDetailPanel* panel() const noexcept { return panel_; }
  QWidget* content() const noexcept { return content_; }
  void leave();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  Shown wanted(const app_core::models::VaultItemPtr& item) const;
  QWidget* build(Shown shown, const app_core::models::VaultItemPtr& item);

  std::string id_;
  ItemDetailPageParts parts_;
  std::vector<app_core::state::Subscription> subscriptions_;
  app_core::models::VaultItemPtr item_;
  Shown shown_ = Shown::not_found;
  bool built_ = false;
  QWidget* content_ = nullptr;
  ItemDetailPanel* panel_ = nullptr;
};

}  // namespace vault_ui::vault::detail
