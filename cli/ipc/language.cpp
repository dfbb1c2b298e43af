#include "cli/ipc/language.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/json/value.hpp"
#include "platform/xdg.hpp"

namespace cli::ipc {

namespace {

bool is_space(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::optional<Lang> from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return parse_lang(value);
}

std::optional<Lang> from_preferences() {
  auto config = platform::xdg::config_home();
  if (!config) return std::nullopt;
  std::ifstream file(*config / "orbalen" / "preferences.json", std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  auto value = base::json::parse_value(text.str());
  if (!value) return std::nullopt;
  const base::json::Value* locale = value->find("pref.locale");
  if (locale == nullptr || !locale->is_string()) return std::nullopt;
  return parse_lang(locale->if_string()->view());
}

}  // namespace

std::string_view lang_code(Lang lang) noexcept { return lang == Lang::zh ? "zh" : "en"; }

std::optional<Lang> parse_lang(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower.empty() || lower == "posix" || lower == "c" || lower.starts_with("c.")) return std::nullopt;
  if (lower.starts_with("zh")) return Lang::zh;
  return Lang::en;
}

Lang detect_language() {
  if (auto lang = from_environment("ORBALEN_LANG")) return *lang;
  if (auto lang = from_preferences()) return *lang;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (auto lang = from_environment(name)) return *lang;
  return Lang::en;
}

}  // namespace cli::ipc
