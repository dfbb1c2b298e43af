/*
 * Lookups read icons_ alone, while load() fills that map from the service and notes in requested_
 * which keys were already asked for.
 */
#include "vault_ui/vault/detail/detail_site_icons.hpp"

#include "app_core/services/favicon_service.hpp"
#include "app_core/state/collaborator.hpp"

namespace vault_ui::vault::detail {

namespace svc = app_core::services;

namespace {

QByteArray icon_bytes(const svc::Bytes& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

DetailSiteIcons::DetailSiteIcons(app_core::state::Scope& scope)
    : favicons_(app_core::state::collaborator(scope, svc::favicon_service_provider)) {}

QByteArray DetailSiteIcons::bytes(const std::string& key) const {
  const auto found = icons_.find(key);
  return found == icons_.end() ? QByteArray() : found->second;
}

void DetailSiteIcons::load(const std::string& key, QObject& context, std::function<void()> arrived) {
  if (icons_.contains(key)) return;
  // A memory hit does not call arrived, so the caller reads bytes() once load() has returned.
  if (const auto peeked = favicons_->peek(key)) {
    icons_[key] = icon_bytes(*peeked);
    return;
  }
  // insert reports false for a key asked before; a failed or empty fetch leaves it in the set, so
  // it is not asked again.
  if (!requested_.insert(key).second) return;
  // The callback writes through this, so context must not outlive this object.
  favicons_->fetch(key).then(&context, [this, key, arrived = std::move(arrived)](svc::IconTask::Result bytes) {
    if (!bytes || !*bytes) return;
    icons_[key] = icon_bytes(**bytes);
    arrived();
  });
}

}  // namespace vault_ui::vault::detail
