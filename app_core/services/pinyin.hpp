// Pinyin of Chinese titles for the search: the full reading and the
// initials of each character, traditional characters read as simplified,
// tone marks removed and ü typed as "v".
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/title_order.hpp"

namespace app_core::models {
struct VaultItem;
}

namespace app_core::services {

// Whether the character, or some character of the text, is a CJK unified
// ideograph (U+4E00 .. U+9FFF), the characters read in pinyin.
using base::is_cjk_ideograph;
bool has_cjk_ideograph(std::string_view text) noexcept;

struct PinyinForms {
  std::string full;      // syllables run together, other characters kept
  std::string initials;  // the first letter of each syllable, other characters kept
};

// Converts text; keeps each character's reading once converted, since the
// transliterator is slow and titles share few characters.
class PinyinConverter {
 public:
  explicit PinyinConverter(bool cache_readings = true);
  ~PinyinConverter();
  PinyinConverter(const PinyinConverter&) = delete;
  PinyinConverter& operator=(const PinyinConverter&) = delete;

  // False when the transliterator is unavailable.
  bool convert(std::string_view text, PinyinForms& out);
  // Starts building the transliterator off this thread, so that the first
  // conversion does not wait the whole build.
  void build_ahead();
  // Whether the transliterator is built or being built: text without
  // ideographs never needs it.
  bool started() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The pinyin text the search matches an item's title and subtitle against:
// "<full> <initials>" in lower case, empty without ideographs. Keyed by the
// title and subtitle text, so a keystroke converts nothing already seen.
class PinyinHay {
 public:
  // Uncached: every call converts afresh (the yardstick of the benchmark).
  explicit PinyinHay(bool cached = true) : cached_(cached), converter_(cached) {}

  const std::string& of(const models::VaultItem& item);
  const std::string& of_text(std::string_view title, std::string_view subtitle);

  std::size_t cached_count() const noexcept { return hays_.size(); }
  // Drops the hays made, and the texts they were made from.
  void forget() { hays_ = {}; }
  // For a list some of whose items have ideographs: their search will need
  // the transliterator, which starts building now, off this thread.
  void expect_items(const std::vector<std::shared_ptr<const models::VaultItem>>& items);
  // The same, told whether some item has ideographs (found on another thread).
  void expect_ideographs(bool any);
  // Whether some item's title or subtitle has an ideograph.
  static bool any_ideographs(const std::vector<std::shared_ptr<const models::VaultItem>>& items);
  bool converter_started() const noexcept { return converter_.started(); }

  // Far above any vault's item count; a hay handed out stays valid until
  // the next call.
  static constexpr std::size_t max_cached = 200'000;

 private:
  bool cached_;
  bool building_ahead_ = false;
  PinyinConverter converter_;
  std::unordered_map<std::string, std::string> hays_;
  std::string scratch_;
};

}  // namespace app_core::services
