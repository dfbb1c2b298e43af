#include "apps/orbalen/main/root_view.hpp"

#include <QVBoxLayout>

namespace apps::orbalen {

RootView::RootView(app_core::state::Scope& scope, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("root_view"));
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  page_ = new QLabel(this);
  page_->setTextFormat(Qt::PlainText);
  page_->setAlignment(Qt::AlignCenter);
  layout->addWidget(page_);
  auto router = scope.read(shell::app_router_provider);
  if (!router) {
    page_->setText(QString::fromStdString(router.error().message));
    return;
  }
  router_ = *router;
  router_->set_location_listener([this](const shell::RouteMatch& match) { show_page(match); });
}

RootView::~RootView() {
  if (router_) router_->set_location_listener({});
}

void RootView::show_page(const shell::RouteMatch& match) {
  page_name_ = QString::fromStdString(match.name);
  page_->setObjectName(QStringLiteral("page_") + page_name_);
  page_->setText(QString::fromStdString(match.path));
}

}  // namespace apps::orbalen
