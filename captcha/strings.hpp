// The puzzle's texts in its five tables, and which table a language tag
// picks.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace captcha {

class TandacheckStrings {
 public:
  // "auto" takes `platform_tag`; "_" reads as "-". An exact table first,
  // then by language: Chinese picks traditional for tw/hk/mo/hant tags,
  // simplified otherwise; an unknown language gets English.
  static TandacheckStrings resolve(std::string_view language, std::string_view platform_tag);

  const std::string& tag() const noexcept { return tag_; }
  // The key itself when the table lacks it.
  std::string text(std::string_view key) const;
  // The busy text for `remaining_ms` left: seconds rounded up, at least 1.
  std::string busy(long long remaining_ms) const;

 private:
  TandacheckStrings(std::string tag, const std::map<std::string, std::string, std::less<>>& table)
      : tag_(std::move(tag)), table_(table) {}

  std::string tag_;
  std::map<std::string, std::string, std::less<>> table_;
};

}  // namespace captcha
