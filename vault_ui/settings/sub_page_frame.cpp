#include "vault_ui/settings/sub_page_frame.hpp"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/text/cut_text.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/accessibility.hpp"
#include "design_system/widgets/overlay.hpp"
#include "design_system/widgets/painting.hpp"

namespace vault_ui::settings {

namespace ds = design_system;

namespace {
constexpr double bar_side = 12;
constexpr double back_gap = 6;
constexpr double back_padding = 6;
}  // namespace

SettingsSubPageBar::SettingsSubPageBar(QString title, router::Navigator* navigator, const ds::Scale& scale,
                                       QWidget* trailing, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), navigator_(navigator), scale_(scale) {
  setObjectName("settings_sub_page_bar");
  setMouseTracking(true);
  setFixedHeight(scale_.px(sub_page_bar_height));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  if (trailing) trailing->deleteLater();
  ds::describe_accessible(*this, ds::AccessibleSpec(ds::AccessibleRole::button, title_));
}

QSize SettingsSubPageBar::sizeHint() const { return {scale_.px(320), scale_.px(sub_page_bar_height)}; }

QRect SettingsSubPageBar::back_box() const {
  const auto style = ds::ZelviText::nav_title(ds::zelvi(this));
  const QFontMetricsF metrics(style.font(scale_));
  const double icon = scale_.exact(ds::zelvi_nav_icon_size());
  const double text = std::min(metrics.horizontalAdvance(title_),
                               width() - scale_.exact(2 * bar_side + 2 * back_padding + back_gap) - icon);
  const double w = scale_.exact(2 * back_padding + back_gap) + icon + std::max(0.0, text);
  const double h = scale_.exact(32);
  return QRectF(scale_.exact(bar_side), (height() - h) / 2, w, h).toAlignedRect();
}

void SettingsSubPageBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ds::zelvi(this);
  const QRect box = back_box();
  if (hovered_ || pressed_) ds::fill_rounded(painter, box, scale_.exact(8), pressed_ ? colors.selection : colors.hover);
  const double icon = scale_.exact(ds::zelvi_nav_icon_size());
  double x = box.left() + scale_.exact(back_padding);
  ds::paint_icon(painter, ds::ZelviIcons::chevron_left, QRectF(x, box.center().y() - icon / 2, icon, icon),
                 ds::to_qcolor(colors.text_secondary));
  x += icon + scale_.exact(back_gap);
  const auto style = ds::ZelviText::nav_title(colors);
  painter.setFont(style.font(scale_));
  painter.setPen(ds::to_qcolor(style.color));
  const QRectF text(x, 0, box.right() - x, height());
  painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   ds::elide_text(*this, "title", QFontMetricsF(painter.font()), title_, text.width() + 1));
  // The divider along the bottom edge.
  painter.fillRect(QRectF(0, height() - scale_.exact(0.5), width(), scale_.exact(0.5)), ds::to_qcolor(colors.divider));
}

void SettingsSubPageBar::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton && back_box().contains(event->position().toPoint());
  update();
}

void SettingsSubPageBar::mouseReleaseEvent(QMouseEvent* event) {
  const bool tapped = pressed_ && back_box().contains(event->position().toPoint());
  pressed_ = false;
  update();
  if (tapped) leave();
}

// Esc goes back as the back control does, wherever the focus is in the
// window: the window sees the keys no widget took. A dialog over the page
// takes its own Esc, and one still open leaves the page where it is.
void SettingsSubPageBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (window() != watched_window_) {
    if (watched_window_) watched_window_->removeEventFilter(this);
    watched_window_ = window();
    watched_window_->installEventFilter(this);
  }
}

bool SettingsSubPageBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched != watched_window_ || event->type() != QEvent::KeyPress || !isVisible()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) return false;
  // The overlay has no meta-object of its own: found by its C++ type.
  for (QWidget* child : watched_window_->findChildren<QWidget*>())
    if (child->isVisible() && dynamic_cast<ds::Overlay*>(child) != nullptr) return false;
  if (leaving_blocked_ || !navigator_ || !navigator_->can_pop()) return false;
  key->accept();
  leave();
  return true;
}

// Only a page with one below it closes; the first page stays.
void SettingsSubPageBar::leave() {
  if (!leaving_blocked_ && navigator_ && navigator_->can_pop()) navigator_->pop();
}

void SettingsSubPageBar::mouseMoveEvent(QMouseEvent* event) {
  const bool over = back_box().contains(event->position().toPoint());
  if (over == hovered_) return;
  hovered_ = over;
  setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void SettingsSubPageBar::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

void edge_fade_expanded(QVBoxLayout& column, QWidget* body) { column.addWidget(body, 1); }

QWidget* make_sub_page(QString title, QWidget* body, router::Navigator* navigator, const ds::Scale& scale) {
  auto* page = new QWidget;
  page->setObjectName("settings_sub_page");
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new SettingsSubPageBar(std::move(title), navigator, scale));
  edge_fade_expanded(*column, body);
  return page;
}

}  // namespace vault_ui::settings
