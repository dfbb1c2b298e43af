// The site icons a detail view (the wide pane, the narrow page) has shown,
// by favicon key, for as long as the view lives: taken from the favicon
// service's memory when it holds one, else fetched once; a fetched icon
// calls the view back to show it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <QByteArray>
#include <QObject>

#include "app_core/state/scope.hpp"

namespace app_core::services {
class FaviconService;
}  // namespace app_core::services

namespace vault_ui::vault::detail {

// Takes the favicon service from the scope when made.
class DetailSiteIcons {
 public:
  explicit DetailSiteIcons(app_core::state::Scope& scope);
  // The icon's bytes; empty while there is none.
  QByteArray bytes(const std::string& key) const;
  // `arrived` runs in `context` once a fetched icon is in.
  void load(const std::string& key, QObject& context, std::function<void()> arrived);
  bool holds(const std::string& key) const { return icons_.contains(key); }

 private:
  std::shared_ptr<app_core::services::FaviconService> favicons_;
  std::map<std::string, QByteArray> icons_;
  std::set<std::string> requested_;
};

}  // namespace vault_ui::vault::detail
