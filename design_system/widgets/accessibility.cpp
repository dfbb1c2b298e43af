/*
 * Lets a widget describe itself to assistive tools without a class of its own. The description is
 * written to dynamic properties on the widget, a factory makes a node for widgets that carry the
 * role property, and that node reads the other properties afresh at each query. The properties are
 * thus the only link between the two sides, and a repeated description needs no new node.
 */
#include "design_system/widgets/accessibility.hpp"

#include <mutex>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace design_system {

namespace {

constexpr const char* role_key = "zelvi_a11y_role";
constexpr const char* checked_key = "zelvi_a11y_checked";
constexpr const char* selected_key = "zelvi_a11y_selected";
constexpr const char* enabled_key = "zelvi_a11y_enabled";
constexpr const char* leaf_key = "zelvi_a11y_leaf";
constexpr const char* described_key = "zelvi_a11y_has_description";

QAccessible::Role qt_role(AccessibleRole role) {
  switch (role) {
    case AccessibleRole::button: return QAccessible::Button;
    case AccessibleRole::check_box: return QAccessible::CheckBox;
    // Qt has no switch role: a toggle reads as a check box that is on or off.
    case AccessibleRole::toggle: return QAccessible::CheckBox;
    case AccessibleRole::static_text: return QAccessible::StaticText;
  }
  return QAccessible::Button;
}

class DescribedWidget : public QAccessibleWidget {
 public:
  DescribedWidget(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    // An unset property means the widget has no checked state at all, which differs from being
    // unchecked; `selected` below works the same way.
    const QVariant checked = widget()->property(checked_key);
    if (checked.isValid()) {
      state.checkable = true;
      state.checked = checked.toBool();
    }
    const QVariant selected = widget()->property(selected_key);
    if (selected.isValid()) {
      state.selectable = true;
      state.selected = selected.toBool();
    }
    // There is no unset case here: a missing value reads as false and so as disabled, which is why
    // describe_accessible writes it on each call.
    if (!widget()->property(enabled_key).toBool()) {
      state.disabled = true;
      state.focusable = false;
    }
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    // Handled here because the base class offers the tooltip when the description is empty; a
    // widget described without one should report nothing.
    if (kind == QAccessible::Description) {
      return widget()->property(described_key).toBool() ? widget()->accessibleDescription() : QString();
    }
    return QAccessibleWidget::text(kind);
  }

  // The three child queries must agree, or a tool could be sent to a child that the count denies.
  // A leaf hides its inner widgets so that it reads as one control.
  int childCount() const override { return leaf() ? 0 : QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override { return leaf() ? nullptr : QAccessibleWidget::child(index); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return leaf() ? -1 : QAccessibleWidget::indexOfChild(child);
  }

 private:
  bool leaf() const { return widget()->property(leaf_key).toBool(); }
};

// Returning null leaves the object to Qt's other factories, so widgets never described keep their
// stock nodes. The role is read once, when the node is made.
QAccessibleInterface* described_factory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr) return nullptr;
  const QVariant role = widget->property(role_key);
  if (!role.isValid()) return nullptr;
  return new DescribedWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

void install_factory_once() {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(&described_factory); });
}

}  // namespace

namespace {

// A widget may have had a stock node made while it was built (a label
// announces its text): that node gives way to the described one.
void replace_stock_node(QWidget& widget) {
  QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(&widget);
  if (existing != nullptr && dynamic_cast<DescribedWidget*>(existing) == nullptr) {
    // Qt caches one node per object, so the stock one has to be deleted before the next query can
    // reach the factory.
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
  }
}

}  // namespace

void describe_accessible(QWidget& widget, const AccessibleSpec& spec) {
  install_factory_once();
  // Read before the new value is written, or the comparison at the end would see no change.
  const QVariant previous = widget.property(checked_key);
  const bool first = !widget.property(role_key).isValid();
  widget.setProperty(role_key, static_cast<int>(qt_role(spec.role)));
  // The role must be set by now: the query inside may create a node, and without the role the
  // factory would decline and a stock node would be made.
  if (first) replace_stock_node(widget);
  // An invalid QVariant removes the property, so a widget that stops being checkable loses the
  // state.
  widget.setProperty(checked_key, spec.checked ? QVariant(*spec.checked) : QVariant());
  widget.setProperty(selected_key, spec.selected ? QVariant(*spec.selected) : QVariant());
  widget.setProperty(enabled_key, spec.enabled);
  widget.setProperty(leaf_key, spec.hide_children);
  widget.setProperty(described_key, spec.description.has_value());
  widget.setAccessibleName(spec.name);
  widget.setAccessibleDescription(spec.description.value_or(QString()));
  // Announces only a real flip between two known values: false to true is sent, while a first
  // description or an unchanged value is silent. It comes after all the writes, so a tool that
  // asks back reads the new state.
  if (spec.checked && previous.isValid() && previous.toBool() != *spec.checked && QAccessible::isActive()) {
    QAccessible::State changed;
    // In this event the flag names which state changed, not its new value, so it is true for
    // unchecking as well.
    changed.checked = true;
    QAccessibleStateChangeEvent event(&widget, changed);
    QAccessible::updateAccessibility(&event);
  }
}

}  // namespace design_system
