#include "vault_ui/utils/site_icons.hpp"

#include <QPointer>

#include "app_core/services/favicon_service.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/icons/tile_icons.hpp"

namespace vault_ui::utils {

namespace svc = app_core::services;

namespace {

QByteArray to_bytes(const svc::Bytes& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

SiteIconCache::SiteIconCache(app_core::state::Scope& scope, QObject* parent)
    : QObject(parent), favicons_(app_core::state::collaborator(scope, svc::favicon_service_provider)) {}

QByteArray SiteIconCache::bytes(const std::string& key) {
  if (key.empty()) return {};
  if (const auto found = known_.find(key); found != known_.end()) return found->second;
  if (const auto peeked = favicons_->peek(key)) return known_[key] = to_bytes(*peeked);
  if (!asked_.insert(key).second) return {};
  favicons_->fetch(key).then(this, [this, key](svc::IconTask::Result fetched) {
    if (!fetched || !*fetched) return;
    known_[key] = to_bytes(**fetched);
    if (on_arrival) on_arrival();
  });
  return {};
}

void feed_site_icon(design_system::BrandFavicon& icon, svc::FaviconService& favicons, const std::string& key) {
  if (key.empty()) return;
  if (const auto peeked = favicons.peek(key)) {
    icon.set_bytes(to_bytes(*peeked));
    return;
  }
  favicons.fetch(key).then(&icon,
                           [shown = QPointer<design_system::BrandFavicon>(&icon)](svc::IconTask::Result fetched) {
                             if (!shown || !fetched || !*fetched) return;
                             shown->set_bytes(to_bytes(**fetched));
                           });
}

}  // namespace vault_ui::utils
