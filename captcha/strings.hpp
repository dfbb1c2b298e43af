// The puzzle's texts in the language a tag picks. The texts are rows of the
// program's message table: English, simplified Chinese, and traditional
// Chinese (the "_traditional" rows). The tags "ja" and "ko" pick English
// texts under their own tag: no path of this program selects them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace captcha {

class TandacheckStrings {
 public:
  enum class Script : std::uint8_t { English, Simplified, Traditional };

  // "auto" takes `platform_tag`; "_" reads as "-". An exact tag first,
  // then by language: Chinese picks traditional for tw/hk/mo/hant tags,
  // simplified otherwise; an unknown language gets English.
  static TandacheckStrings resolve(std::string_view language, std::string_view platform_tag);

  const std::string& tag() const noexcept { return tag_; }
  Script script() const noexcept { return script_; }
  // The text of a key the view shows ("title", "slide", "loadnet"...); the
  // key itself for any other. The busy text comes from busy().
  std::string text(std::string_view key) const;
  // The busy text for `remaining_ms` left: seconds rounded up, at least 1.
  std::string busy(long long remaining_ms) const;

 private:
  TandacheckStrings(std::string tag, Script script) : tag_(std::move(tag)), script_(script) {}

  std::string tag_;
  Script script_;
};

}  // namespace captcha
