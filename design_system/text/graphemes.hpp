// User-perceived characters (extended grapheme clusters, by ICU, whose
// rules follow the Unicode version Debian ships with unicode-data).
#pragma once

#include <vector>

#include <QString>

namespace design_system {

std::vector<QString> graphemes_of(const QString& text);
// The first user-perceived character; empty for an empty text.
QString first_grapheme(const QString& text);

}  // namespace design_system
