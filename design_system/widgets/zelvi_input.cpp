/*
 * Builds the text input around a Qt editor, and on top of it the search bar, the grouped field
 * cells and the picker field. A TextController holds the input's text: a user's edit passes
 * through the formatters into the controller and then to the caller, while a change made on the
 * controller flows back into the editor without calling on_changed. The updating_ flag keeps these
 * two directions from setting each other off. Frame sizes come from input_frame in unscaled units
 * and are scaled where they are used. Focus and composition state are picked up by event filters
 * on the editor, since that inner widget is the one that receives those events.
 */
#include "design_system/widgets/zelvi_input.hpp"

#include <algorithm>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVBoxLayout>

#include "design_system/tokens/color_math.hpp"
#include "design_system/tokens/zelvi_layout_tokens.hpp"
#include "design_system/widgets/accessibility.hpp"
#include "design_system/widgets/painting.hpp"
#include "design_system/widgets/secure_field_rules.hpp"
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

// Anything but exactly 1 counts as multiline. The constructor picks the editor by this answer once
// and does not swap it later.
bool input_is_multiline(const ZelviInputOptions& options) noexcept { return options.max_lines != 1; }

bool input_is_read_only(const ZelviInputOptions& options) noexcept { return options.read_only; }

Qt::InputMethodHints input_method_hints(const ZelviInputOptions& options) noexcept {
  Qt::InputMethodHints hints = Qt::ImhNone;
  // Without a keyboard type the hint follows the shape of the input. The hints only advise the
  // input method and check nothing that is typed; restricting the text is the formatters' work.
  switch (options.keyboard_type.value_or(input_is_multiline(options) ? InputKind::multiline : InputKind::text)) {
    case InputKind::text:
    case InputKind::multiline: break;
    case InputKind::email: hints |= Qt::ImhEmailCharactersOnly; break;
    case InputKind::url: hints |= Qt::ImhUrlCharactersOnly; break;
    case InputKind::number: hints |= Qt::ImhFormattedNumbersOnly; break;
    case InputKind::phone: hints |= Qt::ImhDialableCharactersOnly; break;
  }
  if (options.capitalization == TextCapitalization::none) hints |= Qt::ImhNoAutoUppercase;
  if (options.capitalization == TextCapitalization::characters) hints |= Qt::ImhPreferUppercase;
  if (!options.autocorrect) hints |= Qt::ImhNoPredictiveText;
  // Obscured text turns prediction off even when autocorrect is on, so that the input method is
  // asked not to learn or suggest it.
  if (options.obscure) hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
  return hints;
}

QString apply_input_formatters(const std::vector<InputFormatter>& formatters, const QString& old_text,
                               QString new_text) {
  // Each formatter gets the same old text but the result of the one before it, so their order
  // counts. Stripping spaces and then cutting to four turns "ab cde" into "abcd"; cutting first
  // gives "ab c" and then "abc".
  for (const InputFormatter& format : formatters) new_text = format(old_text, new_text);
  return new_text;
}

namespace {

double text_line_pixels(const ZelviInputOptions& options) noexcept {
  if (options.bare && options.large) return 20 * 1.25;
  const double size = options.bare ? 13.5 : (options.large ? 15.0 : 13.5);
  return size * (options.bare ? 1.4 : 1.5);
}

}  // namespace

InputFrame input_frame(const ZelviInputOptions& options, bool focused) noexcept {
  const bool multi = input_is_multiline(options);
  InputFrame frame{};
  if (!multi) frame.fixed_height = options.large ? 44 : 38;
  frame.min_height = multi ? 88 : 0;
  if (multi && options.min_lines) {
    // The 16 equals the vertical padding of 8 above and below. Three ordinary lines come to 3 ×
    // 20.25 + 16 = 76.75 and stay at the minimum of 88; six come to 137.5 and raise it.
    frame.min_height = std::max(frame.min_height, *options.min_lines * text_line_pixels(options) + 16);
  }
  frame.padding_left = options.icon ? 10 : 12;
  frame.padding_right = options.trailing != nullptr ? 6 : 12;
  frame.padding_vertical = multi ? 8 : 0;
  frame.border_width = focused ? 1.2 : 1.0;
  // An input in error shows no ring even when focused; it keeps the thicker border, which
  // paintEvent draws in the danger colour.
  frame.focus_ring = focused && !options.error;
  return frame;
}

namespace {

TextStyle text_style(const ZelviInputOptions& options, const ZelviColorScheme& c) {
  // The title style is taken whole, so monospace has no effect on a bare large input.
  if (options.bare && options.large) return ZelviFieldMetrics::title_style(c);
  TextStyle style{options.bare ? 13.5 : (options.large ? 15.0 : 13.5), 400, options.monospace ? 0.5 : -0.1,
                  options.bare ? 1.4 : 1.5, c.text_primary};
  style.monospace = options.monospace;
  return style;
}

void set_text_colors(QWidget& editor, const ZelviColorScheme& c) {
  QPalette palette = editor.palette();
  // The editor's own background is clear so that the box drawn by ZelviInput::paintEvent shows
  // through. The selection is a thin tint of the brand colour, which is why selected text can keep
  // its usual colour.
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
  // A controller passed in stays the caller's and must live as long as the input uses it;
  // initial_text is then ignored. One made here is a child of the input and goes with it.
  controller_ = options_.controller != nullptr ? options_.controller
                                               : new TextController(options_.initial_text.value_or(QString()), this);
  // Exactly one of plain_ and line_ gets created, and editor(), text() and the update paths choose
  // between them by testing line_ for null.
  if (multi) {
    make_plain_editor();
  } else {
    make_line_editor();
  }
  QWidget* editor = this->editor();
  editor->setInputMethodHints(input_method_hints(options_));
  editor->setFont(text_style(options_, c).font(scale_));
  set_text_colors(*editor, c);
  // This filter is how the input learns of focus changes and compositions in the editor.
  editor->installEventFilter(this);
  setFocusProxy(editor);  // the input is the focus handle callers hold
  connect(controller_, &TextController::changed, this, [this] { sync_from_controller(); });
  // Presses elsewhere can only be seen from the application object. The editor's events then pass
  // eventFilter twice, so whatever is done there has to bear repeating.
  if (options_.on_tap_outside) qApp->installEventFilter(this);

  const InputFrame frame = input_frame(options_, false);
  auto* row = new QHBoxLayout(this);
  row->setSpacing(0);
  if (options_.bare) {
    row->setContentsMargins(0, 0, 0, 0);
  } else {
    row->setContentsMargins(
        scale_.margins(frame.padding_left, frame.padding_vertical, frame.padding_right, frame.padding_vertical));
    // A one-line input keeps its height: a minimum set after the fixed
    // height would let a crowded layout squeeze it to a sliver.
    if (frame.fixed_height) {
      setFixedHeight(scale_.px(*frame.fixed_height));
    } else {
      setMinimumHeight(scale_.px(frame.min_height));
    }
  }
  if (options_.icon && !options_.bare) {
    auto* icon = new QWidget(this);  // painted by the frame
    // Keeps the icon's place: 15 for the glyph that paintEvent draws and 8 of space before the
    // text. It lets mouse events through, so a press on the icon reaches mousePressEvent and
    // focuses the editor.
    icon->setFixedSize(scale_.size(15 + 8, 15));
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, multi ? Qt::AlignTop : Qt::AlignVCenter);
  }
  row->addWidget(editor, 1);
  if (options_.trailing != nullptr) {
    // The input becomes the parent of the trailing widget and deletes it along with itself.
    options_.trailing->setParent(this);
    row->addSpacing(scale_.px(options_.bare ? 8 : 6));
    row->addWidget(options_.trailing, 0, multi ? Qt::AlignTop : Qt::AlignVCenter);
  }
  apply_colors();
}

void ZelviInput::make_plain_editor() {
  plain_ = new QPlainTextEdit(this);
  plain_->setFrameShape(QFrame::NoFrame);
  plain_->setPlainText(controller_->text());
  plain_->setPlaceholderText(options_.placeholder.value_or(QString()));
  plain_->setReadOnly(input_is_read_only(options_));
  plain_->setTabChangesFocus(true);
  // Connected after the first text is set, so that text does not count as an edit. QPlainTextEdit
  // emits textChanged for changes made by code too, hence the test of updating_.
  connect(plain_, &QPlainTextEdit::textChanged, this, [this] {
    if (!updating_) edited(plain_->toPlainText());
  });
}

void ZelviInput::make_line_editor() {
  line_ = new QLineEdit(this);
  line_->setFrame(false);
  line_->setText(controller_->text());
  line_->setPlaceholderText(options_.placeholder.value_or(QString()));
  line_->setReadOnly(input_is_read_only(options_));
  if (options_.obscure) {
    line_->setEchoMode(QLineEdit::Password);
    // Obscured text is never selectable (nor copied through a selection).
    line_->setContextMenuPolicy(Qt::NoContextMenu);
  }
  // textEdited comes only from the user, unlike textChanged, so setText needs no guard on this
  // path.
  connect(line_, &QLineEdit::textEdited, this, [this](const QString& text) { edited(text); });
  connect(line_, &QLineEdit::returnPressed, this, [this] { submitted(); });
}

// A user's edit: the formatters have the last word, then the controller
// and the caller hear of it.
void ZelviInput::edited(const QString& text) {
  // The editor already shows the new text at this point; the controller still holds the one before
  // the edit.
  const QString old_text = controller_->text();
  const QString kept = apply_input_formatters(options_.input_formatters, old_text, text);
  // The editor is written back only when a formatter changed something, because setting its text
  // drops the undo history and moves the cursor.
  if (kept != text) {
    updating_ = true;
    if (line_ != nullptr) {
      const int cursor = line_->cursorPosition();
      line_->setText(kept);
      // The cursor keeps its index unless the kept text is shorter: "123456" cut to four
      // characters with the cursor at 6 leaves it at 4.
      line_->setCursorPosition(std::min<int>(cursor, static_cast<int>(kept.size())));
    } else {
      plain_->setPlainText(kept);
      plain_->moveCursor(QTextCursor::End);
    }
    updating_ = false;
  }
  // An edit the formatters undid completely, such as a letter in a digits-only input, ends here:
  // the editor shows the old text again and nobody is told.
  if (kept == old_text) return;
  updating_ = true;
  // The controller's changed signal comes back to sync_from_controller, which the flag keeps from
  // writing the text again. The controller is updated before on_changed runs, so a callback that
  // reads it finds the new text.
  controller_->set_text(kept);
  updating_ = false;
  apply_colors();
  if (options_.on_changed) options_.on_changed(kept);
}

void ZelviInput::submitted() {
  // The callback runs before the focus moves. Only the line editor is connected to this method, so
  // line_ is not null here.
  if (options_.on_submitted) options_.on_submitted(line_->text());
  switch (options_.input_action) {
    case InputAction::next:
    case InputAction::previous: {
      const bool forward = options_.input_action == InputAction::next;
      // A made-up Tab or Shift+Tab lets Qt pick the neighbour, so the Enter key follows the same
      // tab order as the keyboard does.
      QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                    forward ? Qt::NoModifier : Qt::ShiftModifier);
      QCoreApplication::sendEvent(line_, &tab);
      break;
    }
    case InputAction::done:
    case InputAction::go:
    case InputAction::search:
    case InputAction::send: line_->clearFocus(); break;
    case InputAction::unspecified:
    case InputAction::newline: break;
  }
}

void ZelviInput::sync_from_controller() {
  // Equal text is left alone, which keeps the cursor and the undo history. While updating_ is set,
  // the plain editor's textChanged does not reach edited(), so text set by code passes no
  // formatters and calls no on_changed.
  if (!updating_ && text() != controller_->text()) {
    updating_ = true;
    if (line_ != nullptr) {
      line_->setText(controller_->text());
    } else {
      plain_->setPlainText(controller_->text());
    }
    updating_ = false;
  }
  // Done even when no text was written, because edited() may have put it in the editor already and
  // its colours still have to follow.
  apply_colors();
}

// The coloured controller's runs go to the line editor as text formats of
// an empty input-method event, the one way a QLineEdit takes formats; never
// during a composition, whose own underline is shown then.
void ZelviInput::apply_colors() {
  auto* colored = qobject_cast<ColoredPasswordController*>(controller_);
  if (colored == nullptr || line_ == nullptr || composing_) return;
  // QLineEdit ignores input-method events while read-only, and in the other echo modes the
  // characters on screen are not the text the runs were measured on.
  const bool wanted = colored->colours_text() && line_->echoMode() == QLineEdit::Normal && !line_->isReadOnly();
  // Nothing to show and nothing to take away. If colours are still on display, the code goes on
  // and sends an event without attributes, which removes them.
  if (!wanted && !coloured_) return;
  QList<QInputMethodEvent::Attribute> attributes;
  if (wanted) {
    const QFont font = line_->font();
    for (const ColoredRun& run : colored_password_runs(line_->text(), zelvi(this))) {
      QTextCharFormat format;
      format.setForeground(to_qcolor(run.color));
      format.setFont(font);
      // Qt reads the start of a text format relative to the cursor. With the cursor at 4, a run at
      // 0 is sent as -4 and a run at 6 as 2.
      attributes.append({QInputMethodEvent::TextFormat, static_cast<int>(run.start) - line_->cursorPosition(),
                         static_cast<int>(run.length), format});
    }
  }
  QInputMethodEvent event(QString(), attributes);
  // This event passes through eventFilter as well. Its preedit text is empty, so composing_ stays
  // false, as it had to be to get here.
  QCoreApplication::sendEvent(line_, &event);
  coloured_ = wanted;
}

QWidget* ZelviInput::editor() const noexcept {
  return line_ != nullptr ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(plain_);
}

void ZelviInput::set_error(bool error) {
  if (options_.error == error) return;
  options_.error = error;
  update();
}

QString ZelviInput::text() const { return line_ != nullptr ? line_->text() : plain_->toPlainText(); }

// Goes through the controller alone; the editor takes the text over when changed arrives.
void ZelviInput::set_text(const QString& text) { controller_->set_text(text); }

void ZelviInput::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  apply_colors();  // in the colours of the window it now shows in
  // Autofocus applies to the first showing only, so an input that is hidden and shown again does
  // not pull the focus to itself.
  if (shown_once_) return;
  shown_once_ = true;
  if (options_.autofocus) editor()->setFocus(Qt::OtherFocusReason);
}

QSize ZelviInput::sizeHint() const {
  const InputFrame frame = input_frame(options_, focused_);
  return scale_.size(240, frame.fixed_height.value_or(std::max(frame.min_height, 38.0)));
}

bool ZelviInput::eventFilter(QObject* watched, QEvent* event) {
  // Under the application filter the same press also arrives for the window object, which is not a
  // widget and is passed over here.
  if (event->type() == QEvent::MouseButtonPress && focused_ && options_.on_tap_outside && watched->isWidgetType()) {
    const auto* press = static_cast<QMouseEvent*>(event);
    // The rectangle is that of the whole input, so a press on the trailing widget or in the
    // padding counts as inside.
    const bool inside = rect().contains(mapFromGlobal(press->globalPosition().toPoint()));
    // A press passed on to parents comes by again: one call per press.
    if (!inside && press->timestamp() != last_outside_press_) {
      last_outside_press_ = press->timestamp();
      options_.on_tap_outside();
    }
  }
  if (watched == line_ && event->type() == QEvent::InputMethod) {
    // Preedit text is what an input method has not yet committed; while there is some,
    // apply_colors() keeps its hands off the editor.
    composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
  }
  if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    const bool now = event->type() == QEvent::FocusIn;
    if (now != focused_) {
      focused_ = now;
      update();
    }
  }
  // Nothing is consumed here: the base class returns false, so the editor and the rest of the
  // application get their events as usual.
  return QWidget::eventFilter(watched, event);
}

// The box is drawn inside a margin and the editor sits inside padding: a
// press anywhere on the field, its edge included, goes to the editor.
void ZelviInput::mousePressEvent(QMouseEvent* event) {
  QWidget* target = editor();
  // Other buttons, a disabled editor and one that does not take focus by click are left to the
  // base class.
  if (event->button() != Qt::LeftButton || !target->isEnabled() || (target->focusPolicy() & Qt::ClickFocus) == 0) {
    QWidget::mousePressEvent(event);
    return;
  }
  target->setFocus(Qt::MouseFocusReason);
  event->accept();
}

void ZelviInput::paintEvent(QPaintEvent*) {
  if (options_.bare) return;
  const ZelviColorScheme& c = zelvi(this);
  const InputFrame frame = input_frame(options_, focused_);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = scale_.exact(zelvi_field_radius());
  // The inset of 2 pixels leaves room for the focus ring around the box.
  const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
  if (frame.focus_ring) paint_shadow(painter, box, radius, Shadow{with_opacity(c.brand, 0.14), 0, 0, 2});
  fill_rounded(painter, box, radius, focused_ ? c.surface : c.fill_translucent);
  // Error goes before focus, and an input with neither gets a fully transparent border.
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
    : ZelviSearchBar(ZelviSearchBarOptions{std::move(placeholder), nullptr, std::move(on_changed)}, scale, parent) {}

ZelviSearchBar::ZelviSearchBar(ZelviSearchBarOptions options, const Scale& scale, QWidget* parent)
    : QWidget(parent), on_changed_(std::move(options.on_changed)) {
  ZelviIconButtonOptions clear_options;
  clear_options.icon = ZelviIcons::close;
  clear_options.size = 28;
  clear_options.on_pressed = [this] { clear(); };
  // Made without a parent; it is handed over as the input's trailing widget, and the ZelviInput
  // constructor adopts it.
  auto* clear_button = new ZelviIconButton(std::move(clear_options), scale);
  clear_button->setObjectName("search_clear");
  clear_ = clear_button;
  ZelviInputOptions input;
  input.controller = options.controller;
  input.placeholder = std::move(options.placeholder);
  input.icon = ZelviIcons::search;
  input.trailing = clear_button;
  input.on_changed = [this](const QString& text) {
    if (on_changed_) on_changed_(text);
  };
  input_ = new ZelviInput(std::move(input), scale, this);
  // The clear button follows the text however it changes.
  const auto follow = [this] { clear_->setVisible(!input_->controller().text().isEmpty()); };
  // Listens to the controller because the input's on_changed stays silent when code changes the
  // text. The call after it sets the first state, as a controller passed in may already hold text.
  connect(&input_->controller(), &TextController::changed, this, follow);
  follow();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(input_);
  setFocusPolicy(Qt::NoFocus);
  // Qt runs the filter installed last first, so the bar sees Escape before the input's own filter
  // does.
  input_->editor()->installEventFilter(this);
}

void ZelviSearchBar::clear() {
  input_->controller().clear();
  // Clearing through the controller is not a user's edit, so the input does not report it and the
  // bar has to tell the caller itself.
  if (on_changed_) on_changed_(QString());
  input_->editor()->setFocus();
}

bool ZelviSearchBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == input_->editor() && event->type() == QEvent::InputMethod) {
    composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
  }
  if (watched == input_->editor() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Escape clears a bar that has text; on an empty one it travels on, for instance to a dialog
    // that closes on it. During a composition the key belongs to the input method.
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
  // The layout makes the children belong to the group. children_ keeps plain pointers to them for
  // painting, so a child must not be deleted while the group still paints.
  for (QWidget* child : children_) column->addWidget(child);
  if (children_.empty()) setFixedHeight(0);
}

int ZelviFieldGroup::divider_count() const noexcept {
  // Three children have two dividers. None must give 0, where the subtraction alone would give -1.
  return children_.empty() ? 0 : static_cast<int>(children_.size()) - 1;
}

void ZelviFieldGroup::paintEvent(QPaintEvent*) {
  if (children_.empty()) return;
  const ZelviColorScheme& c = zelvi(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  fill_rounded(painter, rect(), scale_.exact(12), c.surface);
  for (std::size_t i = 1; i < children_.size(); ++i) {
    // Each divider lies on the top edge of a child other than the first, half a pixel thick and
    // centred on it: a child at 60 gets a line from 59.75 to 60.25. It starts 16 in and runs to
    // the right edge.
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
  // An error takes the place of the help text, so at most one line stands below the field.
  const std::optional<QString> footer = options_.error ? options_.error : options_.help;
  if (footer) {
    outer->addSpacing(scale_.px(4));
    footer_ = new QLabel(*footer, this);
    footer_->setTextFormat(Qt::PlainText);
    footer_->setWordWrap(true);
    outer->addWidget(footer_);
  }
  // Focus of any control inside colours the label.
  focus_watch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    const bool inside = now != nullptr && isAncestorOf(now);
    if (inside != focused_) {
      focused_ = inside;
      restyle();
    }
  });
  // Comes after both labels are made, since restyle() skips a label that is still null.
  restyle();
}

// A focused child destroyed with the cell moves the focus while only the
// QWidget part is left; the watch must be gone by then.
ZelviFieldCell::~ZelviFieldCell() { disconnect(focus_watch_); }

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
    // An error outranks focus: the label keeps the danger colour whether or not the focus is
    // inside.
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
  describe_accessible(*this, AccessibleSpec(AccessibleRole::button, shown_text()).leaf());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(sizeHint().height());
}

// A value that is missing and one that is an empty string count the same: the placeholder shows
// and clearing is not offered.
bool ZelviPickerField::empty() const noexcept { return !options_.value || options_.value->isEmpty(); }
QString ZelviPickerField::shown_text() const { return empty() ? options_.placeholder : *options_.value; }
bool ZelviPickerField::shows_clear() const noexcept { return !empty() && static_cast<bool>(options_.on_clear); }

// The height is the larger of a text line, 13.5 × 1.4 = 18.9, and the icon box, 14 + 12 = 26, so
// 26 before scaling.
QSize ZelviPickerField::sizeHint() const { return scale_.size(200, std::max(13.5 * 1.4, 14.0 + 12)); }

// A square at the right edge, used both to place the glyph and to catch presses on it. The glyph
// is 14 of its 26, which leaves 6 on each side that can be hit too.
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
  // The text ends where the icon box begins and is shortened with an ellipsis to fit.
  const double room = icon.left();
  painter.drawText(QRectF(0, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(painter.font()).elidedText(shown_text(), Qt::ElideRight, room));
  const double side = scale_.exact(14);
  paint_icon(painter, shows_clear() ? ZelviIcons::close : options_.icon,
             QRectF(icon.center().x() - side / 2, icon.center().y() - side / 2, side, side),
             to_qcolor(c.text_tertiary));
}

void ZelviPickerField::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the field cancels the tap.
  if (!rect().contains(event->position().toPoint())) return;
  // The same icon only clears when shows_clear() holds; otherwise a press on it opens the picker
  // like the rest of the field. Clearing returns early, so on_tap is not called as well.
  if (shows_clear() && icon_box().contains(event->position())) {
    options_.on_clear();
    return;
  }
  // The field that was being edited loses the focus before on_tap runs, so its focus-out handling
  // is done by the time the caller acts.
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  if (options_.on_tap) options_.on_tap();
}

}  // namespace design_system
