/*
 * Shows the intro slides side by side, with dots, a skip link and a button below, and moves them
 * with animations on the context's timers. Dragging and the slide animation both place the pages
 * by a fractional offset and round it to choose the current slide. apply_current then brings the
 * heroes, dots, button label and skip link in line, so only the current slide's hero is switched
 * on. The skip link and the button on the last slide both end in finish, which stores that the
 * intro was seen before it navigates on.
 */
#include "vault_ui/auth/intro_page.hpp"

#include <algorithm>
#include <cmath>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "app_core/services/auth_service.hpp"
#include "app_core/services/process_services.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/text/balanced_text.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/zelvi_text_link.hpp"
#include "vault_ui/auth/auth_widgets.hpp"
#include "vault_ui/router/navigator.hpp"

namespace vault_ui::auth {

namespace intro_ds = design_system;
using intro::Slide;

namespace {

// About 60 ticks a second.
constexpr std::chrono::milliseconds frame_interval{16};
constexpr std::chrono::milliseconds page_move{360};
constexpr std::chrono::milliseconds skip_fade{200};
constexpr std::chrono::milliseconds dot_move{260};

QString iq(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The order of the pages; an index into this array is also the index into pages_ and heroes_.
constexpr std::array<Slide, intro::slide_count> slides{Slide::tidy, Slide::generate, Slide::login, Slide::ai};

std::pair<std::string_view, std::string_view> slide_texts(const app_core::l10n::AppLocalizations& t, Slide slide) {
  switch (slide) {
    case Slide::tidy: return {t.intro_tidy_title(), t.intro_tidy_text()};
    case Slide::generate: return {t.intro_generate_title(), t.intro_generate_text()};
    case Slide::login: return {t.intro_login_title(), t.intro_login_text()};
    case Slide::ai: return {t.intro_ai_title(), t.intro_ai_text()};
  }
  return {};
}

// One dot per slide; the current one long and in the accent.
class PageDots final : public QWidget {
 public:
  PageDots(app_core::time::TimerScheduler& timers, const intro_ds::Scale& scale, QWidget* parent)
      : QWidget(parent), timers_(timers), scale_(scale) {
    setObjectName(QStringLiteral("intro_dots"));
    // The dots are 4 high and the rest is space around them; paintEvent centres them in it.
    setFixedHeight(scale.px(4 + 32));
  }
  // Does nothing when the index stays the same, so callers may repeat it freely. A new move
  // replaces the running animation, since emplace destroys the old one first.
  void set_current(int index) {
    if (index == to_) return;
    from_ = to_;
    to_ = index;
    run_.emplace(timers_, dot_move, intro_ds::Curve::EaseOutCubic, [this](double t) {
      t_ = t;
      update();
    });
    run_->start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = intro_ds::zelvi(this);
    const QColor accent = intro_ds::to_qcolor(colors.brand);
    const QColor idle = intro_ds::to_qcolor(colors.divider);
    std::array<double, intro::slide_count> widths{};
    double total = 0;
    for (int i = 0; i < intro::slide_count; ++i) {
      // One dot shrinks from 22 to 6 by as much as the other grows, so the row keeps its total
      // width and doesn't shift. Halfway, both are 14 wide.
      const double was = i == from_ ? 22 : 6;
      const double now = i == to_ ? 22 : 6;
      widths[static_cast<std::size_t>(i)] = scale_.exact(was + (now - was) * t_);
      total += widths[static_cast<std::size_t>(i)] + scale_.exact(8);
    }
    // Each dot counts a gap of 8 in the total, half on either side, so the first dot starts after
    // half a gap.
    double x = (width() - total) / 2 + scale_.exact(4);
    const double y = (height() - scale_.exact(4)) / 2;
    for (int i = 0; i < intro::slide_count; ++i) {
      const double w = widths[static_cast<std::size_t>(i)];
      // to_ is checked first: before the first move from_ and to_ are the same dot, and with t_ at
      // 1 it gets the full accent.
      const double mix = i == to_ ? t_ : (i == from_ ? 1 - t_ : 0);
      QColor c = QColor::fromRgbF(idle.redF() + (accent.redF() - idle.redF()) * mix,
                                  idle.greenF() + (accent.greenF() - idle.greenF()) * mix,
                                  idle.blueF() + (accent.blueF() - idle.blueF()) * mix);
      painter.setPen(Qt::NoPen);
      painter.setBrush(c);
      painter.drawRoundedRect(QRectF(x, y, w, scale_.exact(4)), scale_.exact(2), scale_.exact(2));
      x += w + scale_.exact(8);
    }
  }

 private:
  app_core::time::TimerScheduler& timers_;
  intro_ds::Scale scale_;
  std::optional<intro_ds::Animation> run_;
  int from_ = 0;
  int to_ = 0;
  double t_ = 1;
};

}  // namespace

// The widget's size is the slide's box at the given scale; it stays still until set_active(true).
AnimatedHero::AnimatedHero(Slide slide, app_core::time::TimerScheduler& timers, const intro_ds::Scale& scale,
                           QWidget* parent)
    : QWidget(parent), slide_(slide), timers_(timers), scale_(scale), loop_(timers) {
  const auto look = intro::slide_look(slide);
  setFixedSize(scale.size(look.box_width, look.box_height));
  setAttribute(Qt::WA_TranslucentBackground);
}

// A frozen value is used as given, without easing. Otherwise the linear progress of the entry run
// is eased here.
double AnimatedHero::entry() const noexcept { return frozen_entry_.value_or(intro::ease_out_cubic(entry_raw_)); }
double AnimatedHero::phase() const noexcept { return phase_; }

// Repeated calls change nothing, so the entry does not start over for a slide that is already
// active. On activation the entry plays from the beginning, while the loop goes on from the phase
// at which it stopped.
void AnimatedHero::set_active(bool active) {
  if (active == active_) return;
  active_ = active;
  if (!active) {
    // Both stop where they are.
    if (entry_run_) entry_run_->stop();
    loop_.cancel();
    return;
  }
  // Activating ends a freeze; otherwise entry() would keep returning the frozen value.
  frozen_entry_.reset();
  // The run is linear because entry() does the easing; a curve here would ease twice.
  entry_run_.emplace(timers_, std::chrono::milliseconds(intro::entry_ms), intro_ds::Curve::Linear, [this](double v) {
    entry_raw_ = std::clamp(v, 0.0, 1.0);
    update();
  });
  entry_run_->start();
  // tick() adds the time since this moment to this phase.
  phase_at_start_ = phase_;
  loop_started_ = timers_.clock().boot_now();
  loop_.start_repeating(frame_interval, [this] { tick(); });
}

// Takes the phase from the time passed and not from a count of ticks, so late or missed ticks
// don't slow the loop. On the tidy slide, with 4200 ms per loop, a start at 0.5 and 3150 ms later
// give 1.25 turns, so phase 0.25.
void AnimatedHero::tick() {
  const auto period = std::chrono::milliseconds(intro::slide_look(slide_).loop_ms);
  const auto elapsed = timers_.clock().boot_now().since_boot - loop_started_.since_boot;
  const double turns = phase_at_start_ + std::chrono::duration<double>(elapsed) / period;
  const double next = turns - std::floor(turns);
  // An unchanged phase would draw the same frame, so the repaint is spared.
  if (next == phase_) return;
  phase_ = next;
  update();
}

// Fixes the picture at one entry and phase. The hero is stopped first, so that no tick or entry
// step overwrites the values set here.
void AnimatedHero::freeze_at(double entry, double phase) {
  set_active(false);
  frozen_entry_ = entry;
  phase_ = phase;
  update();
}

void AnimatedHero::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& colors = intro_ds::zelvi(this);
  const intro::Palette palette{intro_ds::to_qcolor(colors.brand), intro_ds::to_qcolor(colors.surface)};
  const auto look = intro::slide_look(slide_);
  // The painter carries the scale, so paint_slide can work in the slide's unscaled box units.
  painter.scale(scale_.factor(), scale_.factor());
  intro::paint_slide(painter, slide_, QSizeF(look.box_width, look.box_height), entry(), phase_, palette, glows_);
}

IntroPage::IntroPage(const AuthPageContext& context, QWidget* parent)
    : QWidget(parent),
      context_(context),
      preferences_(app_core::state::collaborator(*context_.scope, app_core::services::preferences_service_provider)) {
  setObjectName(QStringLiteral("intro_page"));
  // paintEvent fills the background itself.
  setAutoFillBackground(false);
  const auto& table = *context_.table;
  const auto& scale = context_.scale;
  const auto& colors = intro_ds::zelvi(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar = new QWidget(this);
  bar->setFixedHeight(scale.px(44));
  auto* bar_row = new QHBoxLayout(bar);
  bar_row->setContentsMargins(0, 0, scale.px(24), 0);
  bar_row->addStretch(1);
  auto* skip = new intro_ds::ZelviTextLink(
      iq(table.intro_skip()),
      [this] {
        // Asked again at the click, because the link stays in place while it fades out and while
        // finish is storing.
        if (skip_active()) finish();
      },
      intro_ds::TextStyle{14, 500, std::nullopt, 1.3, colors.text_tertiary}, colors.text_tertiary, scale, bar);
  skip->setObjectName(QStringLiteral("intro_skip"));
  // apply_current casts the link's effect back to this type to fade it, so another kind of effect
  // can't be put here without changing that code.
  skip->setGraphicsEffect(new QGraphicsOpacityEffect(skip));
  skip_ = skip;
  bar_row->addWidget(skip);
  column->addWidget(bar);

  pager_ = new QWidget(this);
  pager_->setObjectName(QStringLiteral("intro_pager"));
  pager_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  for (int i = 0; i < intro::slide_count; ++i) {
    const Slide slide = slides[static_cast<std::size_t>(i)];
    // The pager has no layout of its own; lay_out_pages sets the geometry of each page.
    auto* page = new QWidget(pager_);
    page->setObjectName(QStringLiteral("intro_slide_%1").arg(i));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* hero = new AnimatedHero(slide, *context_.timers, scale, page);
    heroes_[static_cast<std::size_t>(i)] = hero;
    auto* hero_box = new QWidget(page);
    auto* hero_row = new QVBoxLayout(hero_box);
    hero_row->addWidget(hero, 0, Qt::AlignCenter);
    // Takes six parts of the spare height against one part below the text.
    layout->addWidget(hero_box, 6);
    const auto [title, text] = slide_texts(table, slide);
    auto* block = new QWidget(page);
    auto* block_layout = new QVBoxLayout(block);
    block_layout->setContentsMargins(scale.px(32), 0, scale.px(32), 0);
    block_layout->setSpacing(scale.px(14));
    auto* title_view =
        new intro_ds::ZelviBalancedText(iq(title), intro_ds::TextStyle{26, 600, 0.2, 1.25, colors.text_primary},
                                        intro_ds::BalancedAlign::center, scale, block);
    block_layout->addWidget(title_view);
    auto body_style = intro_ds::ZelviText::row_subtitle(colors);
    body_style.line_height = 1.6;
    auto* text_view =
        new intro_ds::ZelviBalancedText(iq(text), body_style, intro_ds::BalancedAlign::center, scale, block);
    text_view->setMaximumWidth(scale.px(340));
    // Centred by stretches rather than alignment, so the text's height
    // follows the width it really gets.
    auto* text_row = new QHBoxLayout;
    text_row->addStretch(1);
    // The large stretch gives the text nearly all the width until its maximum of 340 is reached;
    // what remains goes to both sides equally.
    text_row->addWidget(text_view, 100);
    text_row->addStretch(1);
    block_layout->addLayout(text_row);
    layout->addWidget(block);
    layout->addStretch(1);
    pages_[static_cast<std::size_t>(i)] = page;
  }
  column->addWidget(pager_, 1);

  auto* dots = new PageDots(*context_.timers, scale, this);
  dots_ = dots;
  column->addWidget(dots);
  auto* button_row = new QHBoxLayout;
  button_row->setContentsMargins(scale.px(32), 0, scale.px(32), scale.px(32));
  button_ = new intro_ds::ZelviButton(button_options(
                                          iq(table.intro_next()), [this] { next(); },
                                          intro_ds::ZelviButtonVariant::primary, intro_ds::ZelviButtonSize::lg, true),
                                      scale, this);
  button_->setObjectName(QStringLiteral("intro_next"));
  button_->setMaximumWidth(scale.px(360));
  button_row->addWidget(button_);
  column->addLayout(button_row);
  // Must stay last, as it uses the heroes, the dots, the button and the skip link.
  apply_current();
}

// Stops the heroes' timers first; the heroes themselves are deleted later, as children of the
// page.
IntroPage::~IntroPage() {
  for (auto* hero : heroes_)
    if (hero != nullptr) hero->set_active(false);
}

// False on the last slide, where the button does the same, and while a finish is under way.
bool IntroPage::skip_active() const noexcept { return current_ < intro::slide_count - 1 && !finishing_; }

// Out-of-range indexes go to the nearest slide. An unchanged index returns early, so drags and
// animation steps can call this every time.
void IntroPage::set_current(int index) {
  index = std::clamp(index, 0, intro::slide_count - 1);
  if (index == current_) return;
  current_ = index;
  apply_current();
}

void IntroPage::apply_current() {
  // Heroes whose state does not change ignore the call, so only the one left and the one entered
  // react.
  for (int i = 0; i < intro::slide_count; ++i) heroes_[static_cast<std::size_t>(i)]->set_active(i == current_);
  // PageDots is known only inside this source, so the member holds it as a base pointer and is
  // cast back here.
  static_cast<PageDots*>(dots_)->set_current(current_);
  const bool last = current_ == intro::slide_count - 1;
  auto options = button_->options();
  options.label = iq(last ? context_.table->intro_get_started() : context_.table->intro_next());
  button_->set_options(std::move(options));
  const double target = last ? 0.0 : 1.0;
  // Fades only on entering or leaving the last slide. skip_opacity_ holds the target of the fade,
  // not the opacity of the moment.
  if (target != skip_opacity_) {
    const double from = skip_opacity_;
    skip_opacity_ = target;
    auto* effect = static_cast<QGraphicsOpacityEffect*>(skip_->graphicsEffect());
    skip_run_.emplace(*context_.timers, skip_fade, intro_ds::Curve::Linear,
                      [effect, from, target](double t) { effect->setOpacity(from + (target - from) * t); });
    skip_run_->start();
  }
  skip_->setEnabled(!last);
  // A running slide animation places the pages itself. Without this check, the change of the
  // current slide halfway through would snap them to a whole position.
  if (!slide_run_ || !slide_run_->is_running()) lay_out_pages(current_);
}

void IntroPage::next() {
  if (current_ < intro::slide_count - 1) {
    animate_to(current_ + 1);
    return;
  }
  finish();
}

// Starts from the offset the pages have now, so a released drag or an interrupted slide carries on
// without a jump. From 0.4 to 1, half the way is 0.7, which already rounds to slide 1.
void IntroPage::animate_to(int index) {
  const double from = offset_;
  const double to = index;
  slide_run_.emplace(*context_.timers, page_move, intro_ds::Curve::EaseInOut, [this, from, to](double t) {
    const double offset = from + (to - from) * t;
    lay_out_pages(offset);
    // The page in the middle of the viewport is the current one.
    set_current(static_cast<int>(std::lround(offset)));
  });
  slide_run_->start();
}

// The flag is set before the write starts, so a second click meanwhile does nothing. It is cleared
// again on either outcome, which allows another try after a failed write.
void IntroPage::finish() {
  if (finishing_) return;
  finishing_ = true;
  auto& scope = *context_.scope;
  preferences_->set_intro_seen().then(this, [this, &scope](app_core::services::Task<void>::Result stored) {
    finishing_ = false;
    // A failed write leaves the page as it is.
    if (!stored) return;
    // Set before navigating, so that whatever the move to "/welcome" causes already reads the
    // intro as seen.
    scope.set(app_core::services::intro_seen_provider, true);
    // Without a navigator the page stays, but the flag remains stored.
    if (auto navigator = scope.read(router::navigator_provider)) (*navigator)->go("/welcome");
  });
}

// An offset of 0 shows the first page and 1 the second. With a width of 400 and an offset of 0.25,
// page 0 lies at -100 and page 1 at 300.
void IntroPage::lay_out_pages(double offset) {
  offset_ = offset;
  const int w = pager_->width();
  const int h = pager_->height();
  for (int i = 0; i < intro::slide_count; ++i)
    pages_[static_cast<std::size_t>(i)]->setGeometry(static_cast<int>(std::lround((i - offset) * w)), 0, w, h);
}

void IntroPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The pages' positions and sizes depend on the pager's size, so they are set anew at the same
  // offset.
  lay_out_pages(offset_);
}

void IntroPage::mousePressEvent(QMouseEvent* event) {
  // Only a press inside the pager starts a drag. The offset at the press is kept, as each move is
  // measured from there.
  if (pager_->geometry().contains(event->position().toPoint())) {
    drag_from_ = event->position().toPoint();
    drag_offset_ = offset_;
  }
}

void IntroPage::mouseMoveEvent(QMouseEvent* event) {
  // The width check also guards the division below.
  if (!drag_from_ || pager_->width() <= 0) return;
  // Counted in page widths, positive when dragging to the left: 100 pixels to the left on a width
  // of 400 add 0.25.
  const double moved = static_cast<double>(drag_from_->x() - event->position().toPoint().x()) / pager_->width();
  // Holds the drag between the first and the last slide.
  const double offset = std::clamp(drag_offset_ + moved, 0.0, static_cast<double>(intro::slide_count - 1));
  lay_out_pages(offset);
  set_current(static_cast<int>(std::lround(offset)));
}

void IntroPage::mouseReleaseEvent(QMouseEvent*) {
  if (!drag_from_) return;
  drag_from_.reset();
  // The current slide follows the rounded offset during the drag, so this settles on the nearest
  // page.
  animate_to(current_);
}

void IntroPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& colors = intro_ds::zelvi(this);
  painter.fillRect(rect(), intro_ds::to_qcolor(colors.background));
  // A soft glow hanging from the top edge.
  const double band = context_.scale.exact(340);
  const QRectF glow(0, -context_.scale.exact(120), width(), band);
  // The circle is centred on the glow's upper edge, 120 above the page, with a radius of 0.9 × 340
  // = 306, so the light fades out 186 below the page's top.
  QRadialGradient gradient(QPointF(glow.center().x(), glow.top()), 0.9 * band);
  gradient.setColorAt(0, intro_ds::to_qcolor(intro_ds::with_opacity(colors.brand, 0.10)));
  gradient.setColorAt(1, QColor(0, 0, 0, 0));
  intro_ds::fill_rect(painter, glow, gradient);
}

}  // namespace vault_ui::auth
