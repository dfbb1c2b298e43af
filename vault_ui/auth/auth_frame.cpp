#include "vault_ui/auth/auth_frame.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRadialGradient>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantMap>

#include "app_core/services/biometric_service.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/icons/zelvi_mark.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_gradients.hpp"
#include "design_system/widgets/placed_scroll_area.hpp"
#include "platform/desktop/channel_hub.hpp"

namespace vault_ui::auth {

namespace {

namespace frame_ds = design_system;
namespace frame_svc = app_core::services;

// Deep navy to near black, or pale grey-blue to white.
std::array<QColor, 3> backdrop_stops(frame_ds::Brightness brightness) {
  if (brightness == frame_ds::Brightness::dark)
    return {QColor(0x13, 0x1D, 0x3B), QColor(0x0B, 0x10, 0x22), QColor(0x05, 0x07, 0x0D)};
  return {QColor(0xE6, 0xEC, 0xF6), QColor(0xF3, 0xF6, 0xFB), QColor(0xFF, 0xFF, 0xFF)};
}

// The row's check icon, in the success colour.
class CheckMark final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    frame_ds::paint_icon(painter, frame_ds::ZelviIcons::check, QRectF(rect()),
                         frame_ds::to_qcolor(frame_ds::zelvi(this).success));
  }
};

}  // namespace

AuthBackButton::AuthBackButton(const QString& label, const frame_ds::Scale& scale, QWidget* parent)
    : QAbstractButton(parent), scale_(scale) {
  setObjectName(QStringLiteral("auth_back"));
  setAccessibleName(label);
  setToolTip(label);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

QSize AuthBackButton::sizeHint() const { return scale_.size(auth_back_button_size, auth_back_button_size); }

void AuthBackButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = frame_ds::zelvi(this);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = scale_.px(10);
  frame_ds::fill_rounded(painter, box, radius, underMouse() ? colors.hover : colors.surface);
  // The 1-wide ring centred on the fill's edge.
  frame_ds::outline_rounded(painter, QRectF(rect()), radius + 0.5, colors.divider, 1.0);
  const double icon = scale_.px(16);
  const QRectF icon_box((width() - icon) / 2.0, (height() - icon) / 2.0, icon, icon);
  frame_ds::paint_icon(painter, frame_ds::ZelviIcons::chevron_left, icon_box, frame_ds::to_qcolor(colors.text_primary));
}

AuthScaffold::AuthScaffold(QWidget* content, const app_core::l10n::AppLocalizations& table,
                           std::function<void()> on_back, const frame_ds::Scale& scale, QWidget* parent)
    : QWidget(parent), content_(content), scale_(scale) {
  setObjectName(QStringLiteral("auth_scaffold"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new frame_ds::PlacedScrollArea(this);
  scroll_->setObjectName(QStringLiteral("auth_scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Transparent by not filling, not by a style sheet: a sheet here would
  // take the theme's palette from every field of the pages inside.
  scroll_->setAutoFillBackground(false);
  scroll_->viewport()->setAutoFillBackground(false);
  auto* holder = new QWidget;
  holder->setObjectName(QStringLiteral("auth_holder"));
  holder->setAttribute(Qt::WA_TranslucentBackground);
  auto* column = new QVBoxLayout(holder);
  const int top = on_back ? auth_padding_top_with_back : auth_padding;
  column->setContentsMargins(scale_.px(auth_padding), scale_.px(top), scale_.px(auth_padding), scale_.px(auth_padding));
  column->addStretch(1);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  if (content_ != nullptr) {
    content_->setMaximumWidth(scale_.px(auth_content_max_width));
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(content_, 100);
  }
  row->addStretch(1);
  column->addLayout(row);
  column->addStretch(1);
  scroll_->setWidget(holder);
  holder->setAutoFillBackground(false);  // setWidget turns it on
  outer->addWidget(scroll_);
  if (on_back) {
    back_ = new AuthBackButton(QString::fromUtf8(table.auth_back()), scale_, this);
    back_->move(scale_.px(auth_back_button_inset), scale_.px(auth_back_button_inset));
    back_->raise();
    QObject::connect(back_, &QAbstractButton::clicked, this, [on_back] { on_back(); });
  }
}

int AuthScaffold::top_padding() const noexcept { return back_ != nullptr ? auth_padding_top_with_back : auth_padding; }

void AuthScaffold::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (back_ != nullptr) back_->raise();
}

void AuthScaffold::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto brightness = frame_ds::brightness_of(this);
  const auto stops = backdrop_stops(brightness);
  const auto mesh = frame_ds::welcome_mesh(frame_ds::zelvi(this), brightness);
  // Repainted under every frame of the pages' spinners: drawn once per look.
  QByteArray look;
  for (const QColor& stop : stops) look += QByteArray::number(stop.rgba(), 16) + ',';
  for (const auto& glow : mesh)
    look += QByteArray::number(glow.center_x) + ',' + QByteArray::number(glow.center_y) + ',' +
            QByteArray::number(glow.radius) + ',' + QByteArray::number(glow.inner, 16) + ';';
  backdrop_.paint(painter, size(), look, [this, &stops, &mesh](QPainter& canvas) {
    const QRectF box(rect());
    const double shortest = std::min(box.width(), box.height());
    // Centred at (-0.4, -1.0) in alignment units, radius 1.4 of the shorter side.
    QRadialGradient backdrop(QPointF(box.width() * 0.3, 0.0), shortest * 1.4);
    backdrop.setColorAt(0.0, stops[0]);
    backdrop.setColorAt(0.5, stops[1]);
    backdrop.setColorAt(1.0, stops[2]);
    canvas.fillRect(box, backdrop);
    for (const auto& glow : mesh) canvas.fillRect(box, frame_ds::to_gradient(glow, box));
  });
}

OrbalenLogo::OrbalenLogo(double size, const frame_ds::Scale& scale, QWidget* parent)
    : QWidget(parent), size_(size), scale_(scale) {
  setObjectName(QStringLiteral("orbalen_logo"));
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_TranslucentBackground);
}

QSize OrbalenLogo::sizeHint() const { return scale_.size(size_, size_); }

void OrbalenLogo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = frame_ds::zelvi(this);
  const double side = std::min(width(), height());
  QPainterPath tile;
  tile.addRoundedRect(QRectF(0, 0, side, side), side * 0.2246, side * 0.2246);
  painter.fillPath(tile, frame_ds::to_qcolor(colors.brand));
  const double mark = side * 0.62;
  painter.translate((side - mark) / 2.0, (side - mark) / 2.0);
  frame_ds::paint_mark(painter, mark, frame_ds::to_qcolor(colors.on_brand));
}

QWidget* make_check_row(const QString& text, const frame_ds::Scale& scale, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("check_row"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, scale.px(5), 0, scale.px(5));
  layout->setSpacing(scale.px(10));
  auto* icon = new CheckMark(row);
  icon->setFixedSize(scale.size(14, 14));
  const auto& colors = frame_ds::zelvi(parent);
  auto* label = new QLabel(text, row);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, frame_ds::to_qcolor(colors.text_secondary));
  label->setPalette(palette);
  layout->addWidget(icon, 0, Qt::AlignTop);
  layout->addWidget(label, 1);
  return row;
}

void AuthWindowMode::set(platform::desktop::ChannelHub& hub, const QString& mode, std::function<void()> done) {
  hub.call(platform::desktop::ChannelEnd::host, QStringLiteral("cn.tamsell.orbalen.window"), QStringLiteral("setMode"),
           QVariantMap{{QStringLiteral("mode"), mode}},
           [done = std::move(done)](const platform::desktop::ChannelReply&) {
             // Any failure is swallowed: the page goes on in the window it has.
             if (done) done();
           });
}

void load_biometric_method(platform::desktop::ChannelHub& hub, app_core::state::Scope& scope, QObject* guard) {
  QPointer<QObject> alive(guard);
  hub.call(platform::desktop::ChannelEnd::host, QStringLiteral("cn.tamsell.orbalen.bio_keychain"),
           QStringLiteral("kind"), {}, [&scope, alive](const platform::desktop::ChannelReply& reply) {
             const auto* value = std::get_if<QVariant>(&reply);
             if (!alive || value == nullptr) return;
             const QString kind = value->toString();
             if (kind == QStringLiteral("system"))
               scope.set(biometric_method_provider, BiometricMethod::SystemAuthentication);
             if (kind == QStringLiteral("fingerprint"))
               scope.set(biometric_method_provider, BiometricMethod::Fingerprint);
           });
}

std::string biometric_method_display_name(const app_core::l10n::AppLocalizations& table, BiometricMethod method) {
  return std::string(method == BiometricMethod::Fingerprint ? table.biometric_method_name()
                                                            : table.biometric_method_system());
}

frame_svc::Task<bool> require_biometric_confirm(app_core::state::Scope& scope, const std::string& reason) {
  // Without its binding the check would wave every caller through: the
  // program ends instead.
  std::shared_ptr<frame_svc::BiometricService> biometric =
      app_core::state::collaborator(scope, frame_svc::biometric_service_provider);
  return biometric->capability().then(
      nullptr,
      [biometric, reason](frame_svc::Task<frame_svc::BiometricCapability>::Result capability) -> frame_svc::Task<bool> {
        // A failed query counts as "not available": nothing is blocked by it.
        if (!capability || !capability->available || !capability->enabled) return frame_svc::Task<bool>::ready(true);
        return biometric->verify(reason).then(
            nullptr, [](frame_svc::Task<bool>::Result confirmed) { return confirmed && *confirmed; });
      });
}

}  // namespace vault_ui::auth

namespace vault_ui::auth {

const app_core::state::StateProvider<BiometricMethod> biometric_method_provider("biometricMethodProvider",
                                                                                [](app_core::state::Watch&) {
                                                                                  return BiometricMethod::Fingerprint;
                                                                                });

}  // namespace vault_ui::auth
