// One row of an item's detail pane showing a value that may be secret:
// masked, revealed or plain; a click copies the full value through the
// copy callback the screen gives (the clipboard protection's sensitive
// copy), and there is no other way out: without a callback nothing is
// copied. Text is painted, never selectable, so a revealed secret never
// reaches the X PRIMARY selection.
#pragma once

#include <functional>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "base/secret.hpp"
#include "design_system/scale.hpp"
#include "design_system/widgets/secure_field_rules.hpp"

namespace design_system {

// The pane-wide reveal flag: a scope attached to a container reveals or
// hides every masked field inside it.
class SecureRevealScope : public QObject {
  Q_OBJECT

 public:
  explicit SecureRevealScope(QWidget& container, bool revealed = false);

  bool revealed() const noexcept { return revealed_; }
  void set_revealed(bool revealed);
  // The flag of the nearest scope above `widget`, or nothing outside any.
  static SecureRevealScope* nearest(const QWidget* widget);

 signals:
  void changed(bool revealed);

 private:
  bool revealed_;
};

using SecretCopy = std::function<void(const base::SecretString&)>;

struct SecureFieldOptions {
  QString label;
  base::SecretString value;  // UTF-8
  bool secret = false;
  SecureFieldMask mask = SecureFieldMask::none;
  bool monospace = false;
  std::optional<QString> note;
  bool copyable = true;
  SecretCopy on_copy;  // the only way a value leaves the field
  std::function<void()> on_history;
  SecureFieldStrings strings;
  // Taken over by the field: shown instead of the split button while the
  // row is active, and right of the value (a strength badge).
  QWidget* trailing = nullptr;
  QWidget* badge = nullptr;
};

class SplitActionButton;

class SecureField : public QWidget {
  Q_OBJECT

 public:
  explicit SecureField(SecureFieldOptions options, const Scale& scale = Scale(), QWidget* parent = nullptr);
  ~SecureField() override;

  // New parameters keep the row state; only a change between masked and
  // unmasked resets the reveal.
  void set_options(SecureFieldOptions options);

  bool masked() const noexcept { return reveal_.masked(); }
  bool concealed() const noexcept { return reveal_.concealed(); }
  bool active() const noexcept { return hovered_ || menu_open_; }
  bool expanded() const noexcept { return expanded_; }
  // What the value line shows now ("—" for an empty value).
  QString shown_text() const;
  bool copies() const noexcept;
  void toggle_reveal();
  void copy_value();
  void open_menu();
  void show_large_type();
  SplitActionButton* split_button() const noexcept { return split_; }

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QString value_text() const;
  void attach_scope();
  void refresh();
  void adopt_slots(QWidget* old_trailing, QWidget* old_badge);
  void place_slots();
  void describe();
  QRectF toggle_box() const;
  double value_height(double width) const;
  double text_width() const;

  SecureFieldOptions options_;
  Scale scale_;
  RevealState reveal_;
  bool hovered_ = false;
  bool menu_open_ = false;
  bool expanded_ = false;
  QPointer<SecureRevealScope> scope_;
  QMetaObject::Connection scope_connection_;
  SplitActionButton* split_;
};

// The hover split button: "Copy" on the left, a chevron opening the menu
// on the right.
class SplitActionButton : public QWidget {
 public:
  SplitActionButton(QString copy_label, const Scale& scale, std::function<void()> on_copy,
                    std::function<void()> on_menu, QWidget* parent);
  QSize sizeHint() const override;
  QRect chevron_rect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  double copy_width() const;

  QString copy_label_;
  Scale scale_;
  std::function<void()> on_copy_;
  std::function<void()> on_menu_;
  int hovered_half_ = -1;
};

// Password text with digits, letters and everything else in three colours.
void paint_colored_password(QPainter& painter, const QString& text, const QRectF& box, const QFont& font,
                            const ZelviColorScheme& colors, Qt::Alignment align = Qt::AlignLeft);

// The strength bar (score 0..4, 1/5 to 5/5 filled).
class PasswordStrengthMeter : public QWidget {
 public:
  PasswordStrengthMeter(int score, const Scale& scale = Scale(), QWidget* parent = nullptr);
  void set_score(int score);
  int score() const noexcept { return score_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int score_;
  Scale scale_;
};

}  // namespace design_system
