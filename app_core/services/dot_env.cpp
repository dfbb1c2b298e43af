#include "app_core/services/dot_env.hpp"

#include <set>

#include "app_core/text/ui_regex.hpp"
#include "app_core/text/ui_space.hpp"

namespace app_core::services {

namespace {

constexpr std::string_view env_line_pattern = R"(^(?:export\s+)?([A-Za-z_][A-Za-z0-9_]*)\s*=(.*)$)";
constexpr std::string_view env_key_pattern = "^[A-Z][A-Z0-9_]*$";
constexpr std::string_view secret_hint_pattern =
    "(SECRET|TOKEN|PASSWORD|PASSWD|PWD|PRIVATE|CREDENTIAL|API_KEY|ACCESS_KEY|_KEY$|^KEY$|AUTH|DSN|SALT|SIGNING)";
constexpr std::string_view url_with_credential_pattern = R"(^[a-z][a-z0-9+.-]*://[^/\s:@]+:[^/\s@]+@)";

// Each pattern is compiled once, on first use; the fixed patterns compile.
const text::UiRegex& env_line_regex() {
  static const text::UiRegex regex = text::UiRegex::compile(env_line_pattern).value();
  return regex;
}
const text::UiRegex& env_key_regex() {
  static const text::UiRegex regex = text::UiRegex::compile(env_key_pattern).value();
  return regex;
}
const text::UiRegex& secret_hint_regex() {
  static const text::UiRegex regex = text::UiRegex::compile(secret_hint_pattern).value();
  return regex;
}
const text::UiRegex& url_with_credential_regex() {
  static const text::UiRegex regex = text::UiRegex::compile(url_with_credential_pattern).value();
  return regex;
}

// The groups of a match hold a value, which may be a secret.
struct WipedGroups {
  std::vector<std::string> groups;
  ~WipedGroups() {
    for (auto& group : groups) base::secure_wipe(group.data(), group.size());
  }
};

std::vector<std::string_view> env_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    auto line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// The text between the quotes with the escapes undone, or none when the
// quote is never closed.
std::optional<base::SecretString> quoted_env_value(std::string_view value) {
  const char quote = value.front();
  base::SecretString out;
  for (std::size_t at = 1; at < value.size(); ++at) {
    const char ch = value[at];
    if (ch == quote) return out;
    if (quote == '"' && ch == '\\' && at + 1 < value.size()) {
      const char next = value[++at];
      switch (next) {
        case 'n': out += "\n"; break;
        case 'r': out += "\r"; break;
        case '"':
        case '\\':
        case '$':
        case '`': out += std::string_view(&next, 1); break;
        default: out += "\\"; out += std::string_view(&next, 1);
      }
      continue;
    }
    out += std::string_view(&ch, 1);
  }
  return std::nullopt;
}

}  // namespace

base::SecretString unquote_env_value(std::string_view raw) {
  const std::string_view value = text::trim_ui_space(raw);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
    if (auto quoted = quoted_env_value(value)) return std::move(*quoted);
  }
  const auto comment = value.find(" #");
  if (comment == std::string_view::npos) return base::SecretString(value);
  const std::string_view kept = value.substr(0, comment);
  // Only the end is trimmed; the start was trimmed above.
  const std::string_view trimmed = text::trim_ui_space(kept);
  return base::SecretString(kept.substr(0, trimmed.data() - kept.data() + trimmed.size()));
}

bool guess_env_secret(std::string_view name, std::string_view value) {
  return secret_hint_regex().search(name) || url_with_credential_regex().search(value);
}

std::optional<SmartPasteProjectPrefill> parse_dot_env(std::string_view text) {
  SmartPasteProjectPrefill prefill;
  std::set<std::string, std::less<>> seen;
  for (const auto raw_line : env_lines(text)) {
    const auto line = text::trim_ui_space(raw_line);
    if (line.empty() || line.front() == '#') continue;
    auto match = env_line_regex().first_match(line);
    if (!match) return std::nullopt;
    const WipedGroups groups{std::move(*match)};
    const std::string& name = groups.groups.at(1);
    if (!env_key_regex().search(name)) return std::nullopt;
    auto value = unquote_env_value(groups.groups.at(2));
    if (!seen.insert(name).second) continue;
    const bool secret = guess_env_secret(name, value.view());
    prefill.variables.push_back({name, std::move(value), secret});
  }
  if (prefill.variables.size() < 2) return std::nullopt;
  return prefill;
}

}  // namespace app_core::services
