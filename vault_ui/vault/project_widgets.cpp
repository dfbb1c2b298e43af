/*
 * Builds the labels, buttons and rebuildable containers of the project screens; body_host supplies
 * the layout that replace_body needs on its host.
 */
#include "vault_ui/vault/project_widgets.hpp"
#include "design_system/widgets/plain_label.hpp"

namespace vault_ui::vault {

QLabel* styled_label(const QString& text, const design_system::TextStyle& style, const design_system::Scale& scale,
                     QWidget* parent, bool wrap) {
  return design_system::plain_label(text, style, scale, parent, wrap);
}

QVBoxLayout* replace_body(QWidget& host, QPointer<QWidget>& body) {
  // The QPointer reads null on the first call and also after the body was destroyed elsewhere, so
  // both cases skip the removal.
  if (body) {
    body->hide();
    // Detaching takes the old body out of the host's layout now; otherwise it would share the
    // column with the new body until the delayed deletion runs.
    body->setParent(nullptr);
    body->deleteLater();
  }
  body = new QWidget(&host);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  host.layout()->addWidget(body);
  return column;
}

design_system::ZelviButtonOptions small_button(const QString& label, design_system::ZelviIcons icon,
                                               std::function<void()> on_pressed,
                                               design_system::ZelviButtonVariant variant) {
  design_system::ZelviButtonOptions options;
  options.label = label;
  options.on_pressed = std::move(on_pressed);
  options.variant = variant;
  options.size = design_system::ZelviButtonSize::sm;
  options.icon = icon;
  return options;
}

QWidget* body_host(QWidget* parent) {
  auto* host = new QWidget(parent);
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return host;
}

}  // namespace vault_ui::vault
