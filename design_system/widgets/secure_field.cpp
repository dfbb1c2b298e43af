/*
 * Shows one labelled value in a row that can be masked, revealed, copied, wrapped, clamped and
 * enlarged. New options, a reveal toggle, hover and resizing all go through refresh, which sets
 * the cursor, shows and places the side widgets, renews the accessible description and asks for
 * layout and paint. value_height, heightForWidth, toggle_box and paintEvent each work out the same
 * rows from the same styles, so a change of spacing in one has to be made in the others. A
 * SecureRevealScope above the field can steer its reveal state by signal. Callbacks of the menu
 * and the large view hold QPointers, since the field may be gone when they run.
 */
#include "design_system/widgets/secure_field.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/accessibility.hpp"
#include "design_system/widgets/overlay.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_menu.hpp"

namespace design_system {

namespace {

// Lines a long value shows until it is expanded.
constexpr int clamp_lines = 12;

TextStyle label_style(const ZelviColorScheme& c) { return {11.5, 400, std::nullopt, 1.3, c.text_secondary}; }
TextStyle value_style(const ZelviColorScheme& c, bool mono) {
  TextStyle style{13.5, 400, mono ? 0.4 : -0.1, 1.4, c.text_primary};
  style.monospace = mono;
  return style;
}
TextStyle note_style(const ZelviColorScheme& c) { return {11, 400, std::nullopt, 1.4, c.text_tertiary}; }
TextStyle toggle_style(const ZelviColorScheme& c) { return {12, 500, std::nullopt, 1.4, c.brand}; }

QString from_secret(const base::SecretString& value) {
  // The size is passed along, so the bytes need no closing zero and a zero among them does not cut
  // the text short.
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// Lines of `text` wrapped at `width`: (start, length) pairs.
std::vector<std::pair<qsizetype, qsizetype>> wrap(const QString& text, const QFont& font, double width) {
  std::vector<std::pair<qsizetype, qsizetype>> lines;
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Setting the width is what breaks the line, so it has to come before the start and length are
    // read; the next createLine goes on from that break.
    line.setLineWidth(width);
    lines.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  return lines;
}

}  // namespace

// The scope is a direct child of its container, which is how nearest finds it and what ends its
// life with the container.
SecureRevealScope::SecureRevealScope(QWidget& container, bool revealed) : QObject(&container), revealed_(revealed) {
  setObjectName("secure_reveal_scope");
}

void SecureRevealScope::set_revealed(bool revealed) {
  // An unchanged state sends no signal, so fields do not refresh for nothing.
  if (revealed == revealed_) return;
  revealed_ = revealed;
  emit changed(revealed_);
}

// The scope is not a widget in the parent chain but a child object of one, so each ancestor's
// direct children are searched, beginning with `widget` itself. The innermost scope wins; null
// gives null.
SecureRevealScope* SecureRevealScope::nearest(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    if (auto* scope = widget->findChild<SecureRevealScope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
  }
  return nullptr;
}

SecureField::SecureField(SecureFieldOptions options, const Scale& scale, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      scale_(scale),
      reveal_(effective_mask(options_.mask, options_.secret) != SecureFieldMask::none) {
  // The initialisers above read the member options_, as the parameter has been moved from; this
  // needs options_ to be declared before reveal_.
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Makes layouts ask heightForWidth, since a wrapped value needs more height in a narrower row.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // The button has to exist before refresh, which shows, hides and places it without a null check.
  split_ = new SplitActionButton(
      options_.strings.copy_text(), scale_, [this] { copy_value(); }, [this] { open_menu(); }, this);
  split_->hide();
  // There are no earlier widgets to remove yet, so this only takes in the ones that came with the
  // options.
  adopt_slots(nullptr, nullptr);
  attach_scope();
  refresh();
}

// Qt would cut the connection only in QObject's destructor, after the members its handler uses are
// gone, so it is cut here first.
SecureField::~SecureField() { disconnect(scope_connection_); }

void SecureField::set_options(SecureFieldOptions options) {
  // The old pointers are read before options_ is replaced; adopt_slots needs them to tell a widget
  // that stays from one that must go.
  QWidget* old_trailing = options_.trailing;
  QWidget* old_badge = options_.badge;
  options_ = std::move(options);
  adopt_slots(old_trailing, old_badge);
  reveal_.set_masked(effective_mask(options_.mask, options_.secret) != SecureFieldMask::none);
  refresh();
}

bool SecureField::event(QEvent* event) {
  // ParentChange arrives once the new parent is in place, so the search for a scope already sees
  // the new ancestors.
  if (event->type() == QEvent::ParentChange) attach_scope();
  return QWidget::event(event);
}

void SecureField::attach_scope() {
  SecureRevealScope* scope = SecureRevealScope::nearest(parentWidget());
  if (scope == scope_) return;
  // Without this a field moved to another scope would still follow the old one.
  disconnect(scope_connection_);
  scope_ = scope;
  if (scope_) {
    scope_connection_ = connect(scope_, &SecureRevealScope::changed, this, [this](bool revealed) {
      reveal_.scope_changed(revealed);
      refresh();
    });
    // The signal reports only later changes, so the scope's present state is taken over here.
    // Having no scope is passed on as nullopt, which differs from a scope that is not revealed.
    reveal_.scope_changed(scope_->revealed());
  } else {
    reveal_.scope_changed(std::nullopt);
  }
}

QString SecureField::value_text() const { return from_secret(options_.value); }

QString SecureField::shown_text() const {
  // An empty value shows as a dash and is never masked, so an empty secret does not look like a
  // filled one.
  if (options_.value.empty()) return QString::fromUtf8("\u2014");
  const QString value = value_text();
  return reveal_.concealed() ? apply_mask(value, effective_mask(options_.mask, options_.secret)) : value;
}

// Decides whether the row looks and reads as a button: a copyable row without a handler or a value
// stays plain text.
bool SecureField::copies() const noexcept {
  return options_.copyable && !options_.value.empty() && static_cast<bool>(options_.on_copy);
}

void SecureField::toggle_reveal() {
  reveal_.toggle();
  refresh();
}

void SecureField::copy_value() {
  // The row, the split button and the large view all end here, so the empty value and the absent
  // handler are checked in this one place. The handler gets the value itself, whatever the row
  // shows at the moment.
  if (options_.value.empty() || !options_.on_copy) return;
  options_.on_copy(options_.value);
}

// Slots replaced by new options go away with their old widgets.
void SecureField::adopt_slots(QWidget* old_trailing, QWidget* old_badge) {
  for (auto [old_widget, now] : {std::pair{old_trailing, options_.trailing}, std::pair{old_badge, options_.badge}}) {
    // A widget present in both old and new options is kept. Deletion waits for the event loop, so
    // an old widget whose own handler led to the new options is not destroyed while that handler
    // runs.
    if (old_widget != nullptr && old_widget != now) old_widget->deleteLater();
    if (now != nullptr && now->parentWidget() != this) {
      // A widget taken in starts hidden; refresh then decides whether it shows.
      now->setParent(this);
      now->hide();
    }
  }
}

void SecureField::refresh() {
  const bool empty = options_.value.empty();
  setCursor(copies() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  const bool slot = active() && !empty;
  if (options_.trailing != nullptr) options_.trailing->setVisible(slot);
  // The split button gives way to a trailing widget, so at most one of the two is visible.
  split_->setVisible(slot && options_.trailing == nullptr && options_.copyable);
  if (options_.badge != nullptr) options_.badge->setVisible(!empty);
  // Placing comes after the visibility changes because place_slots skips hidden widgets.
  place_slots();
  describe();
  // Masking, expanding or new options can change the number of lines and with it the height the
  // layout should give.
  updateGeometry();
  update();
}

// From the right: the trailing slot (or split button), a 10 gap, the
// badge, an 8 gap, then the text column.
void SecureField::place_slots() {
  int right = width() - scale_.px(16);
  for (QWidget* widget : {options_.trailing, static_cast<QWidget*>(split_)}) {
    // isHidden, not isVisible: before the window is shown isVisible is false for every child, and
    // nothing would be placed.
    if (widget == nullptr || widget->isHidden()) continue;
    const QSize size = widget->sizeHint();
    // In an unscaled row 320 wide the right edge starts at 304; a button 60 wide takes 244 to 304
    // and the badge then ends at 234.
    widget->setGeometry(right - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    right -= size.width() + scale_.px(10);
  }
  if (options_.badge != nullptr && !options_.badge->isHidden()) {
    const QSize size = options_.badge->sizeHint();
    options_.badge->setGeometry(right - size.width(), (height() - size.height()) / 2, size.width(), size.height());
  }
}

// The row reads as its label; a masked value is never handed to assistive
// technology (whose bus other programs of the session can read), only its
// masked form.
void SecureField::describe() {
  const bool empty = options_.value.empty();
  QString description;
  if (empty) {
    description = shown_text();
  } else if (reveal_.masked()) {
    // This branch asks masked(), not concealed(), so a masked value that is revealed on screen for
    // the moment is still described by its masked form.
    description = apply_mask(value_text(), effective_mask(options_.mask, options_.secret));
  } else {
    description = value_text();
  }
  describe_accessible(*this,
                      AccessibleSpec(copies() ? AccessibleRole::button : AccessibleRole::static_text, options_.label)
                          .described(description));
}

void SecureField::open_menu() {
  // The rectangle is empty when the button has no room beyond its copy half, and then there is no
  // chevron to open a menu from.
  if (split_->chevron_rect().isEmpty()) return;
  // Set before refresh so that the row is laid out with the menu counted as open.
  menu_open_ = true;
  refresh();
  std::vector<ZelviMenuItem> items;
  for (const SecureMenuEntry& entry : secure_menu_entries(reveal_.masked(), reveal_.shown(),
                                                          static_cast<bool>(options_.on_history), options_.strings)) {
    items.push_back({entry.key, entry.label, std::nullopt, false});
  }
  QPointer<SecureField> self(this);
  show_zelvi_menu(*split_, std::move(items), {}, scale_).then(nullptr, [self](auto chosen) {
    if (!self) return;  // the row went away while the menu was open
    self->menu_open_ = false;
    // The pointer may have moved elsewhere while the menu was open, so hover is asked for afresh
    // instead of trusting the last enter or leave.
    self->hovered_ = self->underMouse();
    self->refresh();
    // A menu closed without a choice has no key. `chosen` points to an optional, hence the two
    // stars below.
    if (!chosen->has_value()) return;
    const QString& key = **chosen;
    if (key == "show") self->toggle_reveal();
    if (key == "large") self->show_large_type();
    if (key == "history" && self->options_.on_history) self->options_.on_history();
  });
}

double SecureField::text_width() const {
  // Works from the widths that place_slots has set, so it has to run after it. Unscaled, a row of
  // 320 with a button of 60 leaves 320 - 16 - (16 + 60 + 10) = 218 for the text; the lower bound
  // of 1 keeps the wrapping width positive in a very narrow row.
  double right = scale_.exact(16);
  if (!split_->isHidden()) right += split_->width() + scale_.exact(10);
  if (options_.trailing != nullptr && !options_.trailing->isHidden())
    right += options_.trailing->width() + scale_.exact(10);
  if (options_.badge != nullptr && !options_.badge->isHidden()) right += options_.badge->width() + scale_.exact(8);
  return std::max(1.0, width() - scale_.exact(16) - right);
}

double SecureField::value_height(double width) const {
  const ZelviColorScheme& c = zelvi(this);
  const TextStyle style = value_style(c, options_.monospace);
  const double line = scale_.exact(style.line_pixels());
  // A concealed value takes one elided line whatever its length, so the row's height does not tell
  // how long it is.
  if (options_.value.empty() || reveal_.concealed()) return line;
  const QString value = value_text();
  // Branches in the same order as paintEvent: colour-coded values show all their lines, and only
  // the plain ones below are clamped.
  if (colour_coded(value, reveal_.masked(), reveal_.shown(), options_.monospace)) {
    return line * static_cast<double>(std::max<std::size_t>(1, wrap(value, style.font(scale_), width).size()));
  }
  const auto lines = wrap(value, style.font(scale_), width);
  std::size_t count = std::max<std::size_t>(1, lines.size());
  double extra = 0;
  if (is_long_value(value)) {
    // A long value of 30 lines counts as 12 until expanded. The row for the toggle is added either
    // way, since it is needed to fold the text again.
    if (!expanded_) count = std::min<std::size_t>(count, clamp_lines);
    extra = scale_.exact(4) + scale_.exact(toggle_style(c).line_pixels());
  }
  return line * static_cast<double>(count) + extra;
}

int SecureField::heightForWidth(int width) const {
  const ZelviColorScheme& c = zelvi(this);
  double height = scale_.exact(11 + 11) + scale_.exact(label_style(c).line_pixels()) + scale_.exact(3);
  // Only the two side paddings of 16 are taken off. The side widgets are left out, so showing them
  // on hover does not change the height.
  height += value_height(std::max(1.0, width - scale_.exact(32)));
  if (options_.note && !options_.note->trimmed().isEmpty()) {
    height += scale_.exact(4) + scale_.exact(note_style(c).line_pixels());
  }
  // Rounded up so that a fraction of a pixel does not cut into the last row.
  return static_cast<int>(std::ceil(height));
}

QSize SecureField::sizeHint() const { return {scale_.px(320), heightForWidth(scale_.px(320))}; }

QRectF SecureField::toggle_box() const {
  const QString value = value_text();
  // An empty rectangle means there is no toggle: paintEvent then draws none, and no click can fall
  // inside it.
  if (options_.value.empty() || reveal_.concealed() || !is_long_value(value)) return {};
  const ZelviColorScheme& c = zelvi(this);
  const double line = scale_.exact(toggle_style(c).line_pixels());
  const QString text = expanded_ ? options_.strings.show_less_text() : options_.strings.show_more_text();
  const double width = QFontMetricsF(toggle_style(c).font(scale_)).horizontalAdvance(text);
  // Measured up from the bottom edge, past the note if there is one, so the place does not depend
  // on how the value wraps. The note in paintEvent is anchored to the same edge.
  double bottom = height() - scale_.exact(11);
  if (options_.note && !options_.note->trimmed().isEmpty()) {
    bottom -= scale_.exact(4) + scale_.exact(note_style(c).line_pixels());
  }
  return {scale_.exact(16), bottom - line, width, line};
}

void SecureField::paintEvent(QPaintEvent*) {
  const ZelviColorScheme& c = zelvi(this);
  QPainter painter(this);
  const bool empty = options_.value.empty();
  if (active() && !empty) painter.fillRect(rect(), to_qcolor(c.field_hover));
  const double left = scale_.exact(16);
  const double width = text_width();
  double y = scale_.exact(11);
  const TextStyle label = label_style(c);
  painter.setFont(label.font(scale_));
  painter.setPen(to_qcolor(label.color));
  const double label_line = scale_.exact(label.line_pixels());
  painter.drawText(QRectF(left, y, width, label_line), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(painter.font()).elidedText(options_.label, Qt::ElideRight, width));
  y += label_line + scale_.exact(3);

  const TextStyle style = value_style(c, options_.monospace);
  const QFont font = style.font(scale_);
  const double line = scale_.exact(style.line_pixels());
  const QString value = empty ? QString() : value_text();
  painter.setFont(font);
  if (empty || reveal_.concealed()) {
    painter.setPen(to_qcolor(empty ? c.text_tertiary : c.text_primary));
    // shown_text chooses between dash and mask, so the plain value is not drawn in this branch.
    painter.drawText(QRectF(left, y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(shown_text(), Qt::ElideRight, width));
    y += line;
  } else if (colour_coded(value, reveal_.masked(), reveal_.shown(), options_.monospace)) {
    const double h = value_height(width);
    paint_colored_password(painter, value, QRectF(left, y, width, h), font, c);
    y += h;
  } else {
    painter.setPen(to_qcolor(style.color));
    const auto lines = wrap(value, font, width);
    const bool clamp = is_long_value(value) && !expanded_;
    const std::size_t count = clamp ? std::min<std::size_t>(lines.size(), clamp_lines) : lines.size();
    for (std::size_t i = 0; i < count; ++i) {
      QString text = value.mid(lines[i].first, lines[i].second);
      // The ellipsis goes on the last shown line, and only if lines were left out: with 30 lines
      // that is the twelfth, while a long value of 10 lines gets none.
      if (clamp && i + 1 == count && count < lines.size()) text += QString::fromUtf8("\u2026");
      // Wrapping leaves the break's spaces at the line's end, so they are trimmed. Eliding comes
      // after the ellipsis was added, which may have made the line too wide.
      painter.drawText(QRectF(left, y, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(font).elidedText(text.trimmed(), Qt::ElideRight, width));
      y += line;
    }
    const QRectF toggle = toggle_box();
    if (!toggle.isEmpty()) {
      painter.setFont(toggle_style(c).font(scale_));
      painter.setPen(to_qcolor(c.brand));
      painter.drawText(toggle, Qt::AlignLeft | Qt::AlignVCenter,
                       expanded_ ? options_.strings.show_less_text() : options_.strings.show_more_text());
    }
  }
  if (options_.note && !options_.note->trimmed().isEmpty()) {
    const TextStyle note = note_style(c);
    painter.setFont(note.font(scale_));
    painter.setPen(to_qcolor(note.color));
    const double note_line = scale_.exact(note.line_pixels());
    painter.drawText(QRectF(left, height() - scale_.exact(11) - note_line, width, note_line),
                     Qt::AlignLeft | Qt::AlignVCenter, options_.note->trimmed());
  }
}

void SecureField::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  refresh();
  QWidget::enterEvent(event);
}

void SecureField::leaveEvent(QEvent* event) {
  hovered_ = false;
  refresh();
  QWidget::leaveEvent(event);
}

void SecureField::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The side widgets hang on the right edge and are centred in the height, so a new size moves
  // them.
  refresh();
}

void SecureField::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the row does nothing, so a press can be called off by dragging away.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  // The toggle is tested first, so that a click on it expands the text and does not copy the value
  // as well.
  if (toggle_box().contains(event->position())) {
    expanded_ = !expanded_;
    refresh();
    return;
  }
  if (options_.copyable) copy_value();
}

namespace {

// The value big, grouped in fives and colour-coded, over a barrier.
class LargeTypePanel : public QWidget {
 public:
  LargeTypePanel(QWidget* parent, QString label, QString grouped, QString hint, bool compact, const Scale& scale)
      : QWidget(parent),
        label_(std::move(label)),
        grouped_(std::move(grouped)),
        hint_(std::move(hint)),
        compact_(compact),
        scale_(scale) {
    setObjectName("large_type");
  }

  QFont value_font() const {
    // The compact form is for long values; show_large_type picks it above 48 characters.
    TextStyle style{compact_ ? 15.0 : 24.0, compact_ ? 400 : 500, compact_ ? 0.6 : 1.2, std::nullopt, 0};
    style.monospace = true;
    return style.font(scale_);
  }
  const QString& grouped() const noexcept { return grouped_; }

  // Takes the width as an argument, so the panel can be measured before it has a geometry;
  // paintEvent uses it again to put the hint below the value.
  int value_height(double width) const {
    return static_cast<int>(wrap(grouped_, value_font(), width).size()) * QFontMetricsF(value_font()).height();
  }

 protected:
  // QWidget's own handler would ignore the press and pass it on to the overlay behind; the empty
  // one keeps it in the panel.
  void mousePressEvent(QMouseEvent*) override {}
  void paintEvent(QPaintEvent*) override {
    const ZelviColorScheme& c = zelvi(this);
    QPainter painter(this);
    fill_rounded(painter, rect(), scale_.exact(12), c.surface);
    outline_rounded(painter, rect(), scale_.exact(12), c.divider);
    const double left = scale_.exact(28);
    // In an unscaled panel 540 wide, `inner` is 540 - 28 - 16 = 496 and the value gets 496 - 24 =
    // 472. show_large_type takes off the same 68 when it measures, and the two have to stay equal
    // or the height would be worked out for other line breaks.
    const double inner = width() - left - scale_.exact(16);
    painter.setFont(TextStyle{12, 600, std::nullopt, std::nullopt, 0}.font(scale_));
    painter.setPen(to_qcolor(c.text_secondary));
    // The 40 taken off keeps the label clear of the copy button, which is 32 wide and sits at the
    // same height.
    painter.drawText(QRectF(left, scale_.exact(22), inner - scale_.exact(40), scale_.exact(32)),
                     Qt::AlignLeft | Qt::AlignVCenter, label_);
    const double top = scale_.exact(22 + 32 + 18);
    const double value_width = inner - scale_.exact(24);
    const double h = value_height(value_width);
    paint_colored_password(painter, grouped_, QRectF(left + scale_.exact(12), top, value_width, h), value_font(), c,
                           Qt::AlignHCenter);
    painter.setFont(TextStyle{11, 400, std::nullopt, 1.4, 0}.font(scale_));
    painter.setPen(to_qcolor(c.text_tertiary));
    painter.drawText(QRectF(left, top + h + scale_.exact(14), inner, height() - top - h), Qt::TextWordWrap, hint_);
  }

 private:
  QString label_;
  QString grouped_;
  QString hint_;
  bool compact_;
  Scale scale_;
};

}  // namespace

void SecureField::show_large_type() {
  const ZelviColorScheme& c = zelvi(this);
  const QString value = value_text();
  auto* overlay = new Overlay(*this, to_qcolor(with_opacity(c.background, 0.55)));
  overlay->setObjectName("large_type_overlay");
  // The callbacks can run after the overlay is gone, so they hold a guarded pointer and not the
  // raw one.
  QPointer<Overlay> guard(overlay);
  overlay->on_dismiss([guard] {
    if (guard) guard->close();
  });
  // The length is counted before grouping, so the added spaces do not push a value into the
  // compact form.
  auto* panel = new LargeTypePanel(overlay, options_.label, group_for_reading(value),
                                   options_.strings.large_type_hint_text(), value.size() > 48, scale_);
  const int width = std::min(scale_.px(540), window()->width() - scale_.px(32));
  const int value_height = panel->value_height(width - scale_.exact(28 + 16 + 24));
  // The fixed rows add up to 150 unscaled, and the value's lines come on top. Four fifths of the
  // window is the limit: in a window 600 high the panel stops at 480.
  const int height =
      std::min(static_cast<int>(window()->height() * 0.8), scale_.px(22 + 32 + 18 + 14 + 40 + 24) + value_height);
  panel->setGeometry((window()->width() - width) / 2, (window()->height() - height) / 2, width, height);
  ZelviIconButtonOptions copy;
  copy.icon = ZelviIcons::copy;
  copy.size = 32;
  copy.tooltip = options_.strings.copy_text();
  QPointer<SecureField> self(this);
  copy.on_pressed = [self, guard] {
    // Field and overlay are checked separately, since either may be gone without the other.
    if (self) self->copy_value();  // the full value, without the grouping spaces
    if (guard) guard->close();
  };
  auto* copy_button = new ZelviIconButton(std::move(copy), scale_, panel);
  copy_button->setObjectName("large_type_copy");
  // Placed by the button's own width, so its right edge keeps 16 from the panel's.
  copy_button->move(width - scale_.px(16) - copy_button->width(), scale_.px(22));
  overlay->open();
}

SplitActionButton::SplitActionButton(QString copy_label, const Scale& scale, std::function<void()> on_copy,
                                     std::function<void()> on_menu, QWidget* parent)
    : QWidget(parent),
      copy_label_(std::move(copy_label)),
      scale_(scale),
      on_copy_(std::move(on_copy)),
      on_menu_(std::move(on_menu)) {
  // Without tracking, move events come only while a button is held, and the halves would not light
  // up on hover.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setObjectName("secure_split_button");
}

double SplitActionButton::copy_width() const {
  const QFont font = TextStyle{12, 600, std::nullopt, std::nullopt, 0}.font(scale_);
  // The 24 is the padding of both sides together. Size, hit test and painting all start from this
  // width, so the halves stay in step with the label.
  return QFontMetricsF(font).horizontalAdvance(copy_label_) + scale_.exact(24);
}

QSize SplitActionButton::sizeHint() const {
  const double chevron = scale_.exact(12 + 12);
  return {static_cast<int>(std::ceil(copy_width() + scale_.exact(0.5) + chevron)), scale_.px(30)};
}

QRect SplitActionButton::chevron_rect() const {
  // Rounded up to a whole pixel: a copy width of 61.3 plus the rule of 0.5 puts the chevron at 62.
  // The size hint rounds 85.8 up to 86, which leaves the chevron its 24.
  const int left = static_cast<int>(std::ceil(copy_width() + scale_.exact(0.5)));
  return {left, 0, width() - left, height()};
}

void SplitActionButton::paintEvent(QPaintEvent*) {
  const ZelviColorScheme& c = zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), scale_.exact(8), scale_.exact(8));
  // The fills below are plain rectangles; this clip is what rounds the button's outer corners.
  painter.setClipPath(clip);
  painter.fillRect(rect(), to_qcolor(c.surface));
  const QRectF copy(0, 0, copy_width(), height());
  const QRectF chevron(chevron_rect());
  // hovered_half_ is 0 over the copy half, 1 over the chevron and -1 when the pointer is away.
  if (hovered_half_ == 0) painter.fillRect(copy, to_qcolor(c.fill));
  if (hovered_half_ == 1) painter.fillRect(chevron, to_qcolor(c.fill));
  painter.setFont(TextStyle{12, 600, std::nullopt, std::nullopt, 0}.font(scale_));
  painter.setPen(to_qcolor(c.text_primary));
  painter.drawText(copy, Qt::AlignCenter, copy_label_);
  const double rule = scale_.exact(22);
  // The rule is 22 high in a button of 30, which leaves 4 above and below, and it fills the gap
  // that chevron_rect leaves after the copy half.
  painter.fillRect(QRectF(copy.right(), (height() - rule) / 2, scale_.exact(0.5), rule), to_qcolor(c.divider));
  const double side = scale_.exact(12);
  paint_icon(painter, ZelviIcons::chevron_down,
             QRectF(chevron.center().x() - side / 2, chevron.center().y() - side / 2, side, side),
             to_qcolor(c.text_secondary));
}

void SplitActionButton::mouseMoveEvent(QMouseEvent* event) {
  hovered_half_ = chevron_rect().contains(event->position().toPoint()) ? 1 : 0;
  update();
}

void SplitActionButton::leaveEvent(QEvent*) {
  hovered_half_ = -1;
  update();
}

void SplitActionButton::mouseReleaseEvent(QMouseEvent* event) {
  if (!rect().contains(event->position().toPoint())) return;
  if (chevron_rect().contains(event->position().toPoint())) {
    // Both callbacks are called without a check, so the constructor has to be given both: an empty
    // std::function throws when called.
    on_menu_();
  } else {
    on_copy_();
  }
}

void paint_colored_password(QPainter& painter, const QString& text, const QRectF& box, const QFont& font,
                            const ZelviColorScheme& colors, Qt::Alignment align) {
  QTextLayout layout(text, font);
  QList<QTextLayout::FormatRange> formats;
  for (const ColoredRun& run : colored_password_runs(text, colors)) {
    QTextCharFormat format;
    format.setForeground(to_qcolor(run.color));
    formats.push_back({static_cast<int>(run.start), static_cast<int>(run.length), format});
  }
  layout.setFormats(formats);
  QTextOption option;
  // The same wrap mode as in wrap(), so the line counts behind value_height match the breaks made
  // here.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  option.setAlignment(align);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(box.width());
    // Lines are stacked from zero, and draw moves them all to the box's corner. Only the box's
    // width shapes the text: its height neither clips nor limits the lines.
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  layout.draw(&painter, box.topLeft());
}

PasswordStrengthMeter::PasswordStrengthMeter(int score, const Scale& scale, QWidget* parent)
    : QWidget(parent), score_(score), scale_(scale) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(scale_.px(2));
}

void PasswordStrengthMeter::set_score(int score) {
  score_ = score;
  update();
}

QSize PasswordStrengthMeter::sizeHint() const { return {scale_.px(120), scale_.px(2)}; }

void PasswordStrengthMeter::paintEvent(QPaintEvent*) {
  const ZelviColorScheme& c = zelvi(this);
  const int level = strength_level(score_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  painter.setClipPath(clip);
  // One fifth more than the level, so level 0 still shows a piece and level 4 fills the bar: at
  // level 2 a bar 120 wide is filled to 72. The rest is painted only below level 4, when some is
  // left.
  const double filled = width() * (level + 1) / 5.0;
  painter.fillRect(QRectF(0, 0, filled, height()), to_qcolor(strength_color(score_, c)));
  if (level < 4) painter.fillRect(QRectF(filled, 0, width() - filled, height()), to_qcolor(c.divider));
}

}  // namespace design_system
