/*
 * Shows a modal guide: an overlay holding a panel with an illustration band, a title, a body, an
 * optional foot link and two buttons. show_guide_dialog builds the widgets, hands the answer out
 * through a shared promise and returns its future at once. The picture factories return functions
 * that run against the band, add their drawing to it and register its shadow there. The overlay
 * measures and centres the panel itself on each resize, so its pointers and measurements must be
 * filled in before the last placement. WidgetGuidePresenter turns a plain spec into these options.
 */
#include "vault_ui/utils/guide_dialog.hpp"

#include <algorithm>
#include <memory>

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design_system/text/cut_text.hpp"
#include "design_system/theme/zelvi_theme.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/button_style.hpp"
#include "design_system/widgets/overlay.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"

namespace vault_ui::utils {

namespace {

namespace ds = design_system;

ds::Shadow guide_soft_shadow(const ds::ZelviColorScheme& colors) {
  return ds::Shadow{ds::with_opacity(colors.text_primary, 0.08), 4, 16, 0};
}

// Width is left open: the label wraps, so its height depends on the width the overlay finally
// gives the panel.
QLabel* guide_label(const QString& text, const ds::TextStyle& style, const ds::Scale& scale, QWidget* parent) {
  auto* label = new QLabel(parent);
  // Set before the text, so that a title or body containing markup characters is shown literally
  // instead of being detected as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  QFont font = style.font(scale);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, ds::to_qcolor(style.color));
  label->setPalette(palette);
  return label;
}

// A picture: no input, nothing for a screen reader.
void guide_make_picture(QWidget& widget) {
  // Mouse events pass through to the widget underneath, so a press on a picture behaves like a
  // press on the band.
  widget.setAttribute(Qt::WA_TransparentForMouseEvents);
  widget.setFocusPolicy(Qt::NoFocus);
  widget.setAccessibleName(QString());
}

// The band: the fill colour, rounded at the top with the panel, and the
// soft shadows of the pictures placed in it.
class GuideBand : public QWidget {
 public:
  GuideBand(double radius, const ds::Scale& scale, QWidget* parent) : QWidget(parent), radius_(radius), scale_(scale) {
    setObjectName("guide_band");
    setFixedHeight(scale.px(guide_band_height));
  }
  // Runs parallel to shadow_radii: entry i there is the corner radius, already scaled, of picture
  // i here. Append to both together. The guarded pointers let a destroyed picture be skipped
  // without renumbering the rest.
  std::vector<QPointer<QWidget>> shadowed;
  std::vector<double> shadow_radii;

 protected:
  // The band draws the shadows because a child widget cannot paint outside its own rectangle.
  // Children are painted after their parent, so each picture then covers the inner part of its
  // shadow.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ds::zelvi(this);
    QPainterPath top;
    // The path reaches radius_ below the widget, which pushes its lower arcs out of sight. With a
    // height of 150 and a radius of 16 it ends at 166 and its sides stay straight down to 150, so
    // only the top corners are cut.
    top.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, radius_), radius_, radius_);
    painter.setClipPath(top);
    painter.fillRect(rect(), ds::to_qcolor(colors.fill));
    for (std::size_t i = 0; i < shadowed.size(); ++i) {
      if (!shadowed[i]) continue;
      // mapTo needs the band to be an ancestor of the picture, though not necessarily its direct
      // parent.
      const QRectF box(shadowed[i]->mapTo(this, QPoint(0, 0)), QSizeF(shadowed[i]->size()));
      ds::paint_shadow(painter, box, shadow_radii[i], guide_soft_shadow(colors), scale_.factor());
    }
  }

 private:
  double radius_;
  ds::Scale scale_;
};

class GuidePanel : public QWidget {
 public:
  GuidePanel(ds::Argb color, double radius, QWidget* parent) : QWidget(parent), color_(color), radius_(radius) {
    setObjectName("guide_dialog_panel");
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    ds::fill_rounded(painter, rect(), radius_, color_);
  }
  // The empty body leaves the event accepted. QWidget's own handler would ignore it, and it would
  // travel on to the overlay behind.
  void mousePressEvent(QMouseEvent*) override {}  // a press on the panel is not outside

 private:
  ds::Argb color_;
  double radius_;
};

// Places the panel by hand, as no layout on the overlay manages it. The public fields are filled
// in by show_guide_dialog after construction.
class GuideOverlay : public ds::Overlay {
 public:
  GuideOverlay(QWidget& host, QColor barrier) : Overlay(host, barrier) {}
  QPointer<QWidget> panel;
  QPointer<QScrollArea> scroll;
  QPointer<QWidget> content;
  // Height of the panel's part that never scrolls, the buttons and their spacing. It is kept whole
  // while the scroll area gives way.
  int fixed_height = 0;
  // Gap kept between the panel and the window's edges, in scaled pixels once the dialog is set up.
  int inset = 24;
  // The width limits at the window's zoom.
  int min_width = guide_min_width;
  int max_width = guide_max_width;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    Overlay::resizeEvent(event);
    // A resize can arrive before the panel, scroll area and content are assigned, or after one of
    // them is destroyed.
    if (!panel || !scroll || !content) return;
    // The minimum wins over the inset: in a window narrower than min_width plus both insets the
    // panel eats into the gaps. std::clamp requires min_width not to exceed max_width.
    const int width = std::clamp(this->width() - 2 * inset, min_width, max_width);
    panel->setFixedWidth(width);
    QLayout* layout = content->layout();
    // The texts wrap, so their height is asked for at the width just chosen; a plain size hint
    // would assume another width.
    const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : content->sizeHint().height();
    const int room = std::max(0, height() - 2 * inset);
    // Example with fixed_height 120, inset 24 and a window 600 high: room is 552. Content wanting
    // 300 gives a panel of 420 and a scroll area of 300, so nothing scrolls. Content wanting 500
    // would need 620, so the panel stops at 552 and the scroll area gets 432.
    const int panel_height = std::min(fixed_height + wanted, room);
    scroll->setFixedHeight(std::max(0, panel_height - fixed_height));
    panel->resize(width, panel_height);
    // The left position may turn negative when min_width is wider than the window; the panel then
    // sticks out equally on both sides.
    panel->move((this->width() - width) / 2, std::max(0, (height() - panel_height) / 2));
  }
};

}  // namespace

NotifySettingsMock::NotifySettingsMock(QString back_label, QString app_name, QString switch_label,
                                       const ds::Scale& scale, QWidget* parent)
    : QWidget(parent),
      back_label_(std::move(back_label)),
      app_name_(std::move(app_name)),
      switch_label_(std::move(switch_label)),
      scale_(scale) {
  setObjectName("notify_settings_mock");
  setFixedSize(scale.size(236, 118));
  guide_make_picture(*this);
  // The switch is a child of its own so that its drawn size is its geometry.
  auto* knob_switch = new QWidget(this);
  knob_switch->setObjectName("notify_mock_switch");
  // Unscaled, the switch sits at x 236 - 12 - 38 = 186 and y 54 + 8.5 = 62.5, centred in the 40
  // high row that paintEvent draws from 54. Moving the row there means changing these numbers too.
  knob_switch->setGeometry(scale.px(236 - 12 - 38), scale.px(40 + 14 + (40 - 23) / 2.0), scale.px(38), scale.px(23));
  guide_make_picture(*knob_switch);
}

namespace {

// Used both for measuring in header() and for drawing in paintEvent, so the computed rectangles
// fit the drawn text. The final 0 is the colour, which a QFont does not carry; the painter's pen
// supplies it.
QFont mock_back_font(const ds::Scale& scale) {
  return ds::TextStyle{11, 400, std::nullopt, std::nullopt, 0}.font(scale);
}
QFont mock_name_font(const ds::Scale& scale) {
  return ds::TextStyle{11, 600, std::nullopt, std::nullopt, 0}.font(scale);
}

}  // namespace

// Shares the bar between the two texts. The name is cut first, against a minimum reserve for the
// back label; the back label then gets whatever remains to the left of the name's final position.
NotifySettingsMock::Header NotifySettingsMock::header() {
  const double bar = scale_.exact(40);
  const double back_left = scale_.exact(10 + 14 + 2);
  const double gap = scale_.exact(8);
  const double right_end = width() - scale_.exact(10);
  const QFontMetricsF back_metrics(mock_back_font(scale_));
  const QFontMetricsF name_metrics(mock_name_font(scale_));
  const double back_width = back_metrics.horizontalAdvance(back_label_);
  const double name_width = name_metrics.horizontalAdvance(app_name_);
  Header shown;
  // The name gets the room beside a back label of at least a few letters.
  const double back_least = std::min(back_width, back_metrics.horizontalAdvance(QStringLiteral("Mmmm")));
  const double name_room = std::max(0.0, right_end - (back_left + back_least + gap));
  shown.app_name_shown = ds::elide_text(*this, "app_name", name_metrics, app_name_, name_room);
  const double name_shown_width = std::min(name_width, name_room);
  const double centred = (width() - name_shown_width) / 2;
  // The name stays centred until the back label pushes it right, at most to the right margin. At
  // scale 1 with a name 60 wide, the limits are 88 and 166. A back label of 30 asks for 64, so the
  // name stays at 88; one of 90 moves it to 124; one of 160 asks for 194, stops at 166 and is
  // itself cut to 132. The lower limit cannot pass the upper one, since name_room is below 216.
  const double name_left = std::clamp(back_left + back_width + gap, centred, right_end - name_shown_width);
  shown.app_name = QRectF(name_left, 0, name_shown_width, bar);
  const double back_room = std::max(0.0, name_left - gap - back_left);
  shown.back_label_shown = ds::elide_text(*this, "back_label", back_metrics, back_label_, back_room);
  shown.back_label = QRectF(back_left, 0, std::min(back_width, back_room), bar);
  return shown;
}

void NotifySettingsMock::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ds::zelvi(this);
  const double r = scale_.exact(14);
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, r), r, r);  // the bottom corners stay square
  painter.setClipPath(card);
  painter.fillRect(rect(), ds::to_qcolor(colors.background));
  // Header bar: back chevron and label, the application's name centred.
  const QRectF header_bar(0, 0, width(), scale_.exact(40));
  painter.fillRect(header_bar, ds::to_qcolor(colors.surface));
  const double icon = scale_.exact(14);
  ds::paint_icon(painter, ds::ZelviIcons::chevron_left,
                 QRectF(scale_.exact(10), (header_bar.height() - icon) / 2, icon, icon), ds::to_qcolor(colors.brand));
  const Header texts = header();
  painter.setFont(mock_back_font(scale_));
  painter.setPen(ds::to_qcolor(colors.brand));
  // Both strings were already cut to their rectangles, so clipping is off to keep a glyph's
  // overhang from being shaved.
  painter.drawText(texts.back_label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip, texts.back_label_shown);
  painter.setFont(mock_name_font(scale_));
  painter.setPen(ds::to_qcolor(colors.text_primary));
  painter.drawText(texts.app_name, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip, texts.app_name_shown);
  // The row with the switch label and the switch, drawn on.
  const QRectF row(0, scale_.exact(54), width(), scale_.exact(40));
  painter.fillRect(row, ds::to_qcolor(colors.surface));
  const auto font = ds::TextStyle{12, 400, std::nullopt, std::nullopt, colors.text_primary}.font(scale_);
  painter.setFont(font);
  // Leaves out both side margins, the switch and a gap of 8 before it: 236 - 70 = 166 at scale 1.
  const double label_width = width() - scale_.exact(12 + 12 + 38 + 8);
  const QString shown = QFontMetrics(font).elidedText(switch_label_, Qt::ElideRight, static_cast<int>(label_width));
  painter.drawText(QRectF(scale_.exact(12), row.top(), label_width, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   shown);
  // Looked up by the name given in the constructor; changing only one of the two would yield a
  // null pointer here.
  const auto* knob_switch = findChild<QWidget*>("notify_mock_switch");
  const QRectF pill(knob_switch->geometry());
  ds::fill_rounded(painter, pill, pill.height() / 2, colors.success);
  const double knob = scale_.exact(19);
  const double pad = scale_.exact(2);
  painter.setBrush(Qt::white);
  painter.setPen(Qt::NoPen);
  // Drawn at the right end, the "on" position. The 23 high pill holds the knob of 19 with 2 above
  // and below; at scale 1 its left edge is 224 - 2 - 19 = 203.
  painter.drawEllipse(QRectF(pill.right() - pad - knob, pill.top() + pad, knob, knob));
}

BiometricMock::BiometricMock(ds::ZelviIcons icon, const ds::Scale& scale, QWidget* parent)
    : QWidget(parent), icon_(icon), scale_(scale) {
  setObjectName("biometric_mock");
  setFixedSize(scale.size(88, 88));
  guide_make_picture(*this);
}

void BiometricMock::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ds::zelvi(this);
  // biometric_illustration registers the same radius of 24 for the shadow; keep the two equal or
  // the shadow's corners will not follow the tile.
  ds::fill_rounded(painter, rect(), scale_.exact(24), colors.surface);
  const double size = scale_.exact(46);
  ds::paint_icon(painter, icon_, QRectF((width() - size) / 2, (height() - size) / 2, size, size),
                 ds::to_qcolor(colors.brand));
}

namespace {

// The check badge over the tile's lower right corner, bordered in the
// band's colour.
class GuideCheckBadge : public QWidget {
 public:
  GuideCheckBadge(const ds::Scale& scale, QWidget* parent) : QWidget(parent), scale_(scale) {
    setObjectName("biometric_badge");
    setFixedSize(scale.size(28, 28));
    guide_make_picture(*this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ds::zelvi(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ds::to_qcolor(colors.fill));
    painter.drawEllipse(QRectF(rect()));
    // The outer circle of 28 stays visible as a ring 3 wide around a green one of 28 - 6 = 22,
    // which makes the badge look cut out of the tile.
    const double border = scale_.exact(3);
    painter.setBrush(ds::to_qcolor(colors.success));
    painter.drawEllipse(QRectF(rect()).adjusted(border, border, -border, -border));
    const double icon = scale_.exact(14);
    ds::paint_icon(painter, ds::ZelviIcons::check, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon),
                   Qt::white);
  }

 private:
  ds::Scale scale_;
};

void guide_place_bottom_centre(QWidget& band, QWidget& picture, int bottom_gap) {
  picture.move((band.width() - picture.width()) / 2, band.height() - bottom_gap - picture.height());
}

// Keeps a picture at the bottom centre of its band as the band resizes.
class GuideBandLayout : public QObject {
 public:
  // Owned by the band, so it is destroyed along with it and the callback's plain pointer to the
  // band stays valid for as long as events arrive.
  GuideBandLayout(QWidget& band, std::function<void()> place) : QObject(&band), place_(std::move(place)) {
    band.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // The band already has its new size when a resize event is delivered. Show is handled as well,
    // so the picture is placed even if no resize reached the filter first. Returning false lets
    // the band process the event normally.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) place_();
    return false;
  }

 private:
  std::function<void()> place_;
};

}  // namespace

std::function<QWidget*(QWidget*)> notify_settings_illustration(QString back_label, QString app_name,
                                                               QString switch_label, const ds::Scale& scale) {
  // Captures copies of the strings and the scale, because the function may run long after the
  // caller's arguments are gone.
  return [=](QWidget* band) -> QWidget* {
    auto* mock = new NotifySettingsMock(back_label, app_name, switch_label, scale, band);
    QPointer<QWidget> guard(mock);
    new GuideBandLayout(*band, [band, guard] {
      if (guard) guide_place_bottom_centre(*band, *guard, 0);
    });
    // Another kind of band still gets the picture and its placement, just without a shadow.
    if (auto* painted = dynamic_cast<GuideBand*>(band)) {
      painted->shadowed.push_back(mock);
      painted->shadow_radii.push_back(scale.exact(14));
    }
    return mock;
  };
}

std::function<QWidget*(QWidget*)> biometric_illustration(ds::ZelviIcons icon, const ds::Scale& scale) {
  return [=](QWidget* band) -> QWidget* {
    auto* tile = new BiometricMock(icon, scale, band);
    // Created after the tile, so it is stacked above it.
    auto* badge = new GuideCheckBadge(scale, band);
    QPointer<QWidget> tile_guard(tile);
    QPointer<QWidget> badge_guard(badge);
    new GuideBandLayout(*band, [band, tile_guard, badge_guard, scale] {
      if (!tile_guard || !badge_guard) return;
      guide_place_bottom_centre(*band, *tile_guard, scale.px(30));
      const QRect box = tile_guard->geometry();
      // QRect::right() and bottom() name the last pixel inside, hence the + 1. At scale 1 a tile
      // 88 wide at x 100 has right() 187 and its edge at 188; the badge of 28 goes to 188 + 6 - 28
      // = 166 and ends at 194, 6 past the tile.
      badge_guard->move(box.right() + 1 + scale.px(6) - badge_guard->width(),
                        box.bottom() + 1 + scale.px(6) - badge_guard->height());
    });
    if (auto* painted = dynamic_cast<GuideBand*>(band)) {
      painted->shadowed.push_back(tile);
      painted->shadow_radii.push_back(scale.exact(24));
    }
    return tile;
  };
}

// The answer is true for the confirm button, false for the dismiss button or the foot link, and
// empty when the overlay itself is dismissed.
app_core::services::Task<std::optional<bool>> show_guide_dialog(QWidget& context, GuideDialogOptions options,
                                                                const ds::Scale& scale) {
  const ds::ZelviTheme theme = ds::ZelviTheme::of(ds::brightness_of(&context));
  const ds::ZelviColorScheme& colors = theme.colors;
  auto promise = std::make_shared<app_core::async::Promise<std::optional<bool>, app_core::services::ServiceError>>();
  auto* overlay = new GuideOverlay(context, ds::to_qcolor(ds::with_opacity(colors.ink, 0.4)));
  overlay->setObjectName("guide_dialog");
  overlay->inset = scale.px(24);
  overlay->min_width = scale.px(guide_min_width);
  overlay->max_width = scale.px(guide_max_width);
  QPointer<GuideOverlay> guard(overlay);
  // The shared way out for the buttons, the link and dismissal. The overlay is checked again after
  // close() in case closing destroyed it. Deletion is deferred because this usually runs inside a
  // click handler of one of the overlay's own children.
  auto close_with = [promise, guard](std::optional<bool> answer) {
    promise->complete(answer);
    if (guard) guard->close();
    if (guard) guard->deleteLater();
  };
  overlay->on_dismiss([close_with] { close_with(std::nullopt); });

  auto* panel = new GuidePanel(theme.dialog.background, scale.exact(theme.dialog.radius), overlay);
  overlay->panel = panel;
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, scale.px(20));
  column->setSpacing(0);

  // The scrolling part: the band and the texts.
  auto* content = new QWidget(panel);
  content->setObjectName("guide_content");
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  auto* band = new GuideBand(scale.exact(theme.dialog.radius), scale, content);
  // The returned widget is not needed here: the picture is a child of the band, which owns it.
  if (options.illustration) options.illustration(band);
  stack->addWidget(band);
  auto* texts = new QVBoxLayout;
  const bool has_link = options.foot_link_label.has_value();
  texts->setContentsMargins(scale.px(24), scale.px(22), scale.px(24), scale.px(has_link ? 4 : 14));
  texts->setSpacing(0);
  auto* title = guide_label(options.title, {15, 600, -0.25, 1.3, colors.text_primary}, scale, content);
  title->setObjectName("guide_title");
  texts->addWidget(title);
  texts->addSpacing(scale.px(8));
  auto* body = guide_label(options.body, {13, 400, -0.1, 1.5, colors.text_secondary}, scale, content);
  body->setObjectName("guide_body");
  texts->addWidget(body);
  if (has_link) {
    texts->addSpacing(scale.px(10));
    // Copied because options ends with this function while the link lives on.
    auto on_foot_link = options.on_foot_link;
    auto* link = new ds::ZelviTextLink(
        *options.foot_link_label,
        [on_foot_link, close_with] {
          // The handler runs while the dialog is still open; only then is the answer given, the
          // same false as the dismiss button's.
          if (on_foot_link) on_foot_link();
          close_with(false);
        },
        ds::TextStyle{11, 400, std::nullopt, std::nullopt, colors.text_tertiary}, colors.text_tertiary, scale, content);
    link->setObjectName("guide_foot_link");
    texts->addWidget(link, 0, Qt::AlignHCenter);
  }
  stack->addLayout(texts);

  auto* scroll = new QScrollArea(panel);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content follows the viewport's width, so the band fills the panel and the labels wrap
  // instead of needing sideways scrolling.
  scroll->setWidgetResizable(true);
  // The content's layout must be in place before this call. The scroll area also takes over the
  // content as its child.
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  // Must follow setWidget, which switches background filling on for the widget it receives.
  // Without this the rounded panel behind would be covered.
  content->setAutoFillBackground(false);
  overlay->scroll = scroll;
  overlay->content = content;
  column->addWidget(scroll);

  auto* actions = new QVBoxLayout;
  actions->setContentsMargins(scale.px(24), scale.px(6), scale.px(24), 0);
  actions->setSpacing(scale.px(8));
  // Captures locals by reference and so may only be called within this function; the press handler
  // it installs holds its own copies.
  const auto add_button = [&](const QString& label, ds::ZelviButtonVariant variant, bool answer, const char* name) {
    ds::ZelviButtonOptions button_options;
    button_options.label = label;
    button_options.on_pressed = [close_with, answer] { close_with(answer); };
    button_options.variant = variant;
    button_options.size = ds::ZelviButtonSize::md;
    button_options.expand = true;
    auto* button = new ds::ZelviButton(std::move(button_options), scale, panel);
    button->setObjectName(name);
    actions->addWidget(button);
  };
  add_button(options.confirm_label, ds::ZelviButtonVariant::primary, true, "guide_confirm");
  add_button(options.dismiss_label, ds::ZelviButtonVariant::ghost, false, "guide_dismiss");
  column->addLayout(actions);
  // Taken after both buttons are added, since the size hint has to include them, and before the
  // placement that reads it.
  overlay->fixed_height = scale.px(6 + 20) + actions->sizeHint().height();

  overlay->open();
  QResizeEvent place(overlay->size(), overlay->size());
  // A resize that arrived before the fields above were set was skipped or used incomplete values.
  // This one is delivered synchronously and lays the panel out with everything known, even if the
  // overlay's size does not change.
  QCoreApplication::sendEvent(overlay, &place);
  return promise->future();
}

app_core::services::Task<std::optional<bool>> WidgetGuidePresenter::show_guide(const GuideDialogSpec& spec) {
  // Without a window to show it in, the guide reports the same empty answer as a dismissal, so
  // callers need no extra case.
  if (!context_) return app_core::services::Task<std::optional<bool>>::ready(std::nullopt);
  GuideDialogOptions options;
  options.title = QString::fromStdString(spec.title);
  options.body = QString::fromStdString(spec.body);
  options.confirm_label = QString::fromStdString(spec.confirm_label);
  options.dismiss_label = QString::fromStdString(spec.dismiss_label);
  if (spec.foot_link_label) options.foot_link_label = QString::fromStdString(*spec.foot_link_label);
  options.on_foot_link = spec.on_foot_link;
  // Any other illustration value falls to the fingerprint tile.
  if (spec.illustration == GuideIllustration::NotifySettings) {
    options.illustration = notify_settings_illustration(QString::fromStdString(spec.mock_back_label),
                                                        QString::fromStdString(spec.mock_app_name),
                                                        QString::fromStdString(spec.mock_switch_label), scale_);
  } else {
    options.illustration = biometric_illustration(ds::ZelviIcons::fingerprint, scale_);
  }
  return show_guide_dialog(*context_, std::move(options), scale_);
}

}  // namespace vault_ui::utils
