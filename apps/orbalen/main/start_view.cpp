#include "apps/orbalen/main/start_view.hpp"

#include <QTimer>
#include <QVBoxLayout>

#include "generated/apps/orbalen/bridge/api/app.hpp"
#include "generated/apps/orbalen/bridge/api/vault.hpp"
#include "generated/apps/orbalen/bridge/generated/content_hash.hpp"
#include "generated/apps/orbalen/bridge/records/app.hpp"

namespace apps::orbalen {

namespace desktop = platform::desktop;

namespace {

const QString deep_link_channel = QStringLiteral("orbalen/deeplink");
const QString window_channel = QStringLiteral("cn.tamsell.orbalen.window");
constexpr int ready_attempts = 5;
constexpr int ready_retry_ms = 200;

enum Row { core_row, version_row, vault_row, link_row };

}  // namespace

StartView::StartView(desktop::ChannelHub& hub, QWidget* parent) : QWidget(parent), hub_(hub) {
  setObjectName(QStringLiteral("start_view"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(48, 48, 48, 48);
  title_ = new QLabel(QStringLiteral("Orbalen"), this);
  QFont title_font = title_->font();
  // The theme sets its fonts in pixels.
  if (title_font.pixelSize() > 0) {
    title_font.setPixelSize(title_font.pixelSize() * 2);
  } else {
    title_font.setPointSizeF(title_font.pointSizeF() * 2.0);
  }
  title_font.setBold(true);
  title_->setFont(title_font);
  status_ = new QLabel(this);
  status_->setTextFormat(Qt::PlainText);
  status_->setWordWrap(true);
  layout->addStretch(1);
  layout->addWidget(title_, 0, Qt::AlignHCenter);
  layout->addWidget(status_, 0, Qt::AlignHCenter);
  layout->addStretch(2);
  setAutoFillBackground(true);
}

void StartView::show_line(int row, const QString& text) {
  lines_[row] = text;
  QStringList shown;
  for (const auto& line : lines_) {
    if (!line.isEmpty()) shown << line;
  }
  status_->setText(shown.join('\n'));
}

void StartView::start() {
  ask_core();
  hub_.set_handler(desktop::ChannelEnd::ui, deep_link_channel,
                   [this](const QString& method, const QVariant& arguments) -> desktop::ChannelReply {
                     if (method != QStringLiteral("urlOpened")) return desktop::NotImplemented{};
                     last_link_ = desktop::ChannelArguments(arguments).text(QStringLiteral("url")).value_or(QString());
                     show_line(link_row, QStringLiteral("Link: ") + last_link_);
                     return QVariant();
                   });
  attach_deep_links(ready_attempts);
  hub_.call(desktop::ChannelEnd::host, window_channel, QStringLiteral("setMode"),
            QVariantMap{{QStringLiteral("mode"), QStringLiteral("auth")}});
}

void StartView::ask_core() {
  if (auto ready = bridge_.init(bridge::core_library_name, bridge::generated::content_hash); !ready) {
    show_line(core_row, QStringLiteral("Core unavailable: ") + QString::fromStdString(ready.error().message()));
    return;
  }
  bridge::api::app::ping(bridge_).then(this, [this](bridge::Future<std::string>::Result pong) {
    show_line(core_row,
              pong ? QStringLiteral("Core answers: ") + QString::fromStdString(*pong)
                   : QStringLiteral("Core does not answer: ") + QString::fromStdString(pong.error().message()));
  });
  bridge::api::app::version_info(bridge_).then(this, [this](bridge::Future<bridge::AppVersionInfo>::Result info) {
    if (info) show_line(version_row, QStringLiteral("Core version ") + QString::fromStdString(info->core_version));
  });
  bridge::api::vault::any_vault_exists(bridge_).then(this, [this](bridge::Future<bool>::Result exists) {
    if (exists) show_line(vault_row, *exists ? QStringLiteral("A vault exists") : QStringLiteral("No vault yet"));
  });
}

void StartView::attach_deep_links(int attempts_left) {
  hub_.call(desktop::ChannelEnd::host, deep_link_channel, QStringLiteral("flutterReady"), {},
            [this, attempts_left](const desktop::ChannelReply& reply) {
              // Only a host that does not know the call yet is asked again.
              if (!std::holds_alternative<desktop::NotImplemented>(reply) || attempts_left <= 1) return;
              QTimer::singleShot(ready_retry_ms, this, [this, attempts_left] { attach_deep_links(attempts_left - 1); });
            });
}

}  // namespace apps::orbalen
