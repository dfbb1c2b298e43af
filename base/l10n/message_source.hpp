// What every generated message table (tools/l10n/gen_messages.py) reads its
// rows through: picks a row's text in a language and a plural row's form by
// its count, and fills the placeholders: "{name}" with a text, "{name:n}"
// with a decimal number, "{name:row}" with a number rendered through a
// plural row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace base::l10n {

enum class Language : std::uint8_t { En, Zh };

struct MessageArg {
  std::string_view name;
  std::string_view text_value;
  std::int64_t number_value = 0;
  bool is_number = false;

  static MessageArg text(std::string_view name, std::string_view value) { return {name, value, 0, false}; }
  static MessageArg number(std::string_view name, std::int64_t value) { return {name, {}, value, true}; }
};

class MessageSource {
 public:
  MessageSource(std::span<const std::string_view> en, std::span<const std::string_view> zh,
                std::span<const std::string_view> plural, std::span<const std::string_view> keys) noexcept
      : en_(en), zh_(zh), plural_(plural), keys_(keys) {}

  // The row's text in `language`; for a plural row in English the form
  // that `count` takes.
  std::string_view text(std::size_t row, Language language, std::int64_t count) const noexcept;
  std::string fill(std::size_t row, Language language, std::int64_t count,
                   std::initializer_list<MessageArg> args) const;

 private:
  std::size_t row_of(std::string_view key) const noexcept;

  std::span<const std::string_view> en_, zh_, plural_, keys_;
};

}  // namespace base::l10n
