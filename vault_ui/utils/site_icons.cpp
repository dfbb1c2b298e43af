#include "vault_ui/utils/site_icons.hpp"

#include <QPointer>

#include "app_core/services/favicon_service.hpp"
#include "app_core/state/scope.hpp"
#include "design_system/icons/tile_icons.hpp"

namespace vault_ui::utils {

namespace svc = app_core::services;

namespace {

QByteArray to_bytes(const svc::Bytes& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

std::shared_ptr<svc::FaviconService> service_of(app_core::state::Scope* scope) {
  if (scope == nullptr) return nullptr;
  auto service = scope->read(svc::favicon_service_provider);
  if (!service) return nullptr;
  return *service;
}

}  // namespace

SiteIconCache::SiteIconCache(app_core::state::Scope* scope, QObject* parent) : QObject(parent), scope_(scope) {}

QByteArray SiteIconCache::bytes(const std::string& key) {
  if (key.empty()) return {};
  if (const auto found = known_.find(key); found != known_.end()) return found->second;
  const auto service = service_of(scope_);
  if (!service) return {};
  if (const auto peeked = service->peek(key)) return known_[key] = to_bytes(*peeked);
  if (!asked_.insert(key).second) return {};
  service->fetch(key).then(this, [this, key](svc::IconTask::Result fetched) {
    if (!fetched || !*fetched) return;
    known_[key] = to_bytes(**fetched);
    if (on_arrival) on_arrival();
  });
  return {};
}

void feed_site_icon(design_system::BrandFavicon& icon, app_core::state::Scope* scope, const std::string& key) {
  if (key.empty()) return;
  const auto service = service_of(scope);
  if (!service) return;
  if (const auto peeked = service->peek(key)) {
    icon.set_bytes(to_bytes(*peeked));
    return;
  }
  service->fetch(key).then(&icon,
                           [shown = QPointer<design_system::BrandFavicon>(&icon)](svc::IconTask::Result fetched) {
                             if (!shown || !fetched || !*fetched) return;
                             shown->set_bytes(to_bytes(**fetched));
                           });
}

}  // namespace vault_ui::utils
