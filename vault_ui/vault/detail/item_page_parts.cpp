/*
 * Lays out the two widgets that frame an item's fields: a header row above and a caption-styled
 * list of time stamps below. The footer takes its text from item_meta_lines, which holds the
 * wording and order without touching any widget. Both widgets do all their work in the constructor
 * and keep no reference to the item, so a changed item needs a new footer.
 */
#include "vault_ui/vault/detail/item_page_parts.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/vault/project_widgets.hpp"

namespace vault_ui::vault::detail {

std::vector<MetaLine> item_meta_lines(const app_core::l10n::AppLocalizations& table,
                                      const app_core::models::VaultItem& item) {
  return {
      {std::string(table.detail_meta_last_modified()), l10n::format_instant(table, item.updated_at)},
      {std::string(table.detail_meta_last_used()), item.last_used_at ? l10n::format_instant(table, *item.last_used_at)
                                                                     : std::string(table.detail_meta_never_used())},
      {std::string(table.detail_meta_created()), l10n::format_instant(table, item.created_at)}};
}

ItemMetaFooter::ItemMetaFooter(const app_core::l10n::AppLocalizations& table, const app_core::models::VaultItem& item,
                               const design_system::Scale& scale, QWidget* parent)
    : QWidget(parent) {
  // Without a parent the footer looks the colours up from itself.
  const auto caption = design_system::ZelviText::caption(design_system::zelvi(parent ? parent : this));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(scale.px(3));
  for (const auto& line : item_meta_lines(table, item)) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(scale.px(8));
    // This stretch and the equal one after the value centre each label and value pair on its own,
    // so the rows do not line up as columns.
    layout->addStretch(1);
    layout->addWidget(styled_label(project_qtext(line.label), caption, scale, row));
    layout->addWidget(styled_label(project_qtext(line.value), caption, scale, row));
    layout->addStretch(1);
    column->addWidget(row);
  }
}

// Any of the three views may be null and is then skipped. Those given become children of this
// header through the layouts, so Qt deletes them with it and the caller must not. Layout spacing
// applies only between entries, so without a leading view the texts start at the left edge.
ItemPageHeader::ItemPageHeader(QWidget* leading, QWidget* title, QWidget* subtitle, const design_system::Scale& scale,
                               QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(scale.px(14));
  if (leading != nullptr) row->addWidget(leading, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setContentsMargins(0, 0, 0, 0);
  texts->setSpacing(scale.px(4));
  if (title != nullptr) texts->addWidget(title);
  if (subtitle != nullptr) texts->addWidget(subtitle);
  row->addLayout(texts, 1);
  // The alignment can only be set once the nested layout is in the row, because Qt looks it up
  // among the row's own entries.
  row->setAlignment(texts, Qt::AlignVCenter);
}

}  // namespace vault_ui::vault::detail
