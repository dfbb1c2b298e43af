/*
 * Draws the generator's controls and its value, and connects the model to the generator service.
 * Input goes to a handler such as slide or toggle_class, which changes model_, has refresh write
 * the model's state back to the controls, and calls regenerate when the model asks for a value.
 * regenerate sends a numbered request, and its answer passes through model_.accept before it is
 * shown. The constructor builds one page of rows for each mode offered, and the first showEvent
 * starts the first score or value.
 */
#include "vault_ui/generator/password_generator_panel.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app_core/services/account_tools.hpp"
#include "app_core/state/collaborator.hpp"
#include "design_system/fonts.hpp"
#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/tokens/zelvi_colors.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/secure_field.hpp"
#include "design_system/widgets/selection_controls.hpp"
#include "design_system/widgets/zelvi_button.hpp"
#include "design_system/widgets/zelvi_input.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "vault_ui/l10n/labels.hpp"

namespace vault_ui::generator {

namespace ds = design_system;
namespace core = app_core::services;

namespace {

QString panel_text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// These strings are the keys of the mode switch. mode_of finds a mode by comparing against this
// function, so a key changed here stays readable there.
QString mode_value(GeneratorMode mode) {
  switch (mode) {
    case GeneratorMode::passphrase: return QStringLiteral("passphrase");
    case GeneratorMode::pin: return QStringLiteral("pin");
    case GeneratorMode::random: break;
  }
  return QStringLiteral("random");
}

// Names a driver of the window finds the boxes by.
QString class_object_name(CharClass which) {
  switch (which) {
    case CharClass::symbols: return QStringLiteral("generator_class_symbols");
    case CharClass::digits: return QStringLiteral("generator_class_digits");
    case CharClass::uppercase: return QStringLiteral("generator_class_uppercase");
    case CharClass::lowercase: break;
  }
  return QStringLiteral("generator_class_lowercase");
}

std::optional<GeneratorMode> mode_of(const QString& value) {
  for (GeneratorMode mode : {GeneratorMode::random, GeneratorMode::passphrase, GeneratorMode::pin})
    if (mode_value(mode) == value) return mode;
  // The switch's callback ignores a key that matches no mode.
  return std::nullopt;
}

// A one-pixel line between areas and rows.
class Hairline final : public QWidget {
 public:
  explicit Hairline(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), ds::to_qcolor(ds::zelvi(this).divider));
  }
};

// A whole row as a hit target (the toggle rows).
class TapRow final : public QWidget {
 public:
  TapRow(std::function<void()> on_tap, QWidget* parent) : QWidget(parent), on_tap_(std::move(on_tap)) {
    if (on_tap_) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A tap counts on release and inside the row, so a press can be taken back by dragging out
    // before letting go. Clicks on the row's label arrive here too, because a plain QLabel passes
    // mouse events on to its parent.
    if (on_tap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) on_tap_();
  }

 private:
  std::function<void()> on_tap_;
};

// The length label in a fixed column (natural width in the touch layout).
class LengthLabel final : public QWidget {
 public:
  LengthLabel(std::optional<double> column, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), column_(column), scale_(scale) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  }
  void set_text(QString text) {
    text_ = std::move(text);
    // Without a fixed column the width depends on the text, so the layout has to ask for sizeHint
    // again.
    updateGeometry();
    update();
  }
  const QString& text() const noexcept { return text_; }
  QSize sizeHint() const override {
    const QFont font = ds::ZelviText::row_title(ds::zelvi(this)).font(scale_);
    const double natural = QFontMetricsF(font).horizontalAdvance(text_);
    // A fixed column keeps the slider's left end still while the text changes from "9" to "10".
    // The natural width loses its fraction in the cast, and the 2 makes up for it: 61.7 becomes 61
    // + 2 = 63.
    const int width = column_ ? scale_.px(*column_) : static_cast<int>(natural) + 2;
    return {width, scale_.px(28)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const auto style = ds::ZelviText::row_title(ds::zelvi(this));
    painter.setFont(style.font(scale_));
    painter.setPen(ds::to_qcolor(style.color));
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text_);
  }

 private:
  std::optional<double> column_;
  ds::Scale scale_;
  QString text_;
};

// Checkboxes in a wrapping line; under 360 wide, two a line at (width - 12) / 2.
class OptionsArea final : public QWidget {
 public:
  OptionsArea(std::vector<QWidget*> boxes, bool pills, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), boxes_(std::move(boxes)), pills_(pills), scale_(scale) {
    // The boxes are created under the page and move here, because place() sets their geometry in
    // this widget's coordinates.
    for (QWidget* box : boxes_) box->setParent(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return place(width, false); }
  QSize sizeHint() const override { return {scale_.px(240), place(scale_.px(240), false)}; }

 protected:
  void resizeEvent(QResizeEvent*) override { place(width(), true); }

 private:
  // One routine both measures and places, so the height reported by heightForWidth fits what
  // resizeEvent lays out. With apply false the boxes stay where they are and just the height comes
  // back.
  int place(int width, bool apply) const {
    if (pills_) return place_pills(width, apply);
    const int gap = scale_.px(12);
    const int row_gap = scale_.px(6);
    int x = 0;
    int y = 0;
    int line = 0;
    const bool halves = width < scale_.px(360);
    for (QWidget* box : boxes_) {
      const QSize hint = box->sizeHint();
      // At scale 1 and a width of 300 each box gets (300 - 12) / 2 = 144. The second starts at 156
      // and ends exactly at 300; the third would start at 312 and wraps, so four boxes make two
      // lines.
      const int w = halves ? std::max(0, (width - gap) / 2) : hint.width();
      // The test for x > 0 keeps a box that is wider than the whole line on the line it starts,
      // instead of leaving an empty line above it.
      if (x > 0 && x + w > width) {
        x = 0;
        y += line + row_gap;
        line = 0;
      }
      if (apply) box->setGeometry(x, y, w, hint.height());
      x += w + gap;
      line = std::max(line, hint.height());
    }
    return y + line;
  }

  // One row of equal pills 8 apart when a quarter of (width - 24) holds the
  // widest label plus 20; else the first two on one row, the rest below.
  int place_pills(int width, bool apply) const {
    // Without this return an empty list would become one row of no pills, and the width below
    // would be divided by zero.
    if (boxes_.empty()) return 0;
    const int gap = scale_.px(8);
    const int height = scale_.px(36);
    int widest = 0;
    for (QWidget* box : boxes_) widest = std::max(widest, box->sizeHint().width());
    // The quarter is used whatever the number of pills. At scale 1 and a width of 344 it is (344 -
    // 24) / 4 = 80: labels up to 80 wide, their padding included, share one row, and a wider one
    // splits four pills into two rows of two.
    const bool one_row = (width - scale_.px(24)) / 4 >= widest;
    std::vector<std::vector<QWidget*>> rows;
    if (one_row || boxes_.size() <= 2) {
      rows.push_back(boxes_);
    } else {
      rows.push_back({boxes_[0], boxes_[1]});
      rows.emplace_back(boxes_.begin() + 2, boxes_.end());
    }
    int y = 0;
    for (const auto& row : rows) {
      const int n = static_cast<int>(row.size());
      // The gaps come off first, then the rest is shared. Four pills in 344 are (344 - 24) / 4 =
      // 80 wide and start at 0, 88, 176 and 264, so the last ends at 344.
      const int w = std::max(0, (width - gap * (n - 1)) / n);
      for (int i = 0; i < n; ++i)
        if (apply) row[static_cast<std::size_t>(i)]->setGeometry(i * (w + gap), y, w, height);
      y += height + gap;
    }
    // The loop adds a gap after the last row as well, and it is taken off here: two rows at scale
    // 1 are 2 * 44 - 8 = 80 high.
    return y - gap;
  }

  std::vector<QWidget*> boxes_;
  bool pills_;
  ds::Scale scale_;
};

}  // namespace

// A touch-layout option: 36 high, its label on one line, in the accent
// colour while on; a tap asks for the other value.
class OptionPill final : public QWidget {
 public:
  OptionPill(QString label, std::function<void()> on_tap, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), label_(std::move(label)), on_tap_(std::move(on_tap)), scale_(scale) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label_);
  }
  void set_on(bool on) {
    // Setting the state from code does not call on_tap_, so refresh can write to each pill without
    // starting another change.
    on_ = on;
    setAccessibleDescription(on ? QStringLiteral("on") : QStringLiteral("off"));
    update();
  }
  bool on() const noexcept { return on_; }
  // The label's one-line width plus 20.
  QSize sizeHint() const override {
    // place_pills compares this width with its quarter, so the font has to be the one paintEvent
    // uses.
    const QFont font = ds::ZelviText::row_title(ds::zelvi(this)).font(scale_);
    return {static_cast<int>(QFontMetricsF(font).horizontalAdvance(label_)) + scale_.px(20), scale_.px(36)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& colors = ds::zelvi(this);
    // Half a pixel in on each side puts the centre of a one-pixel outline on the middle of the
    // edge pixels; on the bare rect, half of the line would fall outside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = scale_.exact(10);
    ds::fill_rounded(painter, box, radius, on_ ? colors.brand_soft : colors.fill);
    if (on_) ds::outline_rounded(painter, box, radius, colors.brand);
    const QFont font = ds::ZelviText::row_title(colors).font(scale_);
    painter.setFont(font);
    painter.setPen(ds::to_qcolor(on_ ? colors.brand : colors.text_secondary));
    const QRectF text_box = box.adjusted(scale_.exact(6), 0, -scale_.exact(6), 0);
    // A pill can be narrower than its label when the panel is very narrow; the label then ends in
    // an ellipsis instead of running over the edge.
    painter.drawText(text_box, Qt::AlignCenter,
                     QFontMetricsF(font).elidedText(label_, Qt::ElideRight, text_box.width()));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // on_ is left alone here. The model may refuse the change, as it does for the last character
    // class, and set_on then brings the value that holds.
    if (on_tap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) on_tap_();
  }

 private:
  QString label_;
  std::function<void()> on_tap_;
  ds::Scale scale_;
  bool on_ = false;
};

// The value in class colours, at least two lines high, "—" when empty.
class GeneratorOutput final : public QWidget {
 public:
  GeneratorOutput(bool compact, const ds::Scale& scale, QWidget* parent)
      : QWidget(parent), compact_(compact), scale_(scale) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Room for two lines at 1.35 times the font size, rounded up. At scale 1 that is 17 * 1.35 * 2
    // = 45.9, so 46, and 14 * 1.35 * 2 = 37.8, so 38 in the compact form. The height is fixed, so
    // the rows below don't move when a value gets longer or shorter.
    setFixedHeight(static_cast<int>(std::ceil(scale_.exact(font_size()) * 1.35 * 2)));
  }
  // `break_after`: a passphrase's separator, after which a line may end.
  void set_text(QString text, QString break_after = {}) {
    text_ = std::move(text);
    break_after_ = std::move(break_after);
    update();
  }
  // The lines as painted, without the break marks.
  QStringList lines() const {
    // Starts from shown_text(), so a value that is too long is reported with its ellipsis, as on
    // screen, and not in full.
    QTextLayout layout(shown_text(), value_font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // A line has to be given its width before its text range means anything, and the next
      // createLine goes on from where this one ended.
      line.setLineWidth(width());
      out.push_back(layout.text().mid(line.textStart(), line.textLength()).remove(break_mark));
    }
    layout.endLayout();
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(rect());
    const QFont font = value_font();
    const auto& colors = ds::zelvi(this);
    // An empty value is drawn as a dash in the weaker text colour; that is what the panel shows
    // until the first answer arrives.
    if (text_.isEmpty()) {
      painter.setFont(font);
      painter.setPen(ds::to_qcolor(colors.text_tertiary));
      painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("—"));
      return;
    }
    ds::paint_colored_password(painter, shown_text(), QRectF(rect()), font, colors);
  }

 private:
  // A zero-width space: a line may end here. A separator such as "." or
  // "_" offers no break of its own, and the line would end inside a word.
  static constexpr QChar break_mark = QChar(0x200B);

  QFont value_font() const {
    QFont font = ds::mono_font();
    // QFont accepts pixel sizes above zero only, so a very small scale is held at 1.
    font.setPixelSize(std::max(1, scale_.px(font_size())));
    font.setWeight(QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, scale_.exact(0.6));
    return font;
  }
  // Two lines at most; a longer value ends in an ellipsis on the second.
  QString shown_text() const {
    QString shown = text_;
    // With "." the text "red.fox" gets a mark after the dot, and the line can end there. A space
    // already allows a break, and an empty separator gives no place to mark, so the trimmed test
    // skips both.
    if (!break_after_.trimmed().isEmpty()) shown.replace(break_after_, break_after_ + break_mark);
    // Before the first layout there is no width to wrap or cut against, so the whole text is
    // returned.
    if (width() <= 0) return shown;
    QTextLayout layout(shown, value_font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) first.setLineWidth(width());
    QTextLine second = layout.createLine();
    if (second.isValid()) second.setLineWidth(width());
    // A valid third line means that the text doesn't fit in two. createLine is asked for it only
    // if the second line exists.
    const bool more = second.isValid() && layout.createLine().isValid();
    layout.endLayout();
    if (!more) return shown;
    const QFontMetricsF metrics(value_font());
    // The first line stays as it was wrapped, and the text from the start of the second is cut. At
    // a width of 300 it is cut to 291, which leaves some slack when the result is laid out again
    // for painting.
    return shown.left(second.textStart()) +
           metrics.elidedText(shown.mid(second.textStart()), Qt::ElideRight, width() * 0.97);
  }

  double font_size() const noexcept { return compact_ ? 14 : 17; }

  bool compact_;
  ds::Scale scale_;
  QString text_;
  QString break_after_;
};

SeparatorChips::SeparatorChips(std::vector<SeparatorChip> chips, std::string value,
                               std::function<void(const std::string&)> on_selected, bool touch, const ds::Scale& scale,
                               QWidget* parent)
    : QWidget(parent),
      chips_(std::move(chips)),
      value_(std::move(value)),
      on_selected_(std::move(on_selected)),
      touch_(touch),
      scale_(scale) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SeparatorChips::set_value(std::string value) {
  // Moves the highlight without calling on_selected_, so refresh can set it without asking for a
  // new value.
  value_ = std::move(value);
  update();
}

QSize SeparatorChips::chip_size(std::size_t index) const {
  QFont font = ds::mono_font();
  // paintEvent sets the same font and size; a change here has to be made there too, or the texts
  // no longer fit their chips. The index must be below chips_.size(), as it is in the loops that
  // call this.
  font.setPixelSize(scale_.px(12));
  const double text = QFontMetricsF(font).horizontalAdvance(QString::fromStdString(chips_[index].text));
  const double min_w = touch_ ? 40 : 26;
  const double min_h = touch_ ? 32 : 24;
  // At scale 1 a text 7 wide needs 7 + 12 = 19 and gets the minimum of 26, or 40 with touch. A
  // text 30 wide gets 42 in both layouts.
  return {std::max(scale_.px(min_w), static_cast<int>(text) + scale_.px(12)), scale_.px(min_h)};
}

QRect SeparatorChips::chip_rect(std::size_t index) const {
  const int gap = scale_.px(6);
  int x = 0;
  // Chips differ in width, so each start is the sum of the ones before. After two chips of 26 with
  // gaps of 6 the third starts at 64. Painting and hit testing both use this rectangle.
  for (std::size_t i = 0; i < index; ++i) x += chip_size(i).width() + gap;
  return {QPoint(x, 0), chip_size(index)};
}

QSize SeparatorChips::sizeHint() const {
  // chips_.size() - 1 is unsigned and would wrap around to a huge index for an empty list.
  if (chips_.empty()) return {0, 0};
  const QRect last = chip_rect(chips_.size() - 1);
  // QRect::right() is the last column inside the rectangle, x + width - 1, so 1 is added to get
  // the width.
  return {last.right() + 1, last.height()};
}

void SeparatorChips::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ds::zelvi(this);
  QFont font = ds::mono_font();
  font.setPixelSize(scale_.px(12));
  painter.setFont(font);
  for (std::size_t i = 0; i < chips_.size(); ++i) {
    const QRectF box(chip_rect(i));
    // Compares the stored value and not the chip's text, which differs for the dot, the space and
    // the empty separator. A value that no chip has leaves them all unlit.
    const bool chosen = chips_[i].value == value_;
    ds::fill_rounded(painter, box, scale_.exact(6), chosen ? colors.brand_soft : colors.fill);
    if (chosen) ds::outline_rounded(painter, box, scale_.exact(6), colors.brand);
    painter.setPen(ds::to_qcolor(chosen ? colors.brand : colors.text_secondary));
    painter.drawText(box, Qt::AlignCenter, QString::fromStdString(chips_[i].text));
  }
}

void SeparatorChips::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A release in a gap between chips matches none and does nothing. The chip already chosen
  // reports as well, and the model answers that with a new value.
  for (std::size_t i = 0; i < chips_.size(); ++i)
    if (chip_rect(i).contains(event->position().toPoint())) {
      if (on_selected_) on_selected_(chips_[i].value);
      return;
    }
}

PasswordGeneratorPanel::PasswordGeneratorPanel(GeneratorServices services, PasswordGeneratorPanelOptions options,
                                               QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      generator_(app_core::state::collaborator(*services_.scope, core::password_generator_service_provider)),
      options_(std::move(options)),
      model_(options_.modes, options_.initial_mode, options_.initial_value),
      start_timer_(*services_.timers) {
  // From here on services_ and options_ are read and not the parameters, which have been moved
  // from. The scope, timers and table pointers in services_ must be set: they are dereferenced
  // without a test.
  setObjectName(QStringLiteral("password_generator_panel"));
  const auto& s = services_.scale;
  const int pad = s.px(options_.compact ? 12 : 16);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* output_area = new QWidget(this);
  auto* output_column = new QVBoxLayout(output_area);
  output_column->setContentsMargins(pad, pad, pad, pad);
  output_column->setSpacing(s.px(10));
  output_column->addWidget(build_output());
  auto* strength = new QHBoxLayout();
  strength->setSpacing(s.px(8));
  meter_ = new ds::PasswordStrengthMeter(model_.score(), s, output_area);
  strength->addWidget(meter_, 1);
  // The hint gets a stretch of 2 beside the meter's 1, so about two thirds of the line. Without
  // touch no label is made, and refresh finds none to fill.
  if (options_.touch) {
    auto* hint = new QLabel(output_area);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint_ = hint;
    strength->addWidget(hint, 2);
  }
  output_column->addLayout(strength);
  column->addWidget(output_area);
  column->addWidget(new Hairline(this));

  auto* settings_area = new QWidget(this);
  auto* settings_column = new QVBoxLayout(settings_area);
  settings_column->setContentsMargins(pad, pad, pad, pad);
  settings_column->setSpacing(s.px(10));
  std::vector<ds::ZelviSegmented::Segment> segments;
  // Takes the modes from model_ and not from options_: the model replaces an empty list with all
  // three modes, and the switch has to offer the same ones that get pages below.
  for (GeneratorMode mode : model_.modes())
    segments.emplace_back(mode_value(mode), panel_text(mode_label(*services_.table, mode)));
  mode_switch_ = new ds::ZelviSegmented(
      std::move(segments), mode_value(model_.mode()),
      [this](const QString& value) {
        if (auto mode = mode_of(value)) set_mode(*mode);
      },
      s, settings_area);
  mode_switch_->setObjectName(QStringLiteral("generator_mode_switch"));
  settings_column->addWidget(mode_switch_);
  settings_column->addWidget(new Hairline(settings_area));
  // Every mode's rows at once: the stack is as tall as the tallest.
  stack_ = new QStackedLayout();
  // Only the modes offered get a page. The controls of the others are not created, which is why
  // refresh tests chips_, custom_ and their like for null.
  for (GeneratorMode mode : model_.modes()) {
    QWidget* page = mode == GeneratorMode::random       ? build_random()
                    : mode == GeneratorMode::passphrase ? build_passphrase()
                                                        : build_pin();
    page->setParent(settings_area);
    pages_.emplace_back(mode, page);
    stack_->addWidget(page);
  }
  settings_column->addLayout(stack_);
  column->addWidget(settings_area);
  // Comes last, because refresh uses output_, meter_, mode_switch_ and stack_ without a test. It
  // also gives the length labels their first text and puts the toggles, created as off, at the
  // model's values.
  refresh();
}

PasswordGeneratorPanel::~PasswordGeneratorPanel() = default;

QWidget* PasswordGeneratorPanel::build_output() {
  const auto& s = services_.scale;
  auto* row = new QWidget(this);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(s.px(4));
  output_ = new GeneratorOutput(options_.compact, s, row);
  output_->setObjectName(QStringLiteral("generator_output"));
  line->addWidget(output_, 1);
  auto* regenerate_button = new ds::ZelviIconButton({.icon = ds::ZelviIcons::refresh,
                                                     .on_pressed = [this] { regenerate(); },
                                                     .tooltip = panel_text(services_.table->gen_regenerate())},
                                                    s, row);
  regenerate_button->setObjectName(QStringLiteral("generator_regenerate"));
  line->addWidget(regenerate_button, 0, Qt::AlignTop);
  // A caller that passes no on_copy gets no Copy button; the regenerate button is there in both
  // cases.
  if (options_.on_copy) {
    auto* copy = new ds::ZelviIconButton({.icon = ds::ZelviIcons::copy,
                                          .on_pressed =
                                              [this] {
                                                // The value is read at the moment of the press, so
                                                // it is the one on screen. It can still be empty,
                                                // and the callback has to cope with that.
                                                if (options_.on_copy) options_.on_copy(model_.shown_value());
                                              },
                                          .tooltip = panel_text(services_.table->gen_copy())},
                                         s, row);
    copy->setObjectName(QStringLiteral("generator_copy"));
    line->addWidget(copy, 0, Qt::AlignTop);
  }
  return row;
}

QWidget* PasswordGeneratorPanel::length_row(GeneratorMode mode, double min, double max, int divisions, int value) {
  const auto& s = services_.scale;
  auto* row = new QWidget(this);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(s.px(10));
  std::optional<double> column;
  // With touch the column stays empty, and the label takes its natural width.
  if (!options_.touch) column = options_.compact ? 88 : 104;
  auto* label = new LengthLabel(column, s, row);
  line->addWidget(label);
  auto* slider = new ds::ZelviSlider({.value = double(value),
                                      .min = min,
                                      .max = max,
                                      .divisions = divisions,
                                      .on_changed = [this, mode](double v) { slide(mode, v); }},
                                     s, row);
  line->addWidget(slider, 1);
  // Slider and label are filed under their mode, so refresh can update the rows of each page, the
  // hidden ones included, and length_slider can find the slider.
  sliders_.emplace_back(mode, slider);
  length_labels_.emplace_back(mode, label);
  return row;
}

QWidget* PasswordGeneratorPanel::toggle_row(const QString& label, ds::ZelviToggle*& toggle,
                                            std::function<void()> on_flip) {
  const auto& s = services_.scale;
  // The row and the toggle in it get the same callback, so a tap on the text flips the setting
  // just like a tap on the switch.
  auto* row = new TapRow(on_flip, this);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, s.px(2), 0, s.px(2));
  auto* text = new QLabel(label, row);
  text->setTextFormat(Qt::PlainText);
  line->addWidget(text, 1);
  // The parameter is a reference to the caller's member, such as ambiguous_, and this assignment
  // is what lets refresh reach the toggle later. The new value it reports is ignored, because
  // on_flip flips the model's own setting.
  toggle = new ds::ZelviToggle(
      false, [on_flip](bool) { on_flip(); }, true, s, row);
  line->addWidget(toggle);
  return row;
}

namespace {

QWidget* options_row(const QString& label, std::vector<QWidget*> boxes, bool compact, bool touch, const ds::Scale& s,
                     QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(s.px(8));
  auto* caption = new QLabel(label, row);
  caption->setTextFormat(Qt::PlainText);
  // A fixed caption width lets the boxes start at the same place on the random and passphrase
  // pages; with touch the caption takes what it needs.
  if (!touch) caption->setFixedWidth(s.px(compact ? 40 : 64));
  line->addWidget(caption, 0, Qt::AlignTop);
  line->addWidget(new OptionsArea(std::move(boxes), touch, s, row), 1);
  return row;
}

}  // namespace

QWidget* PasswordGeneratorPanel::build_random() {
  const auto& s = services_.scale;
  const auto& t = *services_.table;
  auto* page = new QWidget(this);
  auto* rows = new QVBoxLayout(page);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(s.px(8));
  // One division for each whole step: 64 - 8 = 56, so the slider's stops fall on integers.
  rows->addWidget(length_row(GeneratorMode::random, password_length_min, password_length_max,
                             password_length_max - password_length_min, model_.settings().password_length));
  rows->addWidget(new Hairline(page));
  std::vector<QWidget*> boxes;
  // This is the order on screen too. With pills on two rows, symbols and digits make the first and
  // the two letter classes the second.
  const std::pair<CharClass, std::string_view> names[] = {{CharClass::symbols, t.gen_symbols()},
                                                          {CharClass::digits, t.gen_digits()},
                                                          {CharClass::uppercase, t.gen_uppercase()},
                                                          {CharClass::lowercase, t.gen_lowercase()}};
  for (const auto& [which, name] : names) {
    if (options_.touch) {
      // kind is a copy of the class. which names an element of the local array, which is gone long
      // before the first tap.
      auto* pill = new OptionPill(
          panel_text(name), [this, kind = which] { toggle_class(kind); }, s, page);
      // Stores a question next to the pill, and refresh asks it each time. That way pills for
      // classes and for passphrase options can share one list.
      pills_.emplace_back([this, kind = which] { return model_.class_on(kind); }, pill);
      boxes.push_back(pill);
      continue;
    }
    // The value the box reports is ignored: toggle_class flips the model, and refresh then writes
    // the model's answer back to the box.
    auto* box = new ds::ZelviCheckbox(
        model_.class_on(which), [this, kind = which](bool) { toggle_class(kind); }, panel_text(name),
        ds::ZelviCheckboxSize::sm, s, page);
    box->setObjectName(class_object_name(which));
    // Filled for checkboxes only, so class_box() returns null in the touch layout.
    classes_.emplace_back(which, box);
    boxes.push_back(box);
  }
  rows->addWidget(
      options_row(panel_text(t.gen_options()), std::move(boxes), options_.compact, options_.touch, s, page));
  rows->addWidget(new Hairline(page));
  rows->addWidget(toggle_row(panel_text(t.gen_avoid_ambiguous()), ambiguous_, [this] { toggle_avoid_ambiguous(); }));
  rows->addWidget(new Hairline(page));
  rows->addWidget(toggle_row(panel_text(t.gen_custom_charset()), custom_, [this] { toggle_custom_charset(); }));
  // Caption and input share one widget, so refresh can show or hide them together when the custom
  // set is switched.
  charset_area_ = new QWidget(page);
  auto* charset_column = new QVBoxLayout(charset_area_);
  charset_column->setContentsMargins(0, 0, 0, 0);
  charset_column->setSpacing(s.px(4));
  auto* caption = new QLabel(panel_text(t.gen_charset_caption()), charset_area_);
  caption->setTextFormat(Qt::PlainText);
  charset_column->addWidget(caption);
  ds::ZelviInputOptions input;
  input.placeholder = QStringLiteral("abc123!@#");
  input.monospace = true;
  input.on_changed = [this](const QString& text) { edit_charset(text); };
  charset_ = new ds::ZelviInput(std::move(input), s, charset_area_);
  charset_->setObjectName(QStringLiteral("generator_charset"));
  charset_column->addWidget(charset_);
  rows->addWidget(charset_area_);
  // The stack gives each page the height of the tallest one; the stretch takes up the rest and
  // keeps the rows at the top.
  rows->addStretch(1);
  return page;
}

QWidget* PasswordGeneratorPanel::build_passphrase() {
  const auto& s = services_.scale;
  const auto& t = *services_.table;
  auto* page = new QWidget(this);
  auto* rows = new QVBoxLayout(page);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(s.px(8));
  // 8 - 3 = 5 divisions, for the six word counts from 3 to 8.
  rows->addWidget(length_row(GeneratorMode::passphrase, word_count_min, word_count_max, word_count_max - word_count_min,
                             model_.settings().word_count));
  rows->addWidget(new Hairline(page));
  auto* separator = new QWidget(page);
  auto* line = new QHBoxLayout(separator);
  line->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(panel_text(t.gen_separator()), separator);
  caption->setTextFormat(Qt::PlainText);
  line->addWidget(caption, 1);
  chips_ = new SeparatorChips(
      generator::separator_chips(t), model_.settings().separator,
      [this](const std::string& value) { choose_separator(value); }, options_.touch, s, separator);
  line->addWidget(chips_);
  rows->addWidget(separator);
  rows->addWidget(new Hairline(page));
  std::vector<QWidget*> options;
  // Either the pills or the two checkboxes are made. With touch capitalize_ and number_ are not
  // assigned, and refresh reaches the pills through pills_ instead.
  if (options_.touch) {
    auto* capitalize = new OptionPill(
        panel_text(t.gen_capitalize()), [this] { toggle_capitalize(); }, s, page);
    auto* number = new OptionPill(
        panel_text(t.gen_include_number()), [this] { toggle_include_number(); }, s, page);
    pills_.emplace_back([this] { return model_.settings().capitalize; }, capitalize);
    pills_.emplace_back([this] { return model_.settings().include_number; }, number);
    options = {capitalize, number};
  } else {
    capitalize_ = new ds::ZelviCheckbox(
        model_.settings().capitalize, [this](bool) { toggle_capitalize(); }, panel_text(t.gen_capitalize()),
        ds::ZelviCheckboxSize::sm, s, page);
    number_ = new ds::ZelviCheckbox(
        model_.settings().include_number, [this](bool) { toggle_include_number(); }, panel_text(t.gen_include_number()),
        ds::ZelviCheckboxSize::sm, s, page);
    capitalize_->setObjectName(QStringLiteral("generator_capitalize"));
    number_->setObjectName(QStringLiteral("generator_include_number"));
    options = {capitalize_, number_};
  }
  rows->addWidget(
      options_row(panel_text(t.gen_options()), std::move(options), options_.compact, options_.touch, s, page));
  rows->addStretch(1);
  return page;
}

QWidget* PasswordGeneratorPanel::build_pin() {
  const auto& s = services_.scale;
  auto* page = new QWidget(this);
  auto* rows = new QVBoxLayout(page);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(s.px(8));
  // 10 - 4 = 6 divisions. The page has no other options, because generator_request asks for digits
  // alone in this mode.
  rows->addWidget(length_row(GeneratorMode::pin, pin_length_min, pin_length_max, pin_length_max - pin_length_min,
                             model_.settings().pin_length));
  rows->addStretch(1);
  return page;
}

ds::ZelviSlider* PasswordGeneratorPanel::length_slider(GeneratorMode mode) const noexcept {
  for (const auto& [m, slider] : sliders_)
    if (m == mode) return slider;
  // Reached when the panel was not given this mode, so callers have to expect null.
  return nullptr;
}

ds::ZelviCheckbox* PasswordGeneratorPanel::class_box(CharClass which) const noexcept {
  for (const auto& [w, box] : classes_)
    if (w == which) return box;
  return nullptr;
}

QWidget* PasswordGeneratorPanel::mode_page(GeneratorMode mode) const noexcept {
  for (const auto& [m, page] : pages_)
    if (m == mode) return page;
  return nullptr;
}

QStringList PasswordGeneratorPanel::shown_lines() const { return output_->lines(); }

QString PasswordGeneratorPanel::shown_text() const {
  // Gives the whole value, even where the output widget cuts it off with an ellipsis;
  // shown_lines() gives the cut form.
  const auto value = model_.shown_value().view();
  if (value.empty()) return QStringLiteral("—");
  return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

QString PasswordGeneratorPanel::length_label(GeneratorMode mode) const {
  const auto& t = *services_.table;
  const auto& settings = model_.settings();
  // Answers for the mode asked about and not just the current one, because refresh fills the label
  // on each page, hidden or not.
  switch (mode) {
    case GeneratorMode::passphrase: return QString::fromStdString(t.gen_length_words(settings.word_count));
    case GeneratorMode::pin: return QString::fromStdString(t.gen_length_digits(settings.pin_length));
    case GeneratorMode::random: break;
  }
  return QString::fromStdString(t.gen_length_characters(settings.password_length));
}

void PasswordGeneratorPanel::refresh() {
  // Copies the model's state into the controls and asks for nothing, so it can run after each
  // change and again after each answer.
  const auto& settings = model_.settings();
  const auto value = model_.shown_value().view();
  // The separator is passed on in passphrase mode alone. A random password may contain the same
  // character by chance, and no line break should be tied to it there.
  output_->set_text(
      QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())),
      model_.mode() == GeneratorMode::passphrase ? QString::fromStdString(settings.separator) : QString());
  meter_->set_score(model_.score());
  if (auto* hint = qobject_cast<QLabel*>(hint_)) {
    const QString text = panel_text(l10n::strength_hint(*services_.table, model_.score()));
    hint->setText(text);
    hint->setToolTip(text);
  }
  mode_switch_->set_selected(mode_value(model_.mode()));
  // For a mode without a page the stack stays on the page it shows.
  if (QWidget* page = mode_page(model_.mode())) stack_->setCurrentWidget(page);
  for (const auto& [mode, slider] : sliders_) {
    const int shown = mode == GeneratorMode::random       ? settings.password_length
                      : mode == GeneratorMode::passphrase ? settings.word_count
                                                          : settings.pin_length;
    // Writes the rounded integer back: a drag to 20.6 leaves the setting, the label and the slider
    // all at 21.
    slider->set_value(shown);
  }
  // The cast relies on length_row being the one place that fills this list, and it puts in nothing
  // but LengthLabels.
  for (const auto& [mode, label] : length_labels_) static_cast<LengthLabel*>(label)->set_text(length_label(mode));
  for (const auto& [which, box] : classes_) box->set_value(model_.class_on(which));
  if (ambiguous_ != nullptr) ambiguous_->set_value(settings.avoid_ambiguous);
  if (custom_ != nullptr) custom_->set_value(settings.custom_charset_on);
  if (charset_area_ != nullptr) charset_area_->setVisible(settings.custom_charset_on);
  if (chips_ != nullptr) chips_->set_value(settings.separator);
  if (capitalize_ != nullptr) capitalize_->set_value(settings.capitalize);
  if (number_ != nullptr) number_->set_value(settings.include_number);
  for (const auto& [shows, pill] : pills_) pill->set_on(shows());
}

void PasswordGeneratorPanel::after_change(bool regenerate_now) {
  // The controls follow the change at once, while the new value appears when the service has
  // answered. Until then the old value stays on screen.
  refresh();
  if (regenerate_now) regenerate();
}

void PasswordGeneratorPanel::set_mode(GeneratorMode mode) { after_change(model_.set_mode(mode)); }

void PasswordGeneratorPanel::slide(GeneratorMode mode, double value) {
  bool changed = false;
  if (mode == GeneratorMode::random) changed = model_.slide_password_length(value);
  if (mode == GeneratorMode::passphrase) changed = model_.slide_word_count(value);
  if (mode == GeneratorMode::pin) changed = model_.slide_pin_length(value);
  // While a drag stays within the same rounded number, such as 19.6 to 20.4 for 20, nothing is
  // redrawn and no request goes out.
  if (changed) after_change(true);
}

void PasswordGeneratorPanel::toggle_class(CharClass which) {
  // The last class on stays on: nothing changes, nothing is asked for.
  if (!model_.toggle_char_class(which)) {
    // The control that was tapped may already show the new state, so the model's unchanged value
    // is written back to it.
    refresh();
    return;
  }
  after_change(true);
}

void PasswordGeneratorPanel::toggle_avoid_ambiguous() { after_change(model_.toggle_avoid_ambiguous()); }
// Switching the set on with fewer than two characters typed shows the input field but keeps the
// present value; the request follows from edit_charset once there is enough text.
void PasswordGeneratorPanel::toggle_custom_charset() { after_change(model_.toggle_custom_charset()); }
void PasswordGeneratorPanel::edit_charset(const QString& text) {
  // Typing arrives here with the field already holding this text, so set_text runs just for calls
  // from elsewhere that bring a different one.
  if (charset_ != nullptr && charset_->text() != text) charset_->set_text(text);
  const bool regenerate_now = model_.edit_custom_charset(text.toStdString());
  // There is no refresh for the edit itself, since the input field is the one control that shows
  // the set, and it is up to date by now.
  if (regenerate_now) regenerate();
}
void PasswordGeneratorPanel::choose_separator(const std::string& separator) {
  after_change(model_.choose_separator(separator));
}
void PasswordGeneratorPanel::toggle_capitalize() { after_change(model_.toggle_capitalize()); }
void PasswordGeneratorPanel::toggle_include_number() { after_change(model_.toggle_include_number()); }

void PasswordGeneratorPanel::regenerate() {
  // Taking the ticket raises the counter, which makes earlier requests stale from this point on,
  // even if this one fails later.
  auto ticket = model_.begin_request();
  core::Task<core::GeneratedPassword> task =
      std::holds_alternative<core::PassphraseGenOptions>(ticket.request)
          ? generator_->generate_passphrase(std::get<core::PassphraseGenOptions>(ticket.request))
          : generator_->generate(std::get<core::PasswordGenOptions>(ticket.request));
  // The number is copied into the callback, because the ticket ends with this method while the
  // answer comes later.
  task.then(this, [this, number = ticket.number](core::Task<core::GeneratedPassword>::Result result) {
    // A failure keeps what is shown; an older answer is dropped.
    if (!result || !model_.accept(number, *result)) return;
    refresh();
    // Called after the model has taken the value, and for generated values only: scoring the
    // initial value does not report a change.
    if (options_.on_changed) options_.on_changed(model_.shown_value());
  });
}

void PasswordGeneratorPanel::evaluate_initial() {
  // Takes no ticket, because the value stays as it is and just its score is filled in. If scoring
  // fails, the score remains 0.
  generator_->evaluate_score(model_.shown_value()).then(this, [this](core::Task<int>::Result score) {
    if (!score) return;
    model_.accept_initial_score(*score);
    refresh();
  });
}

void PasswordGeneratorPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends a show event each time the panel becomes visible again, for example on return to its
  // tab. The flag keeps the value and the settings the user left there.
  if (started_) return;
  started_ = true;
  // After the first frame: score the value given, or make one.
  start_timer_.start_once(std::chrono::milliseconds(0), [this] {
    if (model_.starts_with_initial_value()) {
      evaluate_initial();
    } else {
      regenerate();
    }
  });
}

void PasswordGeneratorPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& colors = ds::zelvi(this);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The panel paints its surface before its child widgets paint theirs, so the controls end up on
  // top of it.
  ds::fill_rounded(painter, box, services_.scale.exact(12), colors.surface);
  ds::outline_rounded(painter, box, services_.scale.exact(12), colors.border);
}

}  // namespace vault_ui::generator
