// Text entry and form layout: the framed or bare input (single- or
// multi-line), the search bar with Escape-to-clear, and the grouped-list
// form of cards of cells. Labels, help and error lines are plain text.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/text_controller.hpp"

namespace design_system {

struct ZelviFieldMetrics {
  static TextStyle label_style(const ZelviColorScheme& c, bool focused = false);
  static TextStyle value_style(const ZelviColorScheme& c, bool mono = false);
  static constexpr double title_size = 20;
  static TextStyle title_style(const ZelviColorScheme& c);
  static constexpr double action_size = 28;
};

// The kind of text, for the input method (on-screen keyboards, IME modes).
enum class InputKind { text, multiline, email, url, number, phone };
enum class TextCapitalization { none, words, sentences, characters };
// What Enter in a single-line input does after on_submitted: nothing
// (unspecified, newline), move focus on (next, previous) or let go of it.
enum class InputAction { unspecified, done, next, previous, go, search, send, newline };
// Given the text before and after an edit, the text to keep.
using InputFormatter = std::function<QString(const QString& old_text, const QString& new_text)>;

struct ZelviInputOptions {
  TextController* controller = nullptr;  // not owned; none: the input keeps its own
  std::optional<QString> initial_text;   // of the input's own controller
  std::optional<QString> placeholder;
  std::optional<ZelviIcons> icon;
  QWidget* trailing = nullptr;  // taken over by the input
  bool monospace = false;
  bool obscure = false;
  bool large = false;
  bool read_only = false;
  bool error = false;
  std::function<void(const QString&)> on_changed;
  std::function<void(const QString&)> on_submitted;
  std::optional<InputKind> keyboard_type;  // none: text or multi-line by the lines
  TextCapitalization capitalization = TextCapitalization::none;
  bool autocorrect = false;  // autocorrection and suggestions together
  // Autofill hints ("email", "username", "url"); kept for an autofill
  // service, which this desktop has none of.
  std::vector<QString> autofill_hints;
  InputAction input_action = InputAction::unspecified;
  int max_lines = 1;  // 0: unlimited
  std::optional<int> min_lines;
  bool autofocus = false;
  // A press outside the input while it has focus.
  std::function<void()> on_tap_outside;
  bool bare = false;
  std::vector<InputFormatter> input_formatters;  // applied in order to every edit
};

struct InputFrame {
  std::optional<double> fixed_height;
  double min_height;
  double padding_left;
  double padding_right;
  double padding_vertical;
  double border_width;
  bool focus_ring;
};
// The frame of a framed input in a state.
InputFrame input_frame(const ZelviInputOptions& options, bool focused) noexcept;
bool input_is_multiline(const ZelviInputOptions& options) noexcept;
// Read-only only when the caller asks: an entry field that nobody listens
// to (its text read when a button is pressed) still takes typing and paste.
bool input_is_read_only(const ZelviInputOptions& options) noexcept;
Qt::InputMethodHints input_method_hints(const ZelviInputOptions& options) noexcept;
QString apply_input_formatters(const std::vector<InputFormatter>& formatters, const QString& old_text,
                               QString new_text);

class ZelviInput : public QWidget {
  // Its own meta-object, so findChild<ZelviInput*> finds only these.
  Q_OBJECT

 public:
  explicit ZelviInput(ZelviInputOptions options, const Scale& scale = Scale(), QWidget* parent = nullptr);

  QString text() const;
  void set_text(const QString& text);
  TextController& controller() const noexcept { return *controller_; }
  // Whether the characters are drawn colour-coded now.
  bool colours_text() const noexcept { return coloured_; }
  bool focused() const noexcept { return focused_; }
  bool multiline() const noexcept { return plain_ != nullptr; }
  QWidget* editor() const noexcept;
  const ZelviInputOptions& options() const noexcept { return options_; }
  // The error state (red border) changes while the user types.
  void set_error(bool error);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void make_line_editor();
  void make_plain_editor();
  void edited(const QString& text);
  void submitted();
  void sync_from_controller();
  void apply_colors();

  ZelviInputOptions options_;
  Scale scale_;
  TextController* controller_ = nullptr;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* plain_ = nullptr;
  bool focused_ = false;
  bool updating_ = false;  // the input is writing the text itself
  bool coloured_ = false;
  bool composing_ = false;
  bool shown_once_ = false;
  quint64 last_outside_press_ = 0;
};

struct ZelviSearchBarOptions {
  QString placeholder;
  TextController* controller = nullptr;  // not owned; none: the bar keeps its own
  std::function<void(const QString&)> on_changed;
};

class ZelviSearchBar : public QWidget {
 public:
  explicit ZelviSearchBar(ZelviSearchBarOptions options, const Scale& scale = Scale(), QWidget* parent = nullptr);
  ZelviSearchBar(QString placeholder, std::function<void(const QString&)> on_changed, const Scale& scale = Scale(),
                 QWidget* parent = nullptr);
  ZelviInput* input() const noexcept { return input_; }
  QWidget* clear_button() const noexcept { return clear_; }
  void clear();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void(const QString&)> on_changed_;
  ZelviInput* input_;
  QWidget* clear_;
  bool composing_ = false;  // an input-method composition is open
};

// A card of cells with hairlines between them; no children, no space.
class ZelviFieldGroup : public QWidget {
 public:
  explicit ZelviFieldGroup(std::vector<QWidget*> children, const Scale& scale = Scale(), QWidget* parent = nullptr);
  int divider_count() const noexcept;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QWidget*> children_;
  Scale scale_;
};

struct ZelviFieldCellOptions {
  std::optional<QString> label;
  QWidget* child = nullptr;
  QWidget* trailing = nullptr;
  std::optional<QString> help;
  std::optional<QString> error;
};

class ZelviFieldCell : public QWidget {
 public:
  explicit ZelviFieldCell(ZelviFieldCellOptions options, const Scale& scale = Scale(), QWidget* parent = nullptr);
  ~ZelviFieldCell() override;
  QLabel* label() const noexcept { return label_; }
  QLabel* footer() const noexcept { return footer_; }
  bool focused() const noexcept { return focused_; }

 private:
  void restyle();

  ZelviFieldCellOptions options_;
  Scale scale_;
  QLabel* label_ = nullptr;
  QLabel* footer_ = nullptr;
  bool focused_ = false;
  QMetaObject::Connection focus_watch_;
};

struct ZelviPickerOptions {
  std::optional<QString> value;
  QString placeholder;
  std::function<void()> on_tap;
  ZelviIcons icon = ZelviIcons::chevron_down;
  std::function<void()> on_clear;
};

class ZelviPickerField : public QWidget {
  Q_OBJECT

 public:
  explicit ZelviPickerField(ZelviPickerOptions options, const Scale& scale = Scale(), QWidget* parent = nullptr);
  bool empty() const noexcept;
  QString shown_text() const;
  bool shows_clear() const noexcept;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QRectF icon_box() const;

  ZelviPickerOptions options_;
  Scale scale_;
};

}  // namespace design_system
