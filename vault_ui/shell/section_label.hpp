// The sidebar's group heading and the vault-switcher dialogs' labelled
// field. Both show their texts plainly.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

#include "design_system/scale.hpp"
#include "design_system/widgets/zelvi_input.hpp"

namespace vault_ui::shell {

// Upper case, 10 pixels, weight 600, letter spacing 0.9, the section colour
// at 78 %, inset 14 left, 12 top, 14 right and 4 bottom.
class SectionLabel final : public QWidget {
 public:
  SectionLabel(const QString& text, const design_system::Scale& scale = design_system::Scale(),
               QWidget* parent = nullptr);
  QLabel* label() const noexcept { return label_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void apply_colour();
  QLabel* label_;
};

// The label in the section text role, a 6-pixel gap, then the input, in a
// left-aligned column.
class LabeledInput final : public QWidget {
 public:
  LabeledInput(const QString& label, design_system::ZelviInput* input,
               const design_system::Scale& scale = design_system::Scale(), QWidget* parent = nullptr);
  QLabel* label() const noexcept { return label_; }
  design_system::ZelviInput* input() const noexcept { return input_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void apply_colour();
  QLabel* label_;
  design_system::ZelviInput* input_;
};

}  // namespace vault_ui::shell
