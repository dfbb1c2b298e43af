// The main window's root view until its screens exist: the page of the
// router's current location, each a placeholder that names its route.
#pragma once

#include <memory>

#include <QLabel>
#include <QWidget>

#include "apps/orbalen/shell/app_router.hpp"

namespace apps::orbalen {

class RootView final : public QWidget {
 public:
  // Reads the router (built at this first read) and follows its location.
  explicit RootView(app_core::state::Scope& scope, QWidget* parent = nullptr);
  ~RootView() override;

  QString page_name() const { return page_name_; }

 private:
  void show_page(const shell::RouteMatch& match);

  std::shared_ptr<shell::AppRouter> router_;
  QLabel* page_ = nullptr;
  QString page_name_;
};

}  // namespace apps::orbalen
