#include "vault_ui/settings/device_sync_dialog.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/cards.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/settings/lan_pairing.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
namespace ds = design_system;

namespace {

QLabel* dialog_label(const std::string& text, const ds::TextStyle& style, const ds::Scale& scale, bool wrap = true) {
  auto* label = auth::styled_label(QString::fromStdString(text), style, scale, Qt::AlignLeft, wrap);
  label->setTextInteractionFlags(Qt::NoTextInteraction);
  return label;
}

class DialogIcon final : public QWidget {
 public:
  DialogIcon(ds::ZelviIcons icon, double side, const ds::Scale& scale) : icon_(icon) {
    setFixedSize(scale.size(side, side));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ds::paint_icon(painter, icon_, QRectF(rect()), ds::to_qcolor(ds::zelvi(this).text_secondary));
  }

 private:
  ds::ZelviIcons icon_;
};

}  // namespace

CodeCountdown::CodeCountdown(QDateTime expires_at, std::function<QDateTime()> now,
                             const app_core::l10n::AppLocalizations& texts, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), expires_at_(std::move(expires_at)), now_(std::move(now)), texts_(texts), scale_(scale) {
  setObjectName(QStringLiteral("code_countdown"));
  setFixedHeight(scale.px(18));
  timer_.setInterval(std::chrono::seconds(1));
  connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  timer_.start();
}

QString CodeCountdown::text() const {
  const auto now = now_ ? now_() : QDateTime::currentDateTimeUtc();
  return QString::fromStdString(countdown_text(texts_, expires_at_, now).text);
}

void CodeCountdown::paintEvent(QPaintEvent*) {
  const auto now = now_ ? now_() : QDateTime::currentDateTimeUtc();
  const auto shown = countdown_text(texts_, expires_at_, now);
  const auto& colors = ds::zelvi(this);
  const auto color = shown.warning ? colors.warning : colors.text_tertiary;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double icon = scale_.px(12);
  ds::paint_icon(painter, ds::ZelviIcons::clock, QRectF(0, (height() - icon) / 2, icon, icon), ds::to_qcolor(color));
  auto style = ds::ZelviText::caption(colors).with_color(color);
  style.monospace = true;  // steady digits while they count down
  painter.setFont(style.font(scale_));
  painter.setPen(ds::to_qcolor(color));
  painter.drawText(QRectF(icon + scale_.px(4), 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromStdString(shown.text));
}

DeviceSyncDialog::DeviceSyncDialog(DialogFrame& frame, const DialogContext& context, DeviceSyncDialogParts parts)
    : QWidget(&frame.panel()), frame_(frame), context_(context), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("device_sync_dialog"));
  QPointer<DeviceSyncDialog> self(this);
  auto hooks = parts_.hooks;
  hooks.changed = [self] {
    if (!self || self->rebuild_queued_) return;
    self->rebuild_queued_ = true;
    QTimer::singleShot(0, self.data(), [self] {
      if (!self) return;
      self->rebuild_queued_ = false;
      self->rebuild();
    });
  };
  session_ = std::make_unique<DeviceSyncSession>(this, parts_.sync, parts_.preferences, *context_.texts, hooks);

  const auto& texts = *context_.texts;
  const auto& scale = context_.scale;
  const auto& colors = ds::zelvi(&frame.panel());
  auto& content = frame.content();
  content.addWidget(dialog_label(std::string(texts.sync_page_lan()), ds::ZelviText::card_title(colors), scale));
  content.addWidget(dialog_label(std::string(texts.sync_page_lan_sub()), ds::ZelviText::row_subtitle(colors), scale));
  content.addWidget(this);
  auto options = auth::button_options(
      QString::fromStdString(std::string(texts.device_sync_close())),
      [self] {
        if (self) self->close_dialog();
      },
      ds::ZelviButtonVariant::primary, ds::ZelviButtonSize::sm);
  auto* close = new ds::ZelviButton(std::move(options), scale);
  close->setObjectName(QStringLiteral("device_sync_close"));
  frame.actions().addWidget(close);

  pairing_timer_.setInterval(std::chrono::seconds(1));
  connect(&pairing_timer_, &QTimer::timeout, this, [this] { (void)session_->tick(); });
  pairing_timer_.start();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

DeviceSyncDialog::~DeviceSyncDialog() = default;

void DeviceSyncDialog::rebuild() {
  auto* column = static_cast<QVBoxLayout*>(layout());
  if (card_) {
    column->removeWidget(card_);
    card_->deleteLater();
  }
  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("device_sync_card"));
  auto* inner = new QVBoxLayout(card_);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(context_.scale.px(12));
  build_card(*inner);
  column->addWidget(card_);
}

void DeviceSyncDialog::build_card(QVBoxLayout& column) {
  const auto& texts = *context_.texts;
  const auto& scale = context_.scale;
  const auto& colors = ds::zelvi(this);
  const core::SyncStatus* status = parts_.hooks.status ? parts_.hooks.status() : nullptr;
  const auto notice = replacing_notice(texts, status);
  const auto hint = icloud_hint(texts, status);
  auto& s = *session_;
  if (hint && !notice)
    column.addWidget(new ds::HintCard(
        {ds::ZelviIcons::cloud, ds::HintTone::neutral, std::nullopt, QString::fromStdString(*hint)}, scale));
  if (notice) {
    auto* card = new ds::HintCard(
        {ds::ZelviIcons::cloud, ds::HintTone::neutral, std::nullopt, QString::fromStdString(*notice)}, scale);
    card->setObjectName(QStringLiteral("replacing_notice"));
    column.addWidget(card);
  } else {
    auto* row = new QHBoxLayout;
    auto* words = new QVBoxLayout;
    words->setSpacing(scale.px(2));
    words->addWidget(dialog_label(std::string(texts.sync_page_lan_offer()),
                                  ds::ZelviText::row_title(colors).with_weight(600), scale));
    words->addWidget(
        dialog_label(std::string(texts.device_sync_offer_hint()), ds::ZelviText::row_subtitle(colors), scale));
    row->addLayout(words, 1);
    QPointer<DeviceSyncDialog> self(this);
    std::function<void(bool)> switched;
    if (!s.busy())
      switched = [self](bool on) {
        if (!self) return;
        if (on)
          (void)self->session_->start_server();
        else
          (void)self->session_->stop_server();
      };
    auto* toggle = new ds::ZelviToggle(s.running(), std::move(switched), false, scale);
    toggle->setObjectName(QStringLiteral("lan_share_switch"));
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    column.addLayout(row);
  }
  if (s.running()) {
    build_code(column);
    build_devices(column);
  }
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: %1").arg(ds::to_qcolor(colors.border).name()));
  column.addWidget(divider);
  std::function<void()> join;
  if (!s.busy() && parts_.hooks.pick_join)
    join = [self = QPointer<DeviceSyncDialog>(this)] {
      if (self) self->join_other();
    };
  auto* link = new ds::ZelviTextLink(QString::fromStdString(std::string(texts.device_sync_join_another())), join,
                                     std::nullopt, std::nullopt, scale);
  link->setObjectName(QStringLiteral("join_other_computer"));
  link->setEnabled(static_cast<bool>(join));
  column.addWidget(link);
}

void DeviceSyncDialog::join_other() {
  QPointer<DeviceSyncDialog> self(this);
  (void)session_->join_other().then(nullptr, [self](core::Task<void>::Result) {
    if (self && self->session_->joined()) self->close_dialog();
  });
}

void DeviceSyncDialog::build_code(QVBoxLayout& column) {
  const auto& texts = *context_.texts;
  const auto& scale = context_.scale;
  const auto& colors = ds::zelvi(this);
  const auto& info = session_->info();
  if (info.host.empty()) {
    auto* warning = new ds::HintCard({ds::ZelviIcons::wifi, ds::HintTone::warning,
                                      QString::fromStdString(std::string(texts.device_sync_no_address())),
                                      QString::fromStdString(std::string(texts.device_sync_no_address_hint()))},
                                     scale);
    warning->setObjectName(QStringLiteral("no_lan_address"));
    column.addWidget(warning);
    return;
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(scale.px(14));
  LanPairingPayload payload{info.host, info.port, info.code, info.cert_der_b64};
  auto* qr = new LanPairingQr(payload, device_sync_qr_side, scale);
  qr->setObjectName(QStringLiteral("pairing_qr"));
  row->addWidget(qr, 0, Qt::AlignTop);
  auto* side = new QVBoxLayout;
  side->setSpacing(scale.px(6));
  side->addWidget(dialog_label(std::string(texts.device_sync_pairing_code()), ds::ZelviText::section(colors), scale));
  auto big = ds::TextStyle{28, 600, 1.0, 1.2, colors.text_primary, true};
  auto* code = dialog_label(grouped_code(info.code.view()), big, scale, false);
  code->setObjectName(QStringLiteral("pairing_code"));
  side->addWidget(code);
  if (const auto expires = session_->code_expires_at())
    side->addWidget(new CodeCountdown(*expires, parts_.hooks.now, texts, scale));
  side->addWidget(
      dialog_label(std::string(texts.device_sync_pairing_code_hint()), ds::ZelviText::caption(colors), scale));
  side->addStretch(1);
  row->addLayout(side, 1);
  column.addLayout(row);
}

void DeviceSyncDialog::build_devices(QVBoxLayout& column) {
  const auto& texts = *context_.texts;
  const auto& scale = context_.scale;
  const auto& colors = ds::zelvi(this);
  if (session_->devices().empty()) return;
  const auto now = parts_.hooks.now ? parts_.hooks.now() : QDateTime::currentDateTimeUtc();
  const auto list = paired_device_list(texts, session_->devices(), now);
  column.addWidget(
      dialog_label(std::string(texts.device_sync_connected_devices()), ds::ZelviText::section(colors), scale));
  QPointer<DeviceSyncDialog> self(this);
  for (const auto& shown : list.rows) {
    auto* row = new QHBoxLayout;
    row->setSpacing(scale.px(10));
    row->addWidget(new DialogIcon(ds::ZelviIcons::device, 16, scale), 0, Qt::AlignVCenter);
    auto* words = new QVBoxLayout;
    words->setSpacing(scale.px(1));
    auto* name = dialog_label(shown.name, ds::ZelviText::row_title(colors), scale, false);
    name->setObjectName(QStringLiteral("device_name"));
    words->addWidget(name);
    if (shown.last_connected)
      words->addWidget(dialog_label(*shown.last_connected, ds::ZelviText::caption(colors), scale, false));
    row->addLayout(words, 1);
    std::function<void()> remove;
    if (!session_->busy()) {
      const auto& devices = session_->devices();
      const auto found = std::ranges::find(devices, shown.id, &core::LanPairedDevice::id);
      if (found != devices.end())
        remove = [self, device = *found] {
          if (self) (void)self->session_->remove_device(device);
        };
    }
    auto* link = new ds::ZelviTextLink(QString::fromStdString(std::string(texts.device_sync_remove())), remove,
                                       std::nullopt, std::nullopt, scale);
    link->setEnabled(static_cast<bool>(remove));
    row->addWidget(link, 0, Qt::AlignVCenter);
    column.addLayout(row);
  }
  if (list.more) {
    auto* more = dialog_label(*list.more, ds::ZelviText::caption(colors), scale);
    more->setObjectName(QStringLiteral("more_devices"));
    column.addWidget(more);
  }
}

core::Task<void> show_device_sync_dialog(const DialogContext& context, DeviceSyncDialogParts parts) {
  auto promise = std::make_shared<app_core::async::Promise<void, core::ServiceError>>();
  auto* frame = new DialogFrame(*context.host, device_sync_dialog_width, context.scale, context.scope);
  frame->setObjectName(QStringLiteral("device_sync_frame"));
  auto* dialog = new DeviceSyncDialog(*frame, context, std::move(parts));
  QPointer<DeviceSyncDialog> held(dialog);
  frame->on_closed([held, promise] {
    auto closing = held ? held->session().close() : core::done_task();
    closing.then(nullptr, [promise](core::Task<void>::Result) { promise->complete({}); });
  });
  QPointer<DialogFrame> shown(frame);
  dialog->session().open().then(nullptr, [shown](core::Task<void>::Result) {
    if (shown) shown->open();
  });
  return promise->future();
}

}  // namespace vault_ui::settings
