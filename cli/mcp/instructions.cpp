#include "cli/mcp/instructions.hpp"

#include <array>
#include <string>

#include "cli/l10n/texts.hpp"

namespace cli::mcp {

namespace {

// The paragraphs in order, a line break between each two.
std::string instructions_in(const l10n::CliLocalizations& t) {
  const std::array<std::string_view, 14> paragraphs{
      t.mcp_instructions_gateway(),           t.mcp_instructions_visibility(),
      t.mcp_instructions_signing_in(),        t.mcp_instructions_locked(),
      t.mcp_instructions_nothing_found(),     t.mcp_instructions_working(),
      t.mcp_instructions_where_to_file(),     t.mcp_instructions_check_before_saving(),
      t.mcp_instructions_choosing_the_tool(), t.mcp_instructions_environments(),
      t.mcp_instructions_accounts(),          t.mcp_instructions_duplicates(),
      t.mcp_instructions_after_writing(),     t.mcp_instructions_running(),
  };
  std::string text;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text.append(paragraphs[i]);
  }
  return text;
}

}  // namespace

std::string_view server_instructions(ipc::Lang lang) {
  static const std::string english = instructions_in(l10n::texts(ipc::Lang::en));
  static const std::string chinese = instructions_in(l10n::texts(ipc::Lang::zh));
  return lang == ipc::Lang::zh ? chinese : english;
}

}  // namespace cli::mcp
