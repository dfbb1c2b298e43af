// The selectable pill of a project's environments, in the detail section
// and in the editor: an optional icon and the stage name in a small
// monospace face; a click anywhere calls its action.
#pragma once

#include <functional>
#include <optional>

#include <QWidget>

#include "design_system/icons/zelvi_icons.hpp"
#include "design_system/scale.hpp"

namespace vault_ui::vault {

struct StageChipOptions {
  QString label;
  bool selected = false;
  std::optional<design_system::ZelviIcons> icon;
  std::function<void()> on_tap;
};

class StageChip final : public QWidget {
  Q_OBJECT

 public:
  explicit StageChip(StageChipOptions options, const design_system::Scale& scale = design_system::Scale(),
                     QWidget* parent = nullptr);
  const StageChipOptions& options() const noexcept { return options_; }
  bool hovered() const noexcept { return hovered_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QFont label_font() const;

  StageChipOptions options_;
  design_system::Scale scale_;
  bool hovered_ = false;
};

// A row of widgets that wraps onto further lines, `spacing` apart both ways.
class WrapRow final : public QWidget {
 public:
  WrapRow(double spacing, const design_system::Scale& scale, QWidget* parent = nullptr);
  void add(QWidget* child);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int place(int width, bool apply);

  int spacing_;
  std::vector<QWidget*> children_;
};

}  // namespace vault_ui::vault
