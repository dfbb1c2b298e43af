/*
 * Builds the setup prompt an AI assistant is asked to follow: a header listing the rules files and
 * registration commands per tool, then the rules block. The path of the program is quoted once for
 * the shell and placed into the commands, and install_text joins the parts. Tool names and
 * commands are fixed tables here, while the explanations come from the message table.
 */
#include "vault_ui/settings/ai_rules.hpp"

#include <array>
#include <string>
#include <string_view>

#include "app_core/services/mcp_setup_service.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::settings {
namespace {

// Characters a shell still expands inside double quotes, and the line break
// that would end the command.
bool safe_in_double_quotes(std::string_view path) {
  // One hit on a character of this set sends the path to the single-quote form in
  // shell_quoted_path.
  return path.find_first_of("\"$`\\!\n\r") == std::string_view::npos;
}

using Text = std::string_view (app_core::l10n::AppLocalizations::*)() const noexcept;

// A client's global rules file: a path, or a text row when the place needs explaining.
struct RulesFile {
  std::string_view tool;
  std::string_view path;
  // When set, this message wins over path, which then stays empty; when null, path is used as it
  // is.
  Text described = nullptr;
};

// The order here is the order in the prompt, and the array size must follow the number of rows.
constexpr std::array<RulesFile, 11> rules_files{{
    {"Claude Code", "~/.claude/CLAUDE.md"},
    {"Codex", "~/.codex/AGENTS.md"},
    {"Gemini CLI", "~/.gemini/GEMINI.md"},
    {"Qwen Code", "~/.qwen/QWEN.md"},
    {"Kimi Code", {}, &app_core::l10n::AppLocalizations::ai_rules_kimi_code_file},
    {"Qoder", "~/.qoder/AGENTS.md"},
    {"Deep Code", "~/.deepcode/AGENTS.md"},
    {"ZCode", "~/.zcode/AGENTS.md"},
    {"MiniMax Code", "~/.minimax/AGENTS.md"},
    {"Grok Build", "~/.grok/AGENTS.md"},
    {"WorkBuddy", {}, &app_core::l10n::AppLocalizations::ai_rules_work_buddy_file},
}};

struct AddCommand {
  std::string_view tool;
  std::string_view words;
};

// The words stop just before the program path, which command() adds. Whether a row ends in a
// double dash depends on the client's own syntax, so keep it row by row.
constexpr std::array<AddCommand, 6> add_commands{{
    {"Claude Code", "claude mcp add orbalen --scope user --"},
    {"Codex", "codex mcp add orbalen --"},
    {"Gemini CLI", "gemini mcp add -s user orbalen"},
    {"Qwen Code", "qwen mcp add -s user orbalen"},
    {"Qoder", "qoder mcp add -s user orbalen --"},
    {"Grok Build", "grok mcp add orbalen --"},
}};
// Kept out of the table because its command goes inside a localized sentence rather than straight
// after a tool name.
constexpr std::string_view work_buddy_words = "workbuddy mcp add --scope user orbalen --";

// Takes a path that is already quoted and wraps the whole command in backticks: the words "x add"
// and the path "/opt/a b" in double quotes become `x add "/opt/a b" mcp`.
std::string command(std::string_view words, std::string_view quoted_path) {
// GCC 12 false positive: it assumes an impossible string length when a literal is prepended.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  return "`" + std::string(words) + " " + std::string(quoted_path) + " mcp`";
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}

std::string files_list(const app_core::l10n::AppLocalizations& texts) {
  const std::string separator(texts.ai_rules_list_separator());
  std::string out;
  for (const auto& file : rules_files) {
    // The message is a pointer to a member function, so it has to be called on the texts passed
    // in.
    const std::string_view where = file.described ? (texts.*file.described)() : file.path;
    out += std::string(file.tool) + " → " + std::string(where) + separator;
  }
  // Each row above ends with the separator, so this closing entry is added without one.
  out += texts.ai_rules_other_tools_file();
  return out;
}

std::string register_list(const app_core::l10n::AppLocalizations& texts, std::string_view path) {
  const std::string quoted = shell_quoted_path(path);
  const std::string sep(texts.ai_rules_list_separator());
  std::string out;
  for (const auto& add : add_commands) out += std::string(add.tool) + " " + command(add.words, quoted) + sep;
  out += std::string(texts.ai_rules_register_deep_code()) + sep;
  out += std::string(texts.ai_rules_register_zcode()) + sep;
  out += std::string(texts.ai_rules_register_minimax_code()) + sep;
  out += texts.ai_rules_register_cursor("`cursor-agent mcp enable orbalen`") + sep;
  out += std::string(texts.ai_rules_register_kimi_code()) + sep;
  out += texts.ai_rules_register_work_buddy(command(work_buddy_words, quoted)) + sep;
  // This message gets the raw path rather than the shell word.
  out += texts.ai_rules_register_other_tools(path);
  return out;
}

std::string header(const app_core::l10n::AppLocalizations& texts, std::string_view path) {
  return texts.ai_rules_install_header(files_list(texts), app_core::services::rules_start_marker,
                                       app_core::services::rules_end_marker, register_list(texts, path));
}

std::string install_text(const app_core::l10n::AppLocalizations& texts,
                         const std::optional<std::filesystem::path>& cli) {
  // Without a located program the bare name is used, which leaves the lookup to the shell's search
  // path.
  const std::string path = cli ? cli->string() : std::string("orbalen");
  return header(texts, path) + "\n" + std::string(texts.ai_rules_block()) + "\n";
}

}  // namespace

std::string_view ai_rules_text(bool zh) noexcept {
  return ai_rules_text(app_core::l10n::AppLocalizations::of_chinese(zh));
}
std::string_view ai_rules_text(const app_core::l10n::AppLocalizations& texts) { return texts.ai_rules_block(); }

std::string shell_quoted_path(std::string_view path) {
// GCC 12 false positive: it assumes an impossible string length when a literal is prepended.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  // A space or a single quote needs nothing more than double quotes, so such paths end here.
  if (safe_in_double_quotes(path)) return "\"" + std::string(path) + "\"";
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  std::string out = "'";
  for (const char c : path) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one is
      // written, and a new quote opened: /a$'b becomes '/a$'\''b'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string ai_install_text_for(bool zh, const std::optional<std::filesystem::path>& cli) {
  return install_text(app_core::l10n::AppLocalizations::of_chinese(zh), cli);
}

std::string ai_install_text(const app_core::l10n::AppLocalizations& texts) {
  // The program is looked up on each call, so a prompt built later can name a different path.
  return install_text(texts, app_core::services::McpSetupService::locate_cli());
}

}  // namespace vault_ui::settings
