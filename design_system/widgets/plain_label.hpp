// A label that shows its text as plain text (never rich text: most labels
// show outside text) in one of the theme's text styles.
#pragma once

#include <QLabel>
#include <QString>

#include "design_system/scale.hpp"
#include "design_system/tokens/zelvi_text_roles.hpp"

namespace design_system {

QLabel* plain_label(const QString& text, const TextStyle& style, const Scale& scale, QWidget* parent, bool wrap = true);

}  // namespace design_system
