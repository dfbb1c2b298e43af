// The rules block in each AI client's instruction file.
#include <cstdint>
#include <system_error>

#include "app_core/services/mcp_setup_service.hpp"
#include "app_core/services/other_program_files.hpp"
#include "base/utf8.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace app_core::services {

namespace fs = std::filesystem;

namespace rules_files {

// Offsets into the searched text, with both markers inside the range. A start marker at 10 and an
// end marker of 20 characters at 50 give {10, 70}, a block of 60 characters.
struct Block {
  std::size_t start;
  std::size_t end;  // of the end marker, exclusive
};

// The first start and end markers, when they form a block.
std::optional<Block> find_block(std::string_view text) {
  const std::size_t s = text.find(rules_start_marker);
  const std::size_t e = text.find(rules_end_marker);
  if (s == std::string_view::npos || e == std::string_view::npos || e <= s) return std::nullopt;
  return Block{s, e + rules_end_marker.size()};
}

std::string_view trim_both(std::string_view text) { return base::trim_white_space(text); }

McpError write_failed(const FileFailure& failure) { return McpError{false, failure.message}; }

// An unreadable file and an absent one both give none, which suits the yes-or-no queries below.
// Writing and removing call read_other_file themselves, because they must tell the two apart.
std::optional<std::string> read_quietly(const fs::path& path) {
  auto text = read_other_file(path);
  if (!text || !*text) return std::nullopt;
  return std::string((*text)->view());
}

}  // namespace rules_files

using rules_files::find_block;
using rules_files::read_quietly;

// There are three outcomes: a path, an empty optional for a client without a rules file, or an
// error when the client's folder cannot be determined. Callers therefore test both levels, !path
// and then !*path.
McpPath McpSetupService::rules_file_path(AiClient client) {
  const std::string h = home();
  switch (client) {
    case AiClient::ClaudeCode: return fs::path(h + "/.claude/CLAUDE.md");
    case AiClient::Codex: return fs::path(h + "/.codex/AGENTS.md");
    case AiClient::GrokBuild: return fs::path(h + "/.grok/AGENTS.md");
    case AiClient::GeminiCli: return fs::path(h + "/.gemini/GEMINI.md");
    case AiClient::KimiCode: return fs::path(kimi_home() + "/AGENTS.md");
    case AiClient::QwenCode: return fs::path(h + "/.qwen/QWEN.md");
    case AiClient::DeepCode: return fs::path(h + "/.deepcode/AGENTS.md");
    case AiClient::MinimaxCode: return fs::path(minimax_home() + "/AGENTS.md");
    case AiClient::Zcode: return fs::path(h + "/.zcode/AGENTS.md");
    case AiClient::Qoder: return fs::path(h + "/.qoder/AGENTS.md");
    case AiClient::WorkBuddy: {
      auto folder = work_buddy_home();
      if (!folder) return std::unexpected(folder.error());
      return fs::path(*folder + "/skills/orbalen/SKILL.md");
    }
    case AiClient::Cursor: return fs::path(h + "/.cursor/rules/orbalen.mdc");
    case AiClient::Vscode: return fs::path(h + "/.copilot/instructions/orbalen.instructions.md");
    case AiClient::ClaudeDesktop: return std::nullopt;
  }
  return std::nullopt;
}

McpPath McpSetupService::legacy_rules_file_path(AiClient client) {
  if (client != AiClient::WorkBuddy) return std::nullopt;
  auto folder = work_buddy_home();
  if (!folder) return std::unexpected(folder.error());
  return fs::path(*folder + "/CODEBUDDY.md");
}

// Only clients whose rules file opens with a front matter block get a header. Its text can differ
// with zh, so a file on disk may carry the wording of the other language; writing and removing
// accept that one as other_header.
std::optional<std::string> McpSetupService::rules_file_header(AiClient client, bool zh) {
  const auto& texts = l10n::AppLocalizations::of_chinese(zh);
  const std::string summary(texts.ai_rules_file_summary());
  switch (client) {
    case AiClient::Cursor: return "---\ndescription: " + summary + "\nalwaysApply: true\n---\n";
    case AiClient::Vscode: return "---\ndescription: " + summary + "\napplyTo: \"**\"\n---\n";
    case AiClient::WorkBuddy: {
      // The skill header holds a short description in each language,
      // whatever the UI's.
      return "---\nname: orbalen\ndescription: \"" + std::string(texts.ai_rules_file_description()) +
             "\"\ndescription_zh: \"" + std::string(l10n::AppLocalizations::zh().ai_rules_file_short_description()) +
             "\"\ndescription_en: \"" + std::string(l10n::AppLocalizations::en().ai_rules_file_short_description()) +
             "\"\n---\n";
    }
    default: return std::nullopt;
  }
}

// Puts the rules into the file without disturbing the text around them. The new content is built
// in memory and the file is replaced once at the end. The rules must bring their own markers,
// since none are added here and find_block needs them next time.
McpResult<> McpSetupService::write_rules_block(const fs::path& path, std::string_view rules,
                                               std::optional<std::string_view> header,
                                               std::optional<std::string_view> other_header) {
  auto read = read_other_file(path);
  // Stopping here keeps a file that exists but cannot be read from being replaced by one holding
  // just the rules. An absent file is no error and counts as empty.
  if (!read) return std::unexpected(rules_files::write_failed(read.error()));
  std::string text = *read ? std::string((*read)->view()) : std::string();
  // A blank file starts with the header; a file that already has text is not given one.
  if (header && rules_files::trim_both(text).empty()) text = std::string(*header);
  // Swaps only the leading header for the current one; everything after it stays.
  if (header && other_header && text.starts_with(*other_header))
    text = std::string(*header) + text.substr(other_header->size());
  std::string next;
  if (const auto block = find_block(text)) {
    next = text.substr(0, block->start) + std::string(rules_files::trim_both(rules)) + text.substr(block->end);
  } else {
    // Ends an unfinished last line, then leaves one blank line: "abc" becomes "abc\n\n", the rules
    // and a newline. An empty text gets the rules alone.
    if (!text.empty() && !text.ends_with('\n')) text.push_back('\n');
    if (!text.empty()) text.push_back('\n');
    next = text + std::string(rules_files::trim_both(rules)) + "\n";
  }
  if (auto written = replace_other_file(path, next); !written)
    return std::unexpected(rules_files::write_failed(written.error()));
  return {};
}

McpResult<> McpSetupService::remove_rules_block(const fs::path& path, std::optional<std::string_view> header,
                                                std::optional<std::string_view> other_header) {
  auto read = read_other_file(path);
  if (!read) return std::unexpected(rules_files::write_failed(read.error()));
  if (!*read) return {};
  const std::string text((*read)->view());
  const auto block = find_block(text);
  if (!block) return {};
  // The newlines around the block are dropped and the gap is set anew. "A\n\n", the block and
  // "\n\nB\n" leave "A\n\nB\n"; with nothing after the block, "A\n" remains.
  std::string before = text.substr(0, block->start);
  while (before.ends_with('\n')) before.pop_back();
  std::string after = text.substr(block->end);
  after.erase(0, after.find_first_not_of('\n') == std::string::npos ? after.size() : after.find_first_not_of('\n'));
  const std::string rest = before.empty() ? after : after.empty() ? before + "\n" : before + "\n\n" + after;
  // Passing a header permits deletion: the file goes when only blanks or one of the two headers
  // would be left. Without a header the file stays, even if it ends up empty.
  if (header) {
    const std::string_view kept = rules_files::trim_both(rest);
    if (kept.empty() || kept == rules_files::trim_both(*header) ||
        (other_header && kept == rules_files::trim_both(*other_header))) {
      if (auto removed = delete_other_file(path); !removed)
        return std::unexpected(rules_files::write_failed(removed.error()));
      return {};
    }
  }
  if (auto written = replace_other_file(path, rest); !written)
    return std::unexpected(rules_files::write_failed(written.error()));
  return {};
}

// The start marker alone counts as installed, while find_block wants both markers. A path that
// cannot be determined counts as not installed.
bool McpSetupService::rules_installed(AiClient client) {
  auto path = rules_file_path(client);
  if (!path || !*path) return false;
  const auto text = read_quietly(**path);
  return text && text->find(rules_start_marker) != std::string::npos;
}

bool McpSetupService::legacy_rules_installed(AiClient client) {
  auto path = legacy_rules_file_path(client);
  if (!path || !*path) return false;
  const auto text = read_quietly(**path);
  return text && text->find(rules_start_marker) != std::string::npos;
}

// Compares the block with its markers, so the rules passed in must contain them too. Blanks around
// the rules make no difference, and a text without a block is not outdated.
bool McpSetupService::rules_block_outdated(std::string_view text, std::string_view rules) {
  const auto block = find_block(text);
  if (!block) return false;
  return rules_files::trim_both(text.substr(block->start, block->end - block->start)) != rules_files::trim_both(rules);
}

bool McpSetupService::rules_outdated(AiClient client, std::string_view rules) {
  auto path = rules_file_path(client);
  if (!path || !*path) return false;
  const auto text = read_quietly(**path);
  // Rules found only at the legacy path count as outdated, so that client is listed for an update.
  // Clients without a legacy path get false here.
  if (!text || text->find(rules_start_marker) == std::string::npos) return legacy_rules_installed(client);
  return rules_block_outdated(*text, rules);
}

std::vector<AiClient> McpSetupService::outdated_rule_clients(std::string_view rules) {
  std::vector<AiClient> clients;
  for (AiClient client : all_ai_clients())
    if (rules_outdated(client, rules)) clients.push_back(client);
  return clients;
}

// A 64-bit FNV-1a hash of the trimmed rules, so blanks at either end do not change it. The
// multiplication wraps modulo 2^64, which is defined for unsigned types.
std::string McpSetupService::rules_fingerprint(std::string_view rules) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char byte : rules_files::trim_both(rules)) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  }
  static constexpr char digits[] = "0123456789abcdef";
  // The hash is printed as a signed number in hex without leading zeros, so the length varies:
  // 0xfffffffffffffff0 becomes "-10". Negating in unsigned arithmetic also covers 2^63, whose
  // magnitude has no signed form.
  const bool negative = hash >= (1ULL << 63);
  std::uint64_t magnitude = negative ? ~hash + 1 : hash;
  std::string out;
  // The body runs before the test, so a hash of zero still prints "0".
  do {
    out.insert(out.begin(), digits[magnitude & 15]);
    magnitude >>= 4;
  } while (magnitude != 0);
  return negative ? "-" + out : out;
}

}  // namespace app_core::services
