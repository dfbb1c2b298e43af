// Site icons for views that show many items at once (the item list, the
// narrow home's rows, the AI logs): what the favicon service's memory cache
// holds is shown at once, anything else is fetched once per key and shown
// when it arrives.
#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace app_core::services {
class FaviconService;
}
namespace app_core::state {
class Scope;
}
namespace design_system {
class BrandFavicon;
}

namespace vault_ui::utils {

class SiteIconCache final : public QObject {
 public:
  // Takes the favicon service from `scope` when made.
  SiteIconCache(app_core::state::Scope& scope, QObject* parent);

  // The icon's bytes when known, else empty; an unknown key is fetched once
  // and `on_arrival` runs when its icon came.
  QByteArray bytes(const std::string& key);
  std::function<void()> on_arrival;

 private:
  std::shared_ptr<app_core::services::FaviconService> favicons_;
  std::map<std::string, QByteArray> known_;
  std::set<std::string> asked_;
};

// Gives `icon` the site's image for `key`: at once from the memory cache,
// else once the fetch answers (nothing when the tile is gone by then).
void feed_site_icon(design_system::BrandFavicon& icon, app_core::services::FaviconService& favicons,
                    const std::string& key);

}  // namespace vault_ui::utils
