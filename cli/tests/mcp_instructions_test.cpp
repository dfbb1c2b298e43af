// The server instructions: fourteen paragraphs in each language, the
// literals the assistant relies on, and nothing filled in at run time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "cli/mcp/instructions.hpp"

namespace mcp_instructions_test {

namespace mcp = cli::mcp;
using cli::ipc::Lang;

std::vector<std::string_view> paragraphs(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const std::size_t feed = text.find('\n', start);
    out.push_back(text.substr(start, feed - start));
    if (feed == std::string_view::npos) return out;
    start = feed + 1;
  }
}

std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Names and status words both versions use as they are.
const std::vector<std::string_view> shared_literals = {
    "<cli> run <item> --env-var <VAR> -- <command>",
    "<cli> run --project <name> --stage <environment> -- <command>",
    "<cli> init",
    "<cli> inject -o",
    ".orbalen",
    "vault_status",
    "project_get",
    "vault_search",
    "vault_get",
    "vault_request_access",
    "vault_create",
    "vault_edit",
    "fill_login",
    "fill_app",
    "open=false",
    "platform=ios",
    "project_capture",
    "project_set_variable",
    "project_link_item",
    "ai_use_only=true",
    "unlocked=false",
    "running=false",
    "remote_waiting",
    "action=queued",
    "none_found",
    "waiting",
    "denied",
    "current_project",
    "type=project",
    "project:<project>",
    "as_variable",
    "secret=true",
    "action=linked_existing",
    "key_id",
    "action=needs_decision",
    "retry_after_seconds",
    "pending_decision",
    "cancelled",
    "action=created",
    "updated",
    "PGPASSWORD",
    "REDISCLI_AUTH",
    "--env-var",
    "--defaults-extra-file",
    "MYSQL_PWD",
    "MySQL 8.4",
};

struct LanguageCase {
  Lang lang;
  std::vector<std::string_view> own_literals;
};

TEST(McpInstructions, BothVersionsMakeTheFourteenPointsWithTheirLiterals) {
  const std::vector<LanguageCase> cases = {
      {Lang::en,
       {"Orbalen local vault gateway", "\"Use & view\"", "\"Use, hidden\"", "\"Service (environment)\"",
        "\"Saved to X; tell me if that's wrong\"", "\"Save to development? Reply OK to go ahead.\"",
        "**call the tool you need anyway**", "**not open to you**", "**who actually uses it**"}},
      {Lang::zh,
       {"Orbalen(奥柏伦)", "\"可用可见\"", "\"可用不可见\"", "\"服务 (环境)\"", "\"存在 X,不对说一声\"",
        "\"存到 development?回「好」就按这个来\"", "\"好\""}},
  };
  for (const LanguageCase& c : cases) {
    const std::string_view text = mcp::server_instructions(c.lang);
    EXPECT_TRUE(base::is_valid_utf8(text));
    EXPECT_EQ(paragraphs(text).size(), 14u);
    EXPECT_FALSE(text.ends_with('\n'));
    EXPECT_EQ(count_of(text, "**"), 14u) << "seven emphasised phrases";
    for (const std::string_view literal : shared_literals) EXPECT_NE(text.find(literal), std::string::npos) << literal;
    for (const std::string_view literal : c.own_literals) EXPECT_NE(text.find(literal), std::string::npos) << literal;
  }
}

TEST(McpInstructions, NameNoOtherPlatformsWayOfUnlocking) {
  for (const Lang lang : {Lang::en, Lang::zh}) {
    const std::string_view text = mcp::server_instructions(lang);
    EXPECT_EQ(text.find("Touch ID"), std::string::npos);
    EXPECT_EQ(text.find("Mac"), std::string::npos);
    EXPECT_EQ(text.find("Windows Hello"), std::string::npos);
  }
}

}  // namespace mcp_instructions_test
