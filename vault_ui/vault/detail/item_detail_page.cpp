/*
 * Decides what the page holds for its id and swaps it when that decision changes. A list change, a
 * newly fetched detail and a resize all lead to refresh(), which resolves the item, asks wanted()
 * for the kind of content and calls build() only if what stands there no longer fits. A panel
 * stays in place across item changes, since it listens to the same providers itself.
 */
#include "vault_ui/vault/detail/item_detail_page.hpp"

#include <QVBoxLayout>

#include "app_core/services/vault_providers.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "vault_ui/router/app_routes.hpp"
#include "vault_ui/shell/layout_mode.hpp"
#include "vault_ui/vault/detail/item_detail_rules.hpp"

namespace vault_ui::vault::detail {

namespace ds = design_system;
namespace models = app_core::models;
namespace svc = app_core::services;

ItemDetailPage::ItemDetailPage(std::string id, ItemDetailPageParts parts, QWidget* parent)
    : QWidget(parent), id_(std::move(id)), parts_(std::move(parts)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto& scope = *parts_.panel.page.scope;
  subscriptions_.push_back(scope.listen(svc::vault_items_provider, [this](const auto&, const auto&) { refresh(); }));
  subscriptions_.push_back(
      scope.listen(svc::selected_item_detail_provider, [this](const auto&, const auto&) { refresh(); }));
  // Builds whatever it finds, as built_ is still false, so content_ is set once the constructor
  // ends.
  refresh();
}

void ItemDetailPage::leave() {
  if (parts_.navigator == nullptr) return;
  // With nothing to pop back to, Back goes to the root route instead of doing nothing.
  if (parts_.navigator->can_pop())
    parts_.navigator->pop();
  else
    parts_.navigator->go("/");
}

void ItemDetailPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize can change the layout mode and so swap panel and narrow view; while the mode stays
  // the same, an open panel is not rebuilt.
  refresh();
}

ItemDetailPage::Shown ItemDetailPage::wanted(const models::VaultItemPtr& item) const {
  // A missing item is decided before the width, so narrow_view is not called with a null item.
  if (!item) return Shown::not_found;
  if (parts_.narrow_view && shell::layout_mode_of(*this, parts_.panel.page.scale) == shell::LayoutMode::mobile)
    return Shown::narrow;
  return Shown::panel;
}

void ItemDetailPage::refresh() {
  auto& scope = *parts_.panel.page.scope;
  auto vault = scope.read(svc::vault_service_provider);
  const auto listed = vault ? (*vault)->get(id_) : nullptr;
  const auto fetched = scope.read(svc::selected_item_detail_provider);
  const auto item = shown_item(id_, listed, fetched.data() != nullptr ? *fetched.data() : nullptr);
  const Shown next = wanted(item);
  // Only a change of this item's entry, or of what the window shows, redraws.
  if (built_ && next == shown_ && item == item_) return;
  if (built_ && next == shown_ && next == Shown::panel && panel_ != nullptr) {
    item_ = item;
    return;  // the panel follows the list itself
  }
  built_ = true;
  item_ = item;
  shown_ = next;
  // The old content may be running the click that changed the item.
  if (content_ != nullptr) {
    layout()->removeWidget(content_);
    content_->hide();
    content_->deleteLater();
  }
  // Cleared first because build() sets it only for a panel; otherwise panel() would still point at
  // the deleted one after a change to the narrow view.
  panel_ = nullptr;
  content_ = build(next, item);
  layout()->addWidget(content_);
}

QWidget* ItemDetailPage::build(Shown shown, const models::VaultItemPtr& item) {
  const auto& table = *parts_.panel.page.table;
  const auto& scale = parts_.panel.page.scale;
  if (shown == Shown::narrow) return parts_.narrow_view(item, this);
  if (shown == Shown::panel) {
    // A copy, because parts_ is needed again when the window goes narrow and wide and a second
    // panel is built.
    auto services = parts_.panel;
    services.on_back = [this] { leave(); };
    auto* navigator = parts_.navigator;
    services.on_edit = [navigator](const std::string& id) {
      if (navigator != nullptr) navigator->push(router::AppRoutes::edit_item_path(id));
    };
    panel_ = new ItemDetailPanel(id_, std::move(services), this);
    return panel_;
  }
  ds::ZelviButtonOptions back;
  back.label = QString::fromStdString(std::string(table.detail_not_found_back()));
  back.variant = ds::ZelviButtonVariant::secondary;
  back.on_pressed = [this] { leave(); };
  auto* button = new ds::ZelviButton(std::move(back), scale);
  auto* empty = new ds::ZelviEmptyState(
      ds::ZelviIcons::alert, QString::fromStdString(std::string(table.detail_not_found_title())),
      QString::fromStdString(std::string(table.detail_not_found_body())), button, scale, this);
  empty->setObjectName(QStringLiteral("item_not_found"));
  return empty;
}

}  // namespace vault_ui::vault::detail
