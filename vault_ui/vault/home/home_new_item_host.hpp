// The new-item flow's host over a home page (the wide home and the narrow
// one): the kind menu on the page, the scan and review the page was given,
// its clipboard, toasts and router. A page adds its layout and whether its
// open editor may be left.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPointer>
#include <QWidget>

#include "design_system/scale.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/home/new_item_flow.hpp"
#include "vault_ui/vault/plain_clipboard.hpp"

namespace vault_ui::vault::home {

// The parts of a home page's parts the host reads.
struct HomeNewItemParts {
  app_core::state::Scope& scope;
  utils::ToastPresenter* toasts = nullptr;
  const app_core::l10n::AppLocalizations* table = nullptr;
  design_system::Scale scale{};
  std::function<app_core::services::Task<std::optional<int>>(AccountGroups)> review_groups{};
  std::function<app_core::services::Task<std::optional<LabelScanResult>>(NewItemHost::OnGroups)> scan_label{};
  std::shared_ptr<PlainClipboard> clipboard{};
};

// Both homes' parts name these fields alike.
template <class PageParts>
HomeNewItemParts home_new_item_parts(const PageParts& parts) {
  return {.scope = parts.scope,
          .toasts = parts.toasts,
          .table = parts.table,
          .scale = parts.scale,
          .review_groups = parts.review_groups,
          .scan_label = parts.scan_label,
          .clipboard = parts.clipboard};
}

class HomeNewItemHost : public NewItemHost {
 public:
  HomeNewItemHost(QWidget* page, HomeNewItemParts parts) : page_(page), parts_(std::move(parts)) {}
  bool mounted() const override { return !page_.isNull(); }
  // The page's own kind menu; none once the page is gone.
  app_core::services::Task<std::optional<NewItemChoice>> show_menu(bool sheet, bool offer_scan) override;
  bool can_scan_label() const override { return static_cast<bool>(parts_.scan_label); }
  std::string clipboard_text() override;
  app_core::services::Task<std::optional<int>> review_groups(AccountGroups groups) override;
  app_core::services::Task<std::optional<LabelScanResult>> scan_label(OnGroups on_groups) override;
  void toast(const std::string& message) override;
  void push(const std::string& location) override;

 protected:
  const HomeNewItemParts& parts() const noexcept { return parts_; }

 private:
  QPointer<QWidget> page_;
  HomeNewItemParts parts_;
};

}  // namespace vault_ui::vault::home
