// The tool catalogue as `orbalen mcp` lists it: every description still
// names the literals, status words and emphasised passages the assistant is
// steered by, in both languages.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/tests/temp_dir.hpp"
#include "cli/tests/program_run.hpp"

namespace mcp_catalogue_test {

using nlohmann::json;

struct ToolTexts {
  std::string_view name;
  std::vector<std::string_view> shared;   // in both languages
  std::vector<std::string_view> english;  // only in the English description
  std::vector<std::string_view> chinese;  // only in the Chinese one
};

const std::vector<ToolTexts>& tool_texts() {
  static const std::vector<ToolTexts> table = {
      {"vault_status", {"current_project"}, {"Orbalen vault entry point", "error"}, {"Orbalen(奥柏伦)", "报错"}},
      {"vault_list",
       {"project_list", "vault_request_access"},
       {"not open to you", "Don't create a new item."},
       {"没开放给你", "不要直接新建。"}},
      {"vault_search",
       {"vault_request_access"},
       {"**variable names in projects**", "Don't create a new item."},
       {"**项目里的变量名**", "不要直接新建。"}},
      {"vault_request_access",
       {"vault_search", "vault_list", "vault_get", "not_found", "name", "host", "username", "10.0.0.9", "granted",
        "waiting", "denied", "expired", "none_found", "access=this_unlock", "5"},
       {"**aren't open to you**", "**Don't create a new item.**", "10 minutes", "phone"},
       {"**没开放给你**", "**不要直接新建。**", "10 分钟", "手机"}},
      {"vault_get",
       {"ai_use_only=true", "`orbalen run`", "fill_login", "not_found", "vault_request_access"},
       {"\"Use, hidden\"", "paste"},
       {"「可用不可见」", "粘贴"}},
      {"fill_login",
       {"open=false", "60", "120", "url", "Claude in Chrome"},
       {"**The password never passes through you.**", "Mac, Windows and Linux"},
       {"**密码始终不经过你。**", "Mac、Windows、Linux"}},
      {"fill_app",
       {"platform=android", "platform=mac", "platform=ios", "emulator-5554", "adb", "Face ID", "filled=false",
        "WebDriverAgent", "username", "password", "totp"},
       {"**The value never passes through you.**", "**an Android emulator or an Android phone connected by cable**",
        "**on a Mac**", "**an iPhone or iOS simulator**", "SMS"},
       {"**值始终不经过你。**", "**安卓模拟器或用数据线连着的安卓手机**", "**Mac 上**", "**iPhone 或 iOS 模拟器**",
        "短信"}},
      {"vault_read_ref", {"op://", "project://", "use_only", "`orbalen run`", "totp"}, {"\"Use, hidden\""}, {}},
      {"password_generate",
       {},
       {"Generate a new strong random password (not saved to the vault)."},
       {"生成一个新的强随机密码(不写入密码库)。"}},
      {"vault_create",
       {"action=linked_existing", "username@host", "key_id", "warning", "action=needs_decision", "retry_after_seconds",
        "linked_existing", "created", "cancelled", "pending_decision", "project_list", "project_set_variable", "(* = "},
       {"\"Use & view\"", "same title"},
       {"「可用可见」", "标题相同"}},
      {"vault_edit", {"①", "②", "field=title", "vault_create", "not_found", "type", "body"}, {}, {}},
      {"vault_delete", {"not_found", "access=this_unlock", "this_unlock", "access=via_project", "via_project"}, {}, {}},
      {"project_list", {".env.example", ".orbalen", "project"}, {}, {}},
      {"project_get",
       {"with_values=false", "with_values=true", "--only KEY1,KEY2", "DATABASE_URL", "error=unset", "also_set_in",
        "links", "item_id", "vault_get"},
       {"`<cli> run --project <name> --stage <environment> -- <command>`", "**another project**",
        "\"X's value is in <environment>; copy it to <this environment>?\""},
       {"`<cli> run --project <名> --stage <环境> -- <命令>`", "**别的项目**",
        "「X 的值在 <环境>,要复制到 <本环境> 吗?」"}},
      {"project_set_variable",
       {"stage", "address", "literal", "ref_item + ref_field", "ai_use_only=true", "use_only",
        "project_set_environment", "project_capture", "as_variable", "ADMIN_PASSWORD", "DATABASE_URL"},
       {"`orbalen run <item> --env-var`", "**copy**", "**After writing, report where it went"},
       {"`orbalen run <条目> --env-var`", "**抄**", "**写完按返回的 address"}},
      {"project_set_environment",
       {"project_set_variable", "staging"},
       {"\"add an xx environment\""},
       {"「加一个 xx 环境」"}},
      {"project_capture",
       {"project:", "env:", "project_set_variable", "project_link_item", "vault_search", "action=linked_existing",
        "username@host", "warning", "key_id", "action=needs_decision", "retry_after_seconds", "pending_decision"},
       {"**The default way to save development credentials.**", "**credentials with an identity**",
        "\"Service (environment)\"", "same title"},
       {"**保存开发凭据的默认方式。**", "**有身份的凭据**", "「服务 (环境)」", "标题相同"}},
      {"project_link_item",
       {"project_capture", "this_unlock", "via_project", "use_only"},
       {"**already in the vault**", "**opened to you directly**", "\"Use, hidden\"", "\"Use & view\""},
       {"**库里已有的**", "**直接开放给你的**", "「可用不可见」", "「可用可见」"}},
      {"project_unlink_item",
       {},
       {"Remove an item from a project environment's links. **The item itself isn't deleted.**"},
       {"把条目从项目某环境的关联里移除。**条目本身不删**。"}},
      {"project_remove_variable",
       {},
       {"Delete a project variable: with stage, delete only that environment's value (if no values are left, the "
        "whole variable is removed); without stage, delete the whole variable."},
       {"删项目变量:传 stage 只删该环境的值(删完没值就整个去掉),不传删整个变量。"}},
  };
  return table;
}

class McpCatalogue : public ::testing::Test {
 protected:
  json tools_in(const char* lang) {
    auto env = cli::testing::clean_environment((dir_.path() / "config").string());
    env["XDG_RUNTIME_DIR"] = dir_.path().string();
    env["ORBALEN_LANG"] = lang;
    const auto run = cli::testing::run_program(ORBALEN_BINARY_PATH, {"mcp"}, env,
                                               "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/list\"}\n");
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out)["result"]["tools"];
  }

  static std::map<std::string, json> by_name(const json& tools) {
    std::map<std::string, json> named;
    for (const json& tool : tools) named[tool["name"].get<std::string>()] = tool;
    return named;
  }

  static std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
      ++count;
    return count;
  }

  base::testing::TempDir dir_{"orbalen-mcp-catalogue"};
};

TEST_F(McpCatalogue, EveryDescriptionNamesWhatItsToolSteersBy) {
  for (const auto& [lang, is_english] : {std::pair{"en", true}, std::pair{"zh", false}}) {
    auto tools = by_name(tools_in(lang));
    ASSERT_EQ(tools.size(), tool_texts().size()) << lang;
    for (const ToolTexts& entry : tool_texts()) {
      const std::string description = tools[std::string(entry.name)]["description"].get<std::string>();
      const auto& own = is_english ? entry.english : entry.chinese;
      for (const auto* list : {&entry.shared, &own})
        for (std::string_view literal : *list)
          EXPECT_NE(description.find(literal), std::string::npos) << lang << " " << entry.name << ": " << literal;
      EXPECT_EQ(count_of(description, "**") % 2, 0u) << lang << " " << entry.name << ": unbalanced emphasis";
    }
  }
}

TEST_F(McpCatalogue, CreateListsTheBodyFieldsOfEveryOfferedKindOneLineEach) {
  for (const char* lang : {"en", "zh"}) {
    auto tools = by_name(tools_in(lang));
    const std::string description = tools["vault_create"]["description"].get<std::string>();
    for (const json& kind : tools["vault_create"]["inputSchema"]["properties"]["type"]["enum"]) {
      const std::string line_start = "\n" + kind.get<std::string>() + ": ";
      EXPECT_EQ(count_of(description, line_start), 1u) << lang << " " << line_start;
    }
    for (std::string_view field : {"number*", "ssid*", "token*", "host*", "product*", "license_key*", "content*",
                                   "private_key", "environments [{stage*, base_url}]"})
      EXPECT_NE(description.find(field), std::string::npos) << lang << " " << field;
  }
}

TEST_F(McpCatalogue, SharedSchemaPiecesKeepTheirSteeringWords) {
  struct PieceCase {
    const char* tool;
    const char* pointer;
    std::vector<std::string_view> words;
  };
  const std::vector<PieceCase> cases = {
      {"vault_create",
       "/outputSchema/properties/action/description",
       {"needs_decision", "retry_after_seconds", "pending_decision", "cancelled"}},
      {"project_link_item", "/outputSchema/properties/address/description", {"**", "`*`"}},
      {"vault_list",
       "/outputSchema/properties/items/items/properties/access/description",
       {"this_unlock", "via_project"}},
      {"vault_list", "/outputSchema/properties/hint/description", {"vault_request_access"}},
      {"vault_get", "/inputSchema/properties/item/description", {"vault_search", "vault_list", "project_get"}},
      {"project_get", "/inputSchema/properties/stage/description", {"→ production", "**"}},
      {"project_get", "/inputSchema/properties/with_values/description", {"use_only", "orbalen run"}},
      {"vault_request_access", "/inputSchema/properties/needs/description", {"name / host / username"}},
  };
  for (const char* lang : {"en", "zh"}) {
    auto tools = by_name(tools_in(lang));
    for (const PieceCase& c : cases) {
      const json& found = tools[c.tool].at(json::json_pointer(c.pointer));
      for (std::string_view word : c.words)
        EXPECT_NE(found.get<std::string>().find(word), std::string::npos) << lang << " " << c.tool << c.pointer;
    }
  }
}

// The instructions tie the tools together; what one tool's description
// explains is not told again there. No stretch of 80 bytes is in both.
TEST_F(McpCatalogue, InstructionsRepeatNoStretchOfAToolDescription) {
  for (const char* lang : {"en", "zh"}) {
    auto env = cli::testing::clean_environment((dir_.path() / "config").string());
    env["XDG_RUNTIME_DIR"] = dir_.path().string();
    env["ORBALEN_LANG"] = lang;
    const auto run = cli::testing::run_program(ORBALEN_BINARY_PATH, {"mcp"}, env,
                                               "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\"}\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string instructions = json::parse(run.out)["result"]["instructions"].get<std::string>();
    constexpr std::size_t stretch = 80;
    for (const auto& [name, tool] : by_name(tools_in(lang))) {
      const std::string description = tool["description"].get<std::string>();
      for (std::size_t at = 0; at + stretch <= instructions.size(); ++at) {
        ASSERT_EQ(description.find(std::string_view(instructions).substr(at, stretch)), std::string::npos)
            << lang << " " << name << ": " << instructions.substr(at, stretch);
      }
    }
  }
}

}  // namespace mcp_catalogue_test
