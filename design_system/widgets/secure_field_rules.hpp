// The rules of the secret field apart from its widgets: masks, the reveal
// state with the pane-wide reveal flag, the large-type grouping, password
// character colours, the long-value clamp and the strength meter's level.
// Values are QStrings, counted in UTF-16 code units.
#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "design_system/text/graphemes.hpp"
#include "design_system/tokens/zelvi_colors.hpp"

namespace design_system {

enum class SecureFieldMask { none, full, last_four, first_and_last };

SecureFieldMask effective_mask(SecureFieldMask mask, bool secret) noexcept;
QString apply_mask(const QString& value, SecureFieldMask mask);

// The field's own revealed flag and what it last saw of the pane's
// reveal-all flag.
class RevealState {
 public:
  explicit RevealState(bool masked) noexcept : masked_(masked), shown_(!masked) {}

  bool masked() const noexcept { return masked_; }
  bool shown() const noexcept { return shown_; }
  bool concealed() const noexcept { return masked_ && !shown_; }

  // New parameters: only a change between masked and unmasked resets it.
  void set_masked(bool masked) noexcept;
  void toggle() noexcept { shown_ = !shown_; }
  // The enclosing reveal flag (nothing outside any scope), on insertion and
  // on every change of the scope.
  void scope_changed(std::optional<bool> revealed) noexcept;

 private:
  bool masked_;
  bool shown_;
  std::optional<bool> last_scope_;
};

// "abcdefghijkl" reads "abcde fghij kl"; shorter than 6 stays.
QString group_for_reading(const QString& value);

// Long values (6 line breaks or more, or more than 240 units) are clamped
// to 12 lines behind a "show more" toggle.
bool is_long_value(const QString& value) noexcept;
// Revealed monospace secrets up to 64 units on one line are colour-coded.
bool colour_coded(const QString& value, bool masked, bool shown, bool monospace) noexcept;

enum class PasswordCharClass { digit, letter, other };
// The class of a character from its first UTF-16 code unit (ASCII only).
PasswordCharClass password_char_class(const QString& grapheme) noexcept;
Argb password_char_color(const QString& grapheme, const ZelviColorScheme& colors) noexcept;

struct ColoredRun {
  qsizetype start;   // UTF-16 code units
  qsizetype length;  // one user-perceived character
  Argb color;
  friend bool operator==(const ColoredRun&, const ColoredRun&) = default;
};
// One run per user-perceived character, coloured by its class.
std::vector<ColoredRun> colored_password_runs(const QString& text, const ZelviColorScheme& colors);

int strength_level(int score) noexcept;  // held to 0..4
Argb strength_color(int score, const ZelviColorScheme& colors) noexcept;

struct SecureFieldStrings {
  std::optional<QString> copy;
  std::optional<QString> show;
  std::optional<QString> hide;
  std::optional<QString> large_type;
  std::optional<QString> check_breaches;
  std::optional<QString> history;
  std::optional<QString> large_type_hint;
  std::optional<QString> copied;
  std::optional<QString> show_more;
  std::optional<QString> show_less;

  // The texts the field shows, with their fixed fallbacks.
  QString copy_text() const;
  QString show_text() const;
  QString hide_text() const;
  QString large_type_text() const;
  QString history_text() const;
  QString large_type_hint_text() const;
  QString show_more_text() const;
  QString show_less_text() const;
};

struct SecureMenuEntry {
  QString key;  // "show", "large" or "history"
  QString label;
};
std::vector<SecureMenuEntry> secure_menu_entries(bool masked, bool shown, bool has_history,
                                                 const SecureFieldStrings& strings);

}  // namespace design_system
