// What assistive technology reads of the drawn controls: each control sets
// its role, name, on/off state and enabled flag here, and a control that
// stands for its drawing as one node hides its children.
#pragma once

#include <optional>
#include <utility>

#include <QString>

class QWidget;

namespace design_system {

enum class AccessibleRole { button, check_box, toggle, static_text };

struct AccessibleSpec {
  AccessibleSpec(AccessibleRole r, QString n) : role(r), name(std::move(n)) {}
  AccessibleSpec& described(QString text) {
    description = std::move(text);
    return *this;
  }
  AccessibleSpec& with_checked(bool value) {
    checked = value;
    return *this;
  }
  AccessibleSpec& with_selected(bool value) {
    selected = value;
    return *this;
  }
  AccessibleSpec& with_enabled(bool value) {
    enabled = value;
    return *this;
  }
  AccessibleSpec& leaf() {
    hide_children = true;
    return *this;
  }

  AccessibleRole role;
  QString name;
  std::optional<QString> description;  // none: nothing (a tooltip is not read twice)
  std::optional<bool> checked;         // set for controls with an on/off state
  std::optional<bool> selected;        // set for entries of a list that marks the current one
  bool enabled = true;
  bool hide_children = false;
};

// Describes `widget` (a class with its own Q_OBJECT, so that this
// description is found before the toolkit's stock one) and announces a
// change of state to a listening screen reader.
void describe_accessible(QWidget& widget, const AccessibleSpec& spec);

}  // namespace design_system
