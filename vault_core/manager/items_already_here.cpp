/*
 * Answers, for an import, whether an arriving item already lies in the vault, from a listing taken
 * once at construction. A hash of kind and title narrows the choice, then the real kind and title
 * are compared, then the bodies, which are opened on first need and kept. Matches add up in
 * found_, which amend() reports, so amend() belongs after the last holds() call. The vault and the
 * keys are held by pointer and must outlive the object.
 */
#include "vault_core/manager/items_already_here.hpp"

#include <functional>
#include <string_view>
#include <utility>

#include "vault_core/import/texts.hpp"

namespace vault_core::manager {

namespace {

std::size_t kind_and_title_hash(ItemKind kind, std::string_view title) {
  return std::hash<std::string_view>{}(title)*31 + static_cast<std::size_t>(kind);
}

bool same_item(const ItemBody& stored, const ItemBody& arriving) {
  const auto* a = stored.get_if<LoginBody>();
  const auto* b = arriving.get_if<LoginBody>();
  // Two logins are compared field by field below, so a difference in another field, such as an
  // address's match mode, still makes them the same item.
  if (a == nullptr || b == nullptr) return stored == arriving;
  if (a->username != b->username || a->password != b->password || a->urls.size() != b->urls.size()) return false;
  for (std::size_t i = 0; i < a->urls.size(); ++i)
    if (a->urls[i].url != b->urls[i].url) return false;
  return true;
}

}  // namespace

ItemsAlreadyHere::ItemsAlreadyHere(const VaultManager& vault, const VaultKeys& keys) : vault_(&vault), keys_(&keys) {
  if (auto listed = vault.listing().list_items(keys, ItemListFilter::everything())) earlier_ = std::move(*listed);
  by_title_.reserve(earlier_.size());
  for (std::size_t i = 0; i < earlier_.size(); ++i)
    by_title_.emplace(kind_and_title_hash(earlier_[i].item_type, earlier_[i].title.view()), i);
}

bool ItemsAlreadyHere::holds(const ItemPayload& payload, bool into_trash) {
  const ItemKind kind = payload.body.kind();
  auto [first, last] = by_title_.equal_range(kind_and_title_hash(kind, payload.title.view()));
  for (auto at = first; at != last; ++at) {
    const ItemMetadata& entry = earlier_[at->second];
    if (entry.item_type != kind || entry.title.view() != payload.title.view()) continue;
    if (entry.is_trashed() && !into_trash) continue;
    auto opened = opened_.find(at->second);
    if (opened == opened_.end()) {
      auto read = vault_->get_item(*keys_, entry.id);
      // A failed read is kept as nullopt too, so it is not tried again for the next arrival of
      // that title.
      opened = opened_.emplace(at->second, read ? std::optional<ItemPayload>(std::move(*read)) : std::nullopt).first;
    }
    if (opened->second && same_item(opened->second->body, payload.body)) {
      ++found_;
      return true;
    }
  }
  return false;
}

void ItemsAlreadyHere::amend(ImportResultDto& result, base::l10n::Language language) const {
  if (found_ == 0) return;
  // With 14 found the loop runs 13 times, and skip() then adds the one line that names all 14.
  for (std::uint32_t i = 1; i < found_; ++i) result.count_skipped();
  result.skip(import::Texts::of(language).already_in_vault(found_));
}

}  // namespace vault_core::manager
