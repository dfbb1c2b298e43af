/*
 * Supplies the list, the texts and the actions for a page that shows either the trash or the
 * archive, as ManageMode says. The count of manage_items decides through manage_content what the
 * page shows. Restoring and unarchiving act at once, while both kinds of deletion first ask
 * through confirm and go on in a callback that works on its own copy of the actions and stops when
 * the page is gone.
 */
#include "vault_ui/mobile/trash_archive_model.hpp"

#include <algorithm>

namespace vault_ui::mobile {

namespace ds = design_system;
namespace models = app_core::models;

namespace {

QString manage_qstring(std::string_view text) {
  // The length is passed along because a string_view need not end in a null character.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// A null list is treated like an empty one.
models::ItemList manage_items(const models::ItemList& items, ManageMode mode) {
  std::vector<models::VaultItemPtr> listed;
  if (items)
    for (const auto& item : *items) {
      const bool in = mode == ManageMode::trash ? item->in_trash() : item->is_archived();
      if (in) listed.push_back(item);
    }
  // Most recently updated first; items with the same time keep their incoming order.
  std::stable_sort(listed.begin(), listed.end(), [](const models::VaultItemPtr& a, const models::VaultItemPtr& b) {
    return a->updated_at > b->updated_at;
  });
  return models::make_item_list(std::move(listed));
}

// Listed items win over deleted vaults, and deleted vaults count only in trash mode, so an empty
// archive is empty even when some exist.
ManageContent manage_content(ManageMode mode, std::size_t listed, bool has_deleted_vaults) noexcept {
  if (listed > 0) return ManageContent::rows;
  if (mode == ManageMode::trash && has_deleted_vaults) return ManageContent::deleted_vaults_only;
  return ManageContent::empty;
}

bool shows_empty_button(ManageMode mode, std::size_t listed) noexcept {
  // Deleted vaults alone do not bring up the button, since empty_trash works on listed items only.
  return mode == ManageMode::trash && listed > 0;
}

std::string manage_title(const app_core::l10n::AppLocalizations& texts, ManageMode mode) {
  return std::string(mode == ManageMode::trash ? texts.trash_archive_title_trash()
                                               : texts.trash_archive_title_archived());
}

std::string manage_empty_text(const app_core::l10n::AppLocalizations& texts) {
  return std::string(texts.trash_archive_empty_text());
}

ds::ZelviIcons manage_empty_icon(ManageMode mode) noexcept {
  return mode == ManageMode::trash ? ds::ZelviIcons::trash : ds::ZelviIcons::folder;
}

ds::ConfirmOptions delete_confirm_options(const app_core::l10n::AppLocalizations& texts, const std::string& title) {
  ds::ConfirmOptions options;
  options.title = manage_qstring(texts.trash_archive_delete_title());
  options.message = QString::fromStdString(texts.trash_archive_delete_message(title));
  options.confirm_label = manage_qstring(texts.trash_archive_delete_permanently());
  options.danger_confirm = true;
  options.icon = ds::ZelviIcons::trash;
  return options;
}

ds::ConfirmOptions empty_confirm_options(const app_core::l10n::AppLocalizations& texts, std::size_t count) {
  ds::ConfirmOptions options;
  options.title = manage_qstring(texts.list_empty_trash_title());
  options.message = QString::fromStdString(texts.list_empty_trash_message(static_cast<std::int64_t>(count)));
  options.confirm_label = manage_qstring(texts.list_empty_trash());
  options.danger_confirm = true;
  options.icon = ds::ZelviIcons::trash;
  return options;
}

std::string emptied_toast(const app_core::l10n::AppLocalizations& texts, std::size_t count) {
  return texts.list_empty_trash_done(static_cast<std::int64_t>(count));
}

namespace {

// Each layer must be present and the innermost value true, so a failed or absent answer counts as
// a refusal.
bool confirmed(const ds::ConfirmFuture::Result& answer) { return answer && *answer && **answer; }

}  // namespace

void ManageActions::restore(const std::string& id) const {
  vault->restore(id);
  if (toast) toast({std::string(texts->detail_restored()), false, ds::ZelviIcons::check});
}

void ManageActions::unarchive(const std::string& id) const {
  vault->set_archived(id, false);
  if (toast) toast({std::string(texts->detail_unarchived()), false, ds::ZelviIcons::check});
}

void ManageActions::delete_permanently(const models::VaultItem& item) const {
  // The answer comes later, when this object and the item may no longer exist, so the callback
  // gets copies of the actions and the id.
  const ManageActions self = *this;
  const std::string id = item.id;
  confirm(delete_confirm_options(*texts, item.title)).then(nullptr, [self, id](ds::ConfirmFuture::Result answer) {
    // With the page gone nothing is deleted, even after a yes.
    if (!confirmed(answer) || self.page.isNull()) return;
    self.vault->permanently_delete(id);
    // Checked again after the delete, in case that call led to the page being closed.
    if (!self.page.isNull() && self.toast)
      self.toast({std::string(self.texts->detail_deleted()), true, ds::ZelviIcons::trash});
  });
}

void ManageActions::empty_trash() const {
  const auto listed = manage_items(vault->items(), ManageMode::trash);
  if (listed->empty()) return;
  // The ids are fixed before the dialog opens, so an item moved to the trash while it is open is
  // left alone.
  std::vector<std::string> asked;
  for (const auto& item : *listed) asked.push_back(item->id);
  const ManageActions self = *this;
  confirm(empty_confirm_options(*texts, asked.size())).then(nullptr, [self, asked](ds::ConfirmFuture::Result answer) {
    if (!confirmed(answer) || self.page.isNull()) return;
    // Only what the user was asked about, and only while still in the trash.
    std::size_t deleted = 0;
    for (const auto& id : asked) {
      auto item = self.vault->get(id);
      // An item restored or deleted in the meantime is skipped and not counted: if three were
      // asked about and one was restored, two are deleted and the toast is given 2.
      if (!item || !item->in_trash()) continue;
      self.vault->permanently_delete(id);
      ++deleted;
    }
    if (!self.page.isNull() && self.toast)
      self.toast({emptied_toast(*self.texts, deleted), true, ds::ZelviIcons::trash});
  });
}

}  // namespace vault_ui::mobile
