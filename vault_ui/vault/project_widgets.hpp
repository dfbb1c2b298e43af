// Small pieces the project screens build their views from.
#pragma once

#include <string_view>

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"
#include "design_system/widgets/zelvi_button.hpp"

namespace vault_ui::vault {

inline QString project_qtext(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A plain-text label in a style.
QLabel* styled_label(const QString& text, const design_system::TextStyle& style, const design_system::Scale& scale,
                     QWidget* parent, bool wrap = false);

// Replaces the host's content whole: the old body leaves at once but is
// deleted later (one of its buttons may be running the tap that rebuilds),
// and anything else lying on the host (a fade's cover) stays. Gives the new
// body's column; the caller shows the body once it is filled.
QVBoxLayout* replace_body(QWidget& host, QPointer<QWidget>& body);

// A small button of the project screens (ghost unless told).
design_system::ZelviButtonOptions small_button(
    const QString& label, design_system::ZelviIcons icon, std::function<void()> on_pressed,
    design_system::ZelviButtonVariant variant = design_system::ZelviButtonVariant::ghost);

// A host for replace_body: an empty column without margins.
QWidget* body_host(QWidget* parent);

}  // namespace vault_ui::vault
