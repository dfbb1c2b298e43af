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

namespace design_system {

struct ZelviFieldMetrics {
  static TextStyle label_style(const ZelviColorScheme& c, bool focused = false);
  static TextStyle value_style(const ZelviColorScheme& c, bool mono = false);
  static constexpr double title_size = 20;
  static TextStyle title_style(const ZelviColorScheme& c);
  static constexpr double action_size = 28;
};

struct ZelviInputOptions {
  std::optional<QString> initial_text;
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
  int max_lines = 1;  // 0: unlimited
  bool bare = false;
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
// Read-only when asked, or when nobody listens to the text.
bool input_is_read_only(const ZelviInputOptions& options) noexcept;

class ZelviInput : public QWidget {
 public:
  explicit ZelviInput(ZelviInputOptions options, const Scale& scale = Scale(), QWidget* parent = nullptr);

  QString text() const;
  void set_text(const QString& text);
  bool focused() const noexcept { return focused_; }
  bool multiline() const noexcept { return plain_ != nullptr; }
  QWidget* editor() const noexcept;
  const ZelviInputOptions& options() const noexcept { return options_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void style_editor(QWidget& editor);

  ZelviInputOptions options_;
  Scale scale_;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* plain_ = nullptr;
  bool focused_ = false;
};

class ZelviSearchBar : public QWidget {
 public:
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
};

struct ZelviPickerOptions {
  std::optional<QString> value;
  QString placeholder;
  std::function<void()> on_tap;
  ZelviIcons icon = ZelviIcons::chevron_down;
  std::function<void()> on_clear;
};

class ZelviPickerField : public QWidget {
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
