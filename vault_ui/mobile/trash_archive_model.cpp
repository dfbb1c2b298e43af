#include "vault_ui/mobile/trash_archive_model.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "vault_ui/settings/bilingual.hpp"

namespace vault_ui::mobile {

namespace ds = design_system;
namespace models = app_core::models;
using settings::is_chinese;
using settings::pick;

models::ItemList manage_items(const models::ItemList& items, ManageMode mode) {
  std::vector<models::VaultItemPtr> listed;
  if (items)
    for (const auto& item : *items) {
      const bool in = mode == ManageMode::trash ? item->in_trash() : item->is_archived();
      if (in) listed.push_back(item);
    }
  std::stable_sort(listed.begin(), listed.end(), [](const models::VaultItemPtr& a, const models::VaultItemPtr& b) {
    return a->updated_at > b->updated_at;
  });
  return models::make_item_list(std::move(listed));
}

ManageContent manage_content(ManageMode mode, std::size_t listed, bool has_deleted_vaults) noexcept {
  if (listed > 0) return ManageContent::rows;
  if (mode == ManageMode::trash && has_deleted_vaults) return ManageContent::deleted_vaults_only;
  return ManageContent::empty;
}

bool shows_empty_button(ManageMode mode, std::size_t listed) noexcept {
  return mode == ManageMode::trash && listed > 0;
}

std::string manage_title(const l10n::AppLocalizations& texts, ManageMode mode) {
  return mode == ManageMode::trash ? pick(texts, {"Trash", "回收站"}) : pick(texts, {"Archived", "已归档"});
}

std::string manage_empty_text(const l10n::AppLocalizations& texts) {
  return pick(texts, {"Nothing here yet", "这里还没有条目"});
}

ds::ZelviIcons manage_empty_icon(ManageMode mode) noexcept {
  return mode == ManageMode::trash ? ds::ZelviIcons::trash : ds::ZelviIcons::folder;
}

ds::ConfirmOptions delete_confirm_options(const l10n::AppLocalizations& texts, const std::string& title) {
  ds::ConfirmOptions options;
  options.title = QString::fromStdString(pick(texts, {"Delete permanently?", "永久删除?"}));
  const std::string message = is_chinese(texts)
                                  ? "「" + title + "」将被永久删除,无法恢复。"
                                  : "\"" + title + "\" will be permanently deleted and cannot be recovered.";
  options.message = QString::fromStdString(message);
  options.confirm_label = QString::fromStdString(pick(texts, {"Delete permanently", "永久删除"}));
  options.danger_confirm = true;
  options.icon = ds::ZelviIcons::trash;
  return options;
}

ds::ConfirmOptions empty_confirm_options(const l10n::AppLocalizations& texts, std::size_t count) {
  ds::ConfirmOptions options;
  options.title = QString::fromStdString(pick(texts, {"Empty trash?", "清空回收站?"}));
  options.message = QString::fromStdString(
      is_chinese(texts)
          ? fmt::format("将永久删除回收站里的 {} 个条目,无法恢复。", count)
          : fmt::format("This permanently deletes {} item(s) in the trash. This cannot be undone.", count));
  options.confirm_label = QString::fromStdString(pick(texts, {"Empty", "清空"}));
  options.danger_confirm = true;
  options.icon = ds::ZelviIcons::trash;
  return options;
}

std::string emptied_toast(const l10n::AppLocalizations& texts, std::size_t count) {
  return is_chinese(texts) ? fmt::format("已永久删除 {} 个条目", count)
                           : fmt::format("Permanently deleted {} item(s)", count);
}

namespace {

bool confirmed(const ds::ConfirmFuture::Result& answer) { return answer && *answer && **answer; }

}  // namespace

void ManageActions::restore(const std::string& id) const {
  vault->restore(id);
  if (toast) toast({pick(*texts, {"Restored from Trash", "已从回收站还原"}), false, ds::ZelviIcons::check});
}

void ManageActions::unarchive(const std::string& id) const {
  vault->set_archived(id, false);
  if (toast) toast({pick(*texts, {"Unarchived", "已取消归档"}), false, ds::ZelviIcons::check});
}

void ManageActions::delete_permanently(const models::VaultItem& item) const {
  const ManageActions self = *this;
  const std::string id = item.id;
  confirm(delete_confirm_options(*texts, item.title)).then(nullptr, [self, id](ds::ConfirmFuture::Result answer) {
    if (!confirmed(answer) || self.page.isNull()) return;
    self.vault->permanently_delete(id);
    if (!self.page.isNull() && self.toast)
      self.toast({pick(*self.texts, {"Permanently deleted", "已永久删除"}), true, ds::ZelviIcons::trash});
  });
}

void ManageActions::empty_trash() const {
  const auto listed = manage_items(vault->items(), ManageMode::trash);
  if (listed->empty()) return;
  std::vector<std::string> asked;
  for (const auto& item : *listed) asked.push_back(item->id);
  const ManageActions self = *this;
  confirm(empty_confirm_options(*texts, asked.size())).then(nullptr, [self, asked](ds::ConfirmFuture::Result answer) {
    if (!confirmed(answer) || self.page.isNull()) return;
    // Only what the user was asked about, and only while still in the trash.
    std::size_t deleted = 0;
    for (const auto& id : asked) {
      auto item = self.vault->get(id);
      if (!item || !item->in_trash()) continue;
      self.vault->permanently_delete(id);
      ++deleted;
    }
    if (!self.page.isNull() && self.toast)
      self.toast({emptied_toast(*self.texts, deleted), true, ds::ZelviIcons::trash});
  });
}

}  // namespace vault_ui::mobile
