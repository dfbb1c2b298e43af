// An item's version timeline: skeleton lines while it loads, nothing when it
// is empty or failed, otherwise one group of version rows and captions.
// Tapping a row that is not the current one hands its node to the page
// (the version dialog).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "design_system/scale.hpp"
#include "vault_ui/utils/item_actions.hpp"
#include "vault_ui/vault/history/history_section_rules.hpp"

namespace vault_ui::vault::history {

using OpenVersion =
    std::function<void(const Timeline& timeline, std::size_t node, const std::optional<std::vector<HistoryChange>>&)>;

class ItemHistorySection final : public QWidget {
 public:
  ItemHistorySection(utils::ActionView view, app_core::models::VaultItemPtr item, OpenVersion open,
                     const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);

  // Loads again when the item's version changed.
  void set_item(app_core::models::VaultItemPtr item);
  const std::vector<HistorySectionLine>& lines() const noexcept { return lines_; }
  bool loading() const noexcept { return loading_; }
  void open_line(std::size_t index);

 private:
  void load();
  void show_lines();
  void replace_body(QWidget* body);

  utils::ActionView view_;
  app_core::models::VaultItemPtr item_;
  OpenVersion open_;
  design_system::Scale scale_;
  Timeline timeline_;
  std::vector<HistorySectionLine> lines_;
  bool loading_ = false;
  int generation_ = 0;
  QWidget* body_ = nullptr;
};

}  // namespace vault_ui::vault::history
