#include "base/l10n/message_source.hpp"

#include <fmt/format.h>

namespace base::l10n {

std::string_view MessageSource::text(std::size_t row, Language language, std::int64_t count) const noexcept {
  if (language == Language::Zh) return zh_[row];
  if (!plural_[row].empty() && count != 1) return plural_[row];
  return en_[row];
}

std::size_t MessageSource::row_of(std::string_view key) const noexcept {
  for (std::size_t i = 0; i < keys_.size(); ++i)
    if (keys_[i] == key) return i;
  return keys_.size();
}

std::string MessageSource::fill(std::size_t row, Language language, std::int64_t count,
                                std::initializer_list<MessageArg> args) const {
  const std::string_view pattern = text(row, language, count);
  std::string out;
  out.reserve(pattern.size() + 16);
  std::size_t pos = 0;
  while (pos < pattern.size()) {
    const auto open = pattern.find('{', pos);
    const auto close = open == std::string_view::npos ? open : pattern.find('}', open);
    if (close == std::string_view::npos) {
      out.append(pattern.substr(pos));
      break;
    }
    out.append(pattern.substr(pos, open - pos));
    const auto inner = pattern.substr(open + 1, close - open - 1);
    const auto colon = inner.find(':');
    const auto name = inner.substr(0, colon);
    const auto how = colon == std::string_view::npos ? std::string_view() : inner.substr(colon + 1);
    const MessageArg* arg = nullptr;
    for (const auto& candidate : args)
      if (candidate.name == name) arg = &candidate;
    if (arg == nullptr) {
      // The generator checks every placeholder; keep an unknown one as written.
      out.append(pattern.substr(open, close - open + 1));
    } else if (!arg->is_number) {
      out.append(arg->text_value);
    } else if (how.empty() || how == "n") {
      out.append(fmt::format("{}", arg->number_value));
    } else {
      const auto phrase = row_of(how);
      if (phrase < keys_.size())
        out.append(fill(phrase, language, arg->number_value, {MessageArg::number("count", arg->number_value)}));
    }
    pos = close + 1;
  }
  return out;
}

}  // namespace base::l10n
