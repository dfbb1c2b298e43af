/*
 * Picks a language for the puzzle from a tag and looks up its texts in the program's message
 * table. Resolving a tag fixes a script, and that script later decides both which table is read
 * and which column of a row is used. The two choices must agree, because the traditional texts are
 * separate entries of the Chinese table.
 */
#include "captcha/strings.hpp"

#include <algorithm>
#include <array>

#include "generated/app_core/l10n/app_localizations.hpp"

namespace captcha {

namespace strings {

using app_core::l10n::AppLocalizations;
using Text = std::string_view (AppLocalizations::*)() const noexcept;

// A key of the view and its two rows: English and simplified Chinese in the
// first, traditional Chinese in the second.
struct Row {
  // The texts are held as member function pointers, so a row is bound to no language until it is
  // called on a table.
  std::string_view key;
  Text plain;
  Text traditional;
};

constexpr std::array<Row, 10> rows = {{
    {"title", &AppLocalizations::captcha_title, &AppLocalizations::captcha_title_traditional},
    {"close", &AppLocalizations::captcha_close, &AppLocalizations::captcha_close_traditional},
    {"slide", &AppLocalizations::captcha_slide, &AppLocalizations::captcha_slide_traditional},
    {"behavior", &AppLocalizations::captcha_behavior, &AppLocalizations::captcha_behavior_traditional},
    {"expired", &AppLocalizations::captcha_expired, &AppLocalizations::captcha_expired_traditional},
    {"network", &AppLocalizations::captcha_network, &AppLocalizations::captcha_network_traditional},
    {"maxerror", &AppLocalizations::captcha_maxerror, &AppLocalizations::captcha_maxerror_traditional},
    {"loadfail", &AppLocalizations::captcha_loadfail, &AppLocalizations::captcha_loadfail_traditional},
    {"loadnet", &AppLocalizations::captcha_loadnet, &AppLocalizations::captcha_loadnet_traditional},
    {"loadsrv", &AppLocalizations::captcha_loadsrv, &AppLocalizations::captcha_loadsrv_traditional},
}};

struct Tag {
  std::string_view name;
  TandacheckStrings::Script script;
};

// The order counts when only the language matches, as the first entry with that language wins.
// Chinese is settled before that search.
constexpr std::array<Tag, 5> tags = {{{"en", TandacheckStrings::Script::English},
                                      {"zh-CN", TandacheckStrings::Script::Simplified},
                                      {"zh-TW", TandacheckStrings::Script::Traditional},
                                      {"ja", TandacheckStrings::Script::English},
                                      {"ko", TandacheckStrings::Script::English}}};

// Simplified and Traditional share the Chinese table; the accessor called on it tells them apart.
const AppLocalizations& table_of(TandacheckStrings::Script script) {
  return script == TandacheckStrings::Script::English ? AppLocalizations::en() : AppLocalizations::zh();
}

// Folds ASCII letters only, so the result does not depend on the process locale.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Without a "-", find gives npos and the whole tag is returned.
std::string_view first_part(std::string_view tag) { return tag.substr(0, tag.find('-')); }

bool names_traditional_region(std::string_view tag) {
  const std::string folded = lower(tag);
  return folded.find("tw") != std::string::npos || folded.find("hk") != std::string::npos ||
         folded.find("mo") != std::string::npos || folded.find("hant") != std::string::npos;
}

}  // namespace strings

// The exact match is case-sensitive, and what it misses falls through to the language.
// "zh_Hant_HK" becomes "zh-Hant-HK", matches no entry, and ends as "zh-TW" through its "hant".
// "ja-JP" ends as "ja" with English texts, and "fr" or an empty tag as "en".
TandacheckStrings TandacheckStrings::resolve(std::string_view language, std::string_view platform_tag) {
  std::string tag(language == "auto" ? platform_tag : language);
  std::replace(tag.begin(), tag.end(), '_', '-');
  for (const auto& known : strings::tags)
    if (known.name == tag) return TandacheckStrings(std::string(known.name), known.script);
  const std::string primary = strings::lower(strings::first_part(tag));
  if (primary == "zh")
    return strings::names_traditional_region(tag) ? TandacheckStrings("zh-TW", Script::Traditional)
                                                  : TandacheckStrings("zh-CN", Script::Simplified);
  for (const auto& known : strings::tags)
    if (strings::lower(strings::first_part(known.name)) == primary)
      return TandacheckStrings(std::string(known.name), known.script);
  return TandacheckStrings("en", Script::English);
}

std::string TandacheckStrings::text(std::string_view key) const {
  const auto found = std::ranges::find(strings::rows, key, &strings::Row::key);
  if (found == strings::rows.end()) return std::string(key);
  // English also takes the plain column, read from the English table.
  const auto text = script_ == Script::Traditional ? found->traditional : found->plain;
  return std::string((strings::table_of(script_).*text)());
}

std::string TandacheckStrings::busy(long long remaining_ms) const {
  // Adding 999 before dividing rounds up: 2000 gives 2 and 2001 gives 3. Zero or a negative
  // remainder is lifted to 1.
  const long long seconds = std::max(1LL, (remaining_ms + 999) / 1000);
  const auto& table = strings::table_of(script_);
  return script_ == Script::Traditional ? table.captcha_busy_traditional(seconds) : table.captcha_busy(seconds);
}

}  // namespace captcha
