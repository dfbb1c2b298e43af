#include "safecore/cli_confirm/summary.hpp"

#include <array>

#include "safecore/session/state.hpp"

namespace safecore::cli_confirm {

namespace {

void append_flattened(std::string& out, std::string_view text) {
  for (char c : text) out.push_back(c == '\t' || c == '\n' ? ' ' : c);
}

struct FieldLabel {
  std::string_view field;
  std::string_view english;
  std::string_view chinese;
};

constexpr std::array<FieldLabel, 6> field_labels{{
    {"title", "title", "标题"},
    {"username", "username", "用户名"},
    {"password", "password", "密码"},
    {"url", "website", "网址"},
    {"notes", "notes", "备注"},
    {"totp", "verification code", "验证码"},
}};

}  // namespace

std::string format_summary(std::string_view headline, std::span<const SummaryLine> lines) {
  std::string out;
  append_flattened(out, headline);
  for (const SummaryLine& line : lines) {
    if (line.value.empty()) continue;
    out.push_back('\n');
    out.append(line.label);
    out.push_back('\t');
    append_flattened(out, line.value);
  }
  return out;
}

std::string field_label(const ReplyLanguage& language, std::string_view field) {
  for (const FieldLabel& known : field_labels)
    if (known.field == field) return std::string(language.chinese() ? known.chinese : known.english);
  return std::string(field);
}

std::string field_label(std::string_view field) { return field_label(session::core_state().reply_language(), field); }

std::string pick_language(std::string chinese, std::string english) {
  return session::core_state().reply_language().chinese() ? std::move(chinese) : std::move(english);
}

}  // namespace safecore::cli_confirm
