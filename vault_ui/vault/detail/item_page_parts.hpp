// The item page's frame around the fields: the header row (icon, title,
// badge line) and the footer with the item's time stamps.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "app_core/models/vault_item.hpp"
#include "design_system/scale.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault::detail {

struct MetaLine {
  std::string label;  // with its ":"
  std::string value;
  friend bool operator==(const MetaLine&, const MetaLine&) = default;
};

// Last modified, last used ("Never used" when absent), created.
std::vector<MetaLine> item_meta_lines(const app_core::l10n::AppLocalizations& table,
                                      const app_core::models::VaultItem& item);

class ItemMetaFooter final : public QWidget {
 public:
  ItemMetaFooter(const app_core::l10n::AppLocalizations& table, const app_core::models::VaultItem& item,
                 const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);
};

// The leading view, a 14-pixel gap, then the title above the subtitle
// (4 apart) taking the remaining width; all vertically centred.
class ItemPageHeader final : public QWidget {
 public:
  ItemPageHeader(QWidget* leading, QWidget* title, QWidget* subtitle,
                 const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);
};

}  // namespace vault_ui::vault::detail
