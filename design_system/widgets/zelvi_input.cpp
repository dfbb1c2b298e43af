#include "design_system/widgets/zelvi_input.hpp"

#include <algorithm>

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_layout_tokens.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/zelvi_button.hpp"

namespace design_system {

TextStyle ZelviFieldMetrics::label_style(const ZelviColorScheme& c, bool focused) {
  return {11.5, 400, std::nullopt, 1.3, focused ? c.brand : c.text_secondary};
}

TextStyle ZelviFieldMetrics::value_style(const ZelviColorScheme& c, bool mono) {
  TextStyle style{13.5, 400, mono ? 0.4 : -0.1, 1.4, c.text_primary};
  style.monospace = mono;
  return style;
}

TextStyle ZelviFieldMetrics::title_style(const ZelviColorScheme& c) {
  return {title_size, 600, -0.3, 1.25, c.text_primary};
}

bool input_is_multiline(const ZelviInputOptions& options) noexcept { return options.max_lines != 1; }

bool input_is_read_only(const ZelviInputOptions& options) noexcept { return options.read_only || !options.on_changed; }

InputFrame input_frame(const ZelviInputOptions& options, bool focused) noexcept {
  const bool multi = input_is_multiline(options);
  InputFrame frame{};
  if (!multi) frame.fixed_height = options.large ? 44 : 38;
  frame.min_height = multi ? 88 : 0;
  frame.padding_left = options.icon ? 10 : 12;
  frame.padding_right = options.trailing != nullptr ? 6 : 12;
  frame.padding_vertical = multi ? 8 : 0;
  frame.border_width = focused ? 1.2 : 1.0;
  frame.focus_ring = focused && !options.error;
  return frame;
}

namespace {

TextStyle text_style(const ZelviInputOptions& options, const ZelviColorScheme& c) {
  if (options.bare && options.large) return ZelviFieldMetrics::title_style(c);
  TextStyle style{options.bare ? 13.5 : (options.large ? 15.0 : 13.5), 400, options.monospace ? 0.5 : -0.1,
                  options.bare ? 1.4 : 1.5, c.text_primary};
  style.monospace = options.monospace;
  return style;
}

void set_text_colors(QWidget& editor, const ZelviColorScheme& c) {
  QPalette palette = editor.palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  palette.setColor(QPalette::Text, to_qcolor(c.text_primary));
  palette.setColor(QPalette::PlaceholderText, to_qcolor(c.text_tertiary));
  palette.setColor(QPalette::Highlight, to_qcolor(with_opacity(c.brand, 0.25)));
  palette.setColor(QPalette::HighlightedText, to_qcolor(c.text_primary));
  editor.setPalette(palette);
}

}  // namespace

ZelviInput::ZelviInput(ZelviInputOptions options, const Scale& scale, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), scale_(scale) {
  const ZelviColorScheme& c = zelvi(parent);
  const bool multi = input_is_multiline(options_);
  const bool read_only = input_is_read_only(options_);
  QWidget* editor = nullptr;
  if (multi) {
    plain_ = new QPlainTextEdit(this);
    plain_->setFrameShape(QFrame::NoFrame);
    plain_->setPlainText(options_.initial_text.value_or(QString()));
    plain_->setPlaceholderText(options_.placeholder.value_or(QString()));
    plain_->setReadOnly(read_only);
    plain_->setTabChangesFocus(true);
    connect(plain_, &QPlainTextEdit::textChanged, this, [this] {
      if (options_.on_changed) options_.on_changed(plain_->toPlainText());
    });
    editor = plain_;
  } else {
    line_ = new QLineEdit(this);
    line_->setFrame(false);
    line_->setText(options_.initial_text.value_or(QString()));
    line_->setPlaceholderText(options_.placeholder.value_or(QString()));
    line_->setReadOnly(read_only);
    if (options_.obscure) line_->setEchoMode(QLineEdit::Password);
    connect(line_, &QLineEdit::textEdited, this, [this](const QString& text) {
      if (options_.on_changed) options_.on_changed(text);
    });
    connect(line_, &QLineEdit::returnPressed, this, [this] {
      if (options_.on_submitted) options_.on_submitted(line_->text());
    });
    editor = line_;
  }
  // Obscured text is never selectable (nor copied through a selection).
  if (options_.obscure && line_ != nullptr) line_->setContextMenuPolicy(Qt::NoContextMenu);
  editor->setFont(text_style(options_, c).font(scale_));
  set_text_colors(*editor, c);
  editor->installEventFilter(this);

  const InputFrame frame = input_frame(options_, false);
  auto* row = new QHBoxLayout(this);
  row->setSpacing(0);
  if (options_.bare) {
    row->setContentsMargins(0, 0, 0, 0);
  } else {
    row->setContentsMargins(
        scale_.margins(frame.padding_left, frame.padding_vertical, frame.padding_right, frame.padding_vertical));
    if (frame.fixed_height) setFixedHeight(scale_.px(*frame.fixed_height));
    setMinimumHeight(scale_.px(frame.min_height));
  }
  if (options_.icon && !options_.bare) {
    auto* icon = new QWidget(this);  // painted by the frame
    icon->setFixedSize(scale_.size(15 + 8, 15));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, multi ? Qt::AlignTop : Qt::AlignVCenter);
  }
  row->addWidget(editor, 1);
  if (options_.trailing != nullptr) {
    options_.trailing->setParent(this);
    row->addSpacing(scale_.px(options_.bare ? 8 : 6));
    row->addWidget(options_.trailing, 0, multi ? Qt::AlignTop : Qt::AlignVCenter);
  }
}

QWidget* ZelviInput::editor() const noexcept {
  return line_ != nullptr ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(plain_);
}

QString ZelviInput::text() const { return line_ != nullptr ? line_->text() : plain_->toPlainText(); }

void ZelviInput::set_text(const QString& text) {
  if (line_ != nullptr) {
    line_->setText(text);
  } else {
    plain_->setPlainText(text);
  }
}

QSize ZelviInput::sizeHint() const {
  const InputFrame frame = input_frame(options_, focused_);
  return scale_.size(240, frame.fixed_height.value_or(std::max(frame.min_height, 38.0)));
}

bool ZelviInput::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    const bool now = event->type() == QEvent::FocusIn;
    if (now != focused_) {
      focused_ = now;
      update();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ZelviInput::paintEvent(QPaintEvent*) {
  if (options_.bare) return;
  const ZelviColorScheme& c = zelvi(this);
  const InputFrame frame = input_frame(options_, focused_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = scale_.exact(zelvi_field_radius());
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  if (frame.focus_ring) paint_shadow(painter, box, radius, Shadow{with_opacity(c.brand, 0.14), 0, 0, 2});
  fill_rounded(painter, box, radius, focused_ ? c.surface : c.fill_translucent);
  const Argb border = options_.error ? c.danger : focused_ ? c.brand : 0x00000000;
  outline_rounded(painter, box, radius, border, scale_.exact(frame.border_width));
  if (options_.icon) {
    const double side = scale_.exact(15);
    const double top = input_is_multiline(options_) ? scale_.exact(frame.padding_vertical + 4) : (height() - side) / 2;
    paint_icon(painter, *options_.icon, QRectF(scale_.exact(frame.padding_left), top, side, side),
               to_qcolor(c.text_secondary));
  }
}

ZelviSearchBar::ZelviSearchBar(QString placeholder, std::function<void(const QString&)> on_changed, const Scale& scale,
                               QWidget* parent)
    : QWidget(parent), on_changed_(std::move(on_changed)) {
  ZelviIconButtonOptions clear_options;
  clear_options.icon = ZelviIcons::close;
  clear_options.size = 28;
  clear_options.on_pressed = [this] { clear(); };
  auto* clear_button = new ZelviIconButton(std::move(clear_options), scale);
  clear_button->setObjectName("search_clear");
  clear_ = clear_button;
  ZelviInputOptions options;
  options.placeholder = std::move(placeholder);
  options.icon = ZelviIcons::search;
  options.trailing = clear_button;
  options.on_changed = [this](const QString& text) {
    clear_->setVisible(!text.isEmpty());
    if (on_changed_) on_changed_(text);
  };
  input_ = new ZelviInput(std::move(options), scale, this);
  clear_->setVisible(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(input_);
  setFocusPolicy(Qt::NoFocus);
  input_->editor()->installEventFilter(this);
}

void ZelviSearchBar::clear() {
  input_->set_text(QString());
  clear_->setVisible(false);
  if (on_changed_) on_changed_(QString());
  input_->editor()->setFocus();
}

bool ZelviSearchBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input_->editor() && event->type() == QEvent::InputMethod) {
    composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
  }
  if (watched == input_->editor() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape && !input_->text().isEmpty() && !composing_) {
      clear();
      return true;  // consumed
    }
  }
  return QWidget::eventFilter(watched, event);
}

ZelviFieldGroup::ZelviFieldGroup(std::vector<QWidget*> children, const Scale& scale, QWidget* parent)
    : QWidget(parent), children_(std::move(children)), scale_(scale) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (QWidget* child : children_) column->addWidget(child);
  if (children_.empty()) setFixedHeight(0);
}

int ZelviFieldGroup::divider_count() const noexcept {
  return children_.empty() ? 0 : static_cast<int>(children_.size()) - 1;
}

void ZelviFieldGroup::paintEvent(QPaintEvent*) {
  if (children_.empty()) return;
  const ZelviColorScheme& c = zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  fill_rounded(painter, rect(), scale_.exact(12), c.surface);
  for (std::size_t i = 1; i < children_.size(); ++i) {
    const double y = children_[i]->geometry().top();
    painter.fillRect(QRectF(scale_.exact(16), y - 0.25, width() - scale_.exact(16), 0.5), to_qcolor(c.divider));
  }
}

ZelviFieldCell::ZelviFieldCell(ZelviFieldCellOptions options, const Scale& scale, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), scale_(scale) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(scale_.margins(16, 11, 16, 11));
  outer->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setSpacing(scale_.px(8));
  auto* column = new QVBoxLayout;
  column->setSpacing(scale_.px(3));
  if (options_.label) {
    label_ = new QLabel(*options_.label, this);
    label_->setTextFormat(Qt::PlainText);
    column->addWidget(label_);
  }
  if (options_.child != nullptr) column->addWidget(options_.child);
  row->addLayout(column, 1);
  if (options_.trailing != nullptr) row->addWidget(options_.trailing, 0, Qt::AlignVCenter);
  outer->addLayout(row);
  const std::optional<QString> footer = options_.error ? options_.error : options_.help;
  if (footer) {
    outer->addSpacing(scale_.px(4));
    footer_ = new QLabel(*footer, this);
    footer_->setTextFormat(Qt::PlainText);
    footer_->setWordWrap(true);
    outer->addWidget(footer_);
  }
  // Focus of any control inside colours the label.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    const bool inside = now != nullptr && isAncestorOf(now);
    if (inside != focused_) {
      focused_ = inside;
      restyle();
    }
  });
  restyle();
}

void ZelviFieldCell::restyle() {
  const ZelviColorScheme& c = zelvi(parentWidget() != nullptr ? parentWidget() : this);
  const auto paint = [](QLabel* label, const TextStyle& style, const Scale& scale) {
    label->setFont(style.font(scale));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, to_qcolor(style.color));
    label->setPalette(palette);
  };
  if (label_ != nullptr) {
    TextStyle style = ZelviFieldMetrics::label_style(c, focused_ || options_.error.has_value());
    if (options_.error) style.color = c.danger;
    paint(label_, style, scale_);
  }
  if (footer_ != nullptr) {
    paint(footer_, {11, 400, std::nullopt, 1.35, options_.error ? c.danger : c.text_tertiary}, scale_);
  }
}

ZelviPickerField::ZelviPickerField(ZelviPickerOptions options, const Scale& scale, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), scale_(scale) {
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(shown_text());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
}

bool ZelviPickerField::empty() const noexcept { return !options_.value || options_.value->isEmpty(); }
QString ZelviPickerField::shown_text() const { return empty() ? options_.placeholder : *options_.value; }
bool ZelviPickerField::shows_clear() const noexcept { return !empty() && static_cast<bool>(options_.on_clear); }

QSize ZelviPickerField::sizeHint() const { return scale_.size(200, std::max(13.5 * 1.4, 14.0 + 12)); }

QRectF ZelviPickerField::icon_box() const {
  const double side = scale_.exact(14 + 12);
  return {width() - side, (height() - side) / 2, side, side};
}

void ZelviPickerField::paintEvent(QPaintEvent*) {
  const ZelviColorScheme& c = zelvi(this);
  QPainter painter(this);
  const TextStyle style = ZelviFieldMetrics::value_style(c).with_color(empty() ? c.text_tertiary : c.text_primary);
  painter.setFont(style.font(scale_));
  painter.setPen(to_qcolor(style.color));
  const QRectF icon = icon_box();
  const double room = icon.left();
  painter.drawText(QRectF(0, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(painter.font()).elidedText(shown_text(), Qt::ElideRight, room));
  const double side = scale_.exact(14);
  paint_icon(painter, shows_clear() ? ZelviIcons::close : options_.icon,
             QRectF(icon.center().x() - side / 2, icon.center().y() - side / 2, side, side),
             to_qcolor(c.text_tertiary));
}

void ZelviPickerField::mouseReleaseEvent(QMouseEvent* event) {
  if (!rect().contains(event->position().toPoint())) return;
  if (shows_clear() && icon_box().contains(event->position())) {
    options_.on_clear();
    return;
  }
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  if (options_.on_tap) options_.on_tap();
}

}  // namespace design_system
