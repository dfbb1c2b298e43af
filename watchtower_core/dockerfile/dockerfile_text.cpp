// The Dockerfile text rules: logical instructions, the final stage, the
// ENV/ARG tokens and which variables count.
#include <algorithm>
#include <array>

#include "watchtower_core/dockerfile/dockerfile.hpp"

namespace watchtower_core::dockerfile {

namespace {

// One of these as a whole word clears the name whatever else it contains: TOKEN_TTL and
// SECRET_NAME are not reported.
constexpr std::array<std::string_view, 38> harmless_words = {
    "PATH",      "FILE",     "DIR",      "URL",    "URI",     "HOST",   "PORT",     "ENDPOINT", "LOCATION", "NAME",
    "USER",      "USERNAME", "ID",       "LENGTH", "LEN",     "MIN",    "MAX",      "TTL",      "EXPIRY",   "EXPIRES",
    "TIMEOUT",   "ENABLED",  "DISABLED", "ENABLE", "DISABLE", "HEADER", "PUBLIC",   "PREFIX",   "SUFFIX",   "POLICY",
    "ALGORITHM", "ALG",      "VERSION",  "TYPE",   "MODE",    "FORMAT", "REQUIRED", "COUNT"};
// These must equal a whole word of the name, so PASS matches in DB_PASS but not in COMPASS.
constexpr std::array<std::string_view, 6> secret_words = {"PWD",        "PASS",        "APIKEY",
                                                          "CREDENTIAL", "CREDENTIALS", "PRIVATEKEY"};
// These match at the end of a word, so run-together names count too: ACCESSTOKEN ends with TOKEN.
constexpr std::array<std::string_view, 4> secret_endings = {"TOKEN", "SECRET", "PASSWORD", "PASSWD"};
// A final KEY counts as secret unless one of these stands directly before it: API_KEY counts,
// SORT_KEY does not.
constexpr std::array<std::string_view, 7> harmless_before_key = {"HOT",     "SORT",     "CACHE",    "PRIMARY",
                                                                 "FOREIGN", "SHORTCUT", "PARTITION"};
constexpr std::array<std::string_view, 14> placeholders = {
    "nil",   "tbd",   "test",    "none",     "null",      "true",      "todo",
    "dummy", "false", "example", "changeme", "change_me", "change-me", "placeholder"};

bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) noexcept {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Changes ASCII letters only and ignores the locale, so the bytes of multi-byte characters pass
// through untouched.
std::string ascii_case(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word) noexcept {
  return std::ranges::find(list, word) != list.end();
}

bool marks_secret(std::string_view word) noexcept {
  return listed(secret_words, word) ||
         std::ranges::any_of(secret_endings, [&](std::string_view end) { return word.ends_with(end); });
}

// Splits at '_' and '-' and drops empty pieces: "_DB__PASS" gives DB and PASS. The views point
// into the argument, which must outlive them.
std::vector<std::string_view> name_words(std::string_view upper) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  // Runs one step past the end so that the last word is pushed without a separator after it.
  for (std::size_t i = 0; i <= upper.size(); ++i) {
    if (i < upper.size() && upper[i] != '_' && upper[i] != '-') continue;
    if (i > start) words.push_back(upper.substr(start, i - start));
    start = i + 1;
  }
  return words;
}

// The prefixes catch fillers such as "YOUR_TOKEN_HERE" or "<token>"; the listed words must be the
// entire value, so "test" is a placeholder and "test123" is not.
bool is_placeholder(std::string_view value) {
  const std::string lower = ascii_case(value, false);
  return lower.starts_with("your") || lower.starts_with("<") || lower.starts_with("xxx") || listed(placeholders, lower);
}

struct Instruction {
  std::string text;
  std::uint32_t line = 0;
};

std::vector<Instruction> instructions_of(std::string_view text) {
  std::vector<Instruction> out;
  std::optional<Instruction> open;
  std::uint32_t number = 0;
  std::size_t position = 0;
  // The comparison includes the end, so text after the last newline is still a line; setting the
  // position to size + 1 stops the loop.
  while (position <= text.size()) {
    ++number;
    const std::size_t end = text.find('\n', position);
    std::string_view line =
        text.substr(position, end == std::string_view::npos ? text.size() - position : end - position);
    position = end == std::string_view::npos ? text.size() + 1 : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trimmed(line);
    // Skipped before the continuation test, so a blank or comment line inside a continued
    // instruction does not end it.
    if (line.empty() || line.front() == '#') continue;
    const bool continues = line.ends_with('\\');
    if (continues) line = trimmed(line.substr(0, line.size() - 1));
    if (!open) open = Instruction{"", number};
    if (!open->text.empty()) open->text += ' ';
    open->text += line;
    if (!continues) {
      out.push_back(std::move(*open));
      open.reset();
    }
  }
  // Keeps an instruction whose last line ends in a backslash with nothing after it.
  if (open) out.push_back(std::move(*open));
  return out;
}

// Splits in the manner of a shell, removing quotes and escapes: A="x y" B='c\d' gives the tokens
// A=x y and B=c\d. An unclosed quote runs to the end of the text.
std::vector<std::string> tokens_of(std::string_view text) {
  std::vector<std::string> out;
  std::string token;
  // Tracks a started token apart from its text, so that "" still yields an empty token.
  bool in_token = false;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Tested before the backslash, which is an ordinary character inside single quotes but escapes
    // the next one inside double quotes and outside quotes.
    if (quote == '\'') {
      if (c == '\'')
        quote = 0;
      else
        token += c;
    } else if (c == '\\') {
      in_token = true;
      if (i + 1 < text.size()) token += text[++i];
    } else if (quote == '"') {
      if (c == '"')
        quote = 0;
      else
        token += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      in_token = true;
    } else if (is_space(c)) {
      if (in_token) out.push_back(std::move(token));
      // A moved-from string has unspecified contents, so it is cleared before the next token.
      token.clear();
      in_token = false;
    } else {
      token += c;
      in_token = true;
    }
  }
  if (in_token) out.push_back(std::move(token));
  return out;
}

void scan_arguments(const Instruction& instruction, bool is_arg, bool final_stage, std::vector<TextHit>& out) {
  // Drops the keyword: the caller passes only ARG and ENV instructions, both three letters long.
  const std::vector<std::string> tokens = tokens_of(trimmed(std::string_view(instruction.text).substr(3)));
  if (tokens.empty()) return;
  auto decide = [&](std::string_view name, std::optional<std::string_view> value, bool arg) {
    if (auto kind = classify_variable(name, value, arg, final_stage))
      out.push_back(TextHit{std::string(name), instruction.line, *kind});
  };
  // The form "ENV NAME some value" sets a single variable: everything after the name is its value,
  // rejoined with single spaces.
  if (!is_arg && tokens[0].find('=') == std::string::npos) {
    std::string value;
    for (std::size_t i = 1; i < tokens.size(); ++i) value += (i > 1 ? " " : "") + tokens[i];
    decide(tokens[0], value, false);
    return;
  }
  for (const std::string& token : tokens) {
    // Splits at the first '=' only, so a value may contain more: DB_PASS=a=b has the value "a=b".
    // Without '=' there is no value at all, as in "ARG NPM_TOKEN".
    const std::size_t equals = token.find('=');
    if (equals == std::string::npos)
      decide(token, std::nullopt, is_arg);
    else
      decide(std::string_view(token).substr(0, equals), std::string_view(token).substr(equals + 1), is_arg);
  }
}

}  // namespace

std::string_view hit_kind_label(DockerfileHitKind kind) noexcept {
  switch (kind) {
    case DockerfileHitKind::Hardcoded: return "hardcoded";
    case DockerfileHitKind::BuildArg: return "build_arg";
    case DockerfileHitKind::EnvFromArg: return "env_from_arg";
  }
  return "hardcoded";
}

std::string instruction_keyword(std::string_view text) {
  const auto end = std::ranges::find_if(text, is_space);
  return ascii_case(text.substr(0, static_cast<std::size_t>(end - text.begin())), true);
}

// Judges the name first, then the value. In the final stage "ARG NPM_TOKEN" is BuildArg and "ENV
// NPM_TOKEN=$NPM_TOKEN" is EnvFromArg; in an earlier stage neither is reported, while a literal
// value is Hardcoded in any stage.
std::optional<DockerfileHitKind> classify_variable(std::string_view name, std::optional<std::string_view> value,
                                                   bool is_arg, bool final_stage) {
  const std::string upper = ascii_case(name, true);
  // As whole names these two are the shell's working directories; DB_PWD still counts through the
  // word PWD.
  if (upper.empty() || upper == "PWD" || upper == "OLDPWD") return std::nullopt;
  const auto words = name_words(upper);
  if (std::ranges::any_of(words, [](std::string_view w) { return listed(harmless_words, w); })) return std::nullopt;
  const bool key_last = !words.empty() && words.back() == "KEY" &&
                        (words.size() == 1 || !listed(harmless_before_key, words[words.size() - 2]));
  if (!std::ranges::any_of(words, marks_secret) && !key_last) return std::nullopt;
  const std::string_view v = value ? trimmed(*value) : std::string_view();
  // An empty or absent value matters only for a final-stage ARG, whose value can be supplied at
  // build time; an empty ENV holds nothing.
  if (v.empty()) return is_arg && final_stage ? std::optional(DockerfileHitKind::BuildArg) : std::nullopt;
  if (v.front() == '$') {
    if (!final_stage) return std::nullopt;
    return is_arg ? DockerfileHitKind::BuildArg : DockerfileHitKind::EnvFromArg;
  }
  if (is_placeholder(v)) return std::nullopt;
  return DockerfileHitKind::Hardcoded;
}

std::vector<TextHit> scan_dockerfile_text(std::string_view text) {
  const std::vector<Instruction> instructions = instructions_of(text);
  // One past the last FROM. Instructions before it, including an ARG ahead of the first FROM,
  // belong to no final stage; with no FROM it stays 0 and the whole text counts as final.
  std::size_t final_start = 0;
  for (std::size_t i = 0; i < instructions.size(); ++i)
    if (instruction_keyword(instructions[i].text) == "FROM") final_start = i + 1;
  std::vector<TextHit> out;
  for (std::size_t i = 0; i < instructions.size(); ++i) {
    const std::string keyword = instruction_keyword(instructions[i].text);
    if (keyword != "ARG" && keyword != "ENV") continue;
    scan_arguments(instructions[i], keyword == "ARG", i >= final_start, out);
  }
  return out;
}

}  // namespace watchtower_core::dockerfile
