/*
 * Decides what a secret field shows: masked text, the reveal flag, grouping, colours, fallback
 * texts and menu entries. RevealState carries state from call to call; the free functions work
 * from their arguments alone. RevealState and apply_mask() do not know each other, so a caller has
 * to join them, masking the value while concealed() holds.
 */
#include "design_system/widgets/secure_field_rules.hpp"

#include <algorithm>

#include "generated/app_core/l10n/app_localizations.hpp"

namespace design_system {

namespace {

const QChar bullet(0x2022);

QString bullets(int count) { return QString(count, bullet); }

}  // namespace

// An explicit mask wins whatever the secret flag says; a secret with no mask chosen is covered in
// full.
SecureFieldMask effective_mask(SecureFieldMask mask, bool secret) noexcept {
  return mask == SecureFieldMask::none && secret ? SecureFieldMask::full : mask;
}

// An empty value stays empty, so no bullets suggest content that is not there. Bullet counts are
// fixed and do not follow the length: 16 units under last_four read as four bullets, a space and
// the last four. first_and_last needs 9 units, since at 8 the two ends would be the whole value.
QString apply_mask(const QString& value, SecureFieldMask mask) {
  if (value.isEmpty()) return value;
  const qsizetype length = value.size();
  switch (mask) {
    case SecureFieldMask::none: return value;
    case SecureFieldMask::full: return bullets(12);
    case SecureFieldMask::last_four: return length > 4 ? bullets(4) + ' ' + value.right(4) : bullets(4);
    case SecureFieldMask::first_and_last: return length < 9 ? bullets(8) : value.left(4) + bullets(4) + value.right(4);
  }
  // Reached only by a value outside the enum, which is then fully masked.
  return bullets(12);
}

void RevealState::set_masked(bool masked) noexcept {
  if (masked == masked_) return;
  masked_ = masked;
  shown_ = !masked;
}

// A repeated flag changes nothing, so the user's own toggle survives it. From true to false hides
// the field, while a first false leaves it as it was; a first true reveals it.
void RevealState::scope_changed(std::optional<bool> revealed) noexcept {
  if (revealed && revealed != last_scope_ && masked_) {
    // A field first inserted under a scope that is off keeps its own state.
    if (last_scope_) {
      shown_ = *revealed;
    } else if (*revealed) {
      shown_ = true;
    }
  }
  // Recorded for unmasked fields too. Storing nothing makes the next scope count as a first
  // insertion again.
  last_scope_ = revealed;
}

QString group_for_reading(const QString& value) {
  if (value.size() < 6) return value;
  QString grouped;
  // One space per five units is the upper bound: 12 units reserve 14.
  grouped.reserve(value.size() + value.size() / 5);
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (i > 0 && i % 5 == 0) grouped += ' ';
    grouped += value[i];
  }
  return grouped;
}

bool is_long_value(const QString& value) noexcept { return value.count('\n') >= 6 || value.size() > 240; }

bool colour_coded(const QString& value, bool masked, bool shown, bool monospace) noexcept {
  return masked && shown && monospace && value.size() <= 64 && !value.contains('\n');
}

// Accented letters, other scripts and surrogate pairs fall under other, as does an empty string.
PasswordCharClass password_char_class(const QString& grapheme) noexcept {
  if (grapheme.isEmpty()) return PasswordCharClass::other;
  const char16_t unit = grapheme[0].unicode();
  if (unit >= '0' && unit <= '9') return PasswordCharClass::digit;
  if ((unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z')) return PasswordCharClass::letter;
  return PasswordCharClass::other;
}

Argb password_char_color(const QString& grapheme, const ZelviColorScheme& colors) noexcept {
  switch (password_char_class(grapheme)) {
    case PasswordCharClass::digit: return colors.brand;
    case PasswordCharClass::letter: return colors.text_primary;
    case PasswordCharClass::other: return colors.danger;
  }
  return colors.danger;
}

// Starts add up the lengths before them, so a two-unit emoji followed by "a" gives runs at 0 and
// 2.
std::vector<ColoredRun> colored_password_runs(const QString& text, const ZelviColorScheme& colors) {
  std::vector<ColoredRun> runs;
  qsizetype start = 0;
  for (const QString& grapheme : graphemes_of(text)) {
    runs.push_back({start, grapheme.size(), password_char_color(grapheme, colors)});
    start += grapheme.size();
  }
  return runs;
}

int strength_level(int score) noexcept { return std::clamp(score, 0, 4); }

Argb strength_color(int score, const ZelviColorScheme& colors) noexcept {
  const int level = strength_level(score);
  return level == 0 ? colors.danger : level <= 2 ? colors.warning : colors.success;
}

namespace {

using Texts = app_core::l10n::AppLocalizations;

// A field given no texts shows the Chinese table's, the program's first
// language.
QString fallback(const std::optional<QString>& given, std::string_view (Texts::*row)() const noexcept) {
  // Only an absent text falls back; a given but empty one is kept.
  return given.value_or(QString::fromUtf8((Texts::zh().*row)()));
}

}  // namespace

QString SecureFieldStrings::copy_text() const { return fallback(copy, &Texts::detail_secure_copy); }
QString SecureFieldStrings::show_text() const { return fallback(show, &Texts::detail_secure_show); }
QString SecureFieldStrings::hide_text() const { return fallback(hide, &Texts::detail_secure_hide); }
QString SecureFieldStrings::large_type_text() const { return fallback(large_type, &Texts::detail_secure_large_type); }
QString SecureFieldStrings::history_text() const { return fallback(history, &Texts::secure_field_history); }
QString SecureFieldStrings::large_type_hint_text() const {
  return fallback(large_type_hint, &Texts::detail_secure_large_type_hint);
}
QString SecureFieldStrings::show_more_text() const { return fallback(show_more, &Texts::detail_secure_show_more); }
QString SecureFieldStrings::show_less_text() const { return fallback(show_less, &Texts::detail_secure_show_less); }

std::vector<SecureMenuEntry> secure_menu_entries(bool masked, bool shown, bool has_history,
                                                 const SecureFieldStrings& strings) {
  std::vector<SecureMenuEntry> entries;
  // The key stays "show" for both labels, so a handler has to toggle and not assume a reveal.
  if (masked) entries.push_back({"show", shown ? strings.hide_text() : strings.show_text()});
  entries.push_back({"large", strings.large_type_text()});
  if (has_history) entries.push_back({"history", strings.history_text()});
  return entries;
}

}  // namespace design_system
