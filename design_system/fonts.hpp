// The theme's fonts. Families resolve through fontconfig; the packages
// that provide the first choices (fonts-inter, fonts-noto-cjk,
// fonts-jetbrains-mono) are installed by scripts/setup, so that tests and
// screenshots render with the same glyphs everywhere.
#pragma once

#include <QFont>
#include <QStringList>

namespace design_system {

// The text font's family list in the theme's order of preference; Chinese
// text falls through to the CJK families.
const QStringList& text_font_families();
// Secrets, codes and keys.
const QStringList& mono_font_families();

QFont text_font();
QFont mono_font();

}  // namespace design_system
