/*
 * Checks the rules text and the install prompt built around it, first as strings and then by
 * running the commands in the prompt through a real shell. The list of command openings drives
 * both halves: the string tests cut each command out of the prompt and compare it, and the shell
 * fixture creates a stub program for each tool named there. The stubs write down the arguments
 * they receive, which shows whether a path survives quoting unchanged. The shell tests need a
 * POSIX system with /bin/sh and a writable temporary folder.
 */
#include "vault_ui/settings/ai_rules.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/services/mcp_setup_service.hpp"

namespace vault_ui::settings {
namespace {

namespace fs = std::filesystem;

// Each entry is a command as the prompt must spell it, up to the program path. The first word
// doubles as the file name of the stub tool, so it must be a bare program name followed by a
// space.
constexpr std::array<std::string_view, 7> command_words{
    "claude mcp add orbalen --scope user --",   "codex mcp add orbalen --",
    "gemini mcp add -s user orbalen",           "qwen mcp add -s user orbalen",
    "qoder mcp add -s user orbalen --",         "grok mcp add orbalen --",
    "workbuddy mcp add --scope user orbalen --"};

// Splits at line feeds. A final line feed adds no empty last line: "a\nb\n" and "a\nb" both give
// two lines, and empty text gives none.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in{std::string(text)};
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The command that starts with `words`, up to its closing " mcp`".
std::string cut_command(const std::string& prompt, std::string_view words) {
  // The backtick ties the match to the start of a code span, and the space keeps `words` from
  // matching a longer word. For the words "a b" in "`a b "/x" mcp`", start is 0 and end is 9, so
  // 12 characters from position 1 are returned, without the backticks. A missing command gives an
  // empty string.
  const auto start = prompt.find("`" + std::string(words) + " ");
  if (start == std::string::npos) return {};
  const auto end = prompt.find(" mcp`", start);
  if (end == std::string::npos) return {};
  return prompt.substr(start + 1, end + 4 - start - 1);
}

TEST(AiRules, EachRulesTextIsOneMarkedBlockOfFifteenRules) {
  for (const bool zh : {false, true}) {
    const auto lines = lines_of(ai_rules_text(zh));
    // Start marker, heading, blank line, fifteen rules at indexes 3 to 17, end marker: 19 lines.
    // The assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(lines.size(), 19u) << zh;
    EXPECT_EQ(lines.front(), app_core::services::rules_start_marker);
    EXPECT_EQ(lines.back(), app_core::services::rules_end_marker);
    EXPECT_TRUE(lines[1].starts_with("## "));
    EXPECT_TRUE(lines[2].empty());
    for (std::size_t i = 3; i < 18; ++i) EXPECT_TRUE(lines[i].starts_with("- ")) << zh << " line " << i;
  }
  EXPECT_EQ(lines_of(ai_rules_text(false))[1], "## Orbalen: the single source for accounts, secrets and env vars");
  EXPECT_EQ(lines_of(ai_rules_text(true))[1], "## Orbalen（奥柏伦）：账号、密钥、环境变量的唯一来源");
}

TEST(AiRules, LockedVaultRuleUsesTheUnlockWindowWording) {
  EXPECT_NE(ai_rules_text(false).find("opens its unlock window and the user unlocks once"), std::string_view::npos);
  for (const bool zh : {false, true}) EXPECT_EQ(ai_rules_text(zh).find("Touch ID"), std::string_view::npos);
}

TEST(AiRules, TheServiceFindsItsOwnBlockCurrent) {
  for (const bool zh : {false, true}) {
    // Text before and after the block makes the service find it inside a larger file. The same
    // block is outdated when compared with the other language's text.
    const std::string file = "# mine\n\n" + std::string(ai_rules_text(zh)) + "\n";
    EXPECT_FALSE(app_core::services::McpSetupService::rules_block_outdated(file, ai_rules_text(zh)));
    EXPECT_TRUE(app_core::services::McpSetupService::rules_block_outdated(file, ai_rules_text(!zh)));
  }
}

TEST(AiRules, WithoutTheProgramEveryCommandNamesOrbalenInQuotes) {
  // With no path given, the bare program name takes the path's place, in the same double quotes.
  const std::string prompt = ai_install_text_for(false, std::nullopt);
  for (const auto words : command_words) {
    EXPECT_EQ(cut_command(prompt, words), std::string(words) + " \"orbalen\" mcp");
  }
  EXPECT_NE(prompt.find("with command orbalen and args mcp"), std::string::npos);
}

TEST(AiRules, APathWithSpacesStaysInOnePairOfDoubleQuotes) {
  const std::string path = "/opt/My Apps/orbalen";
  for (const bool zh : {false, true}) {
    const std::string prompt = ai_install_text_for(zh, fs::path(path));
    for (const auto words : command_words) {
      EXPECT_EQ(cut_command(prompt, words), std::string(words) + " \"" + path + "\" mcp") << zh;
    }
    // The sentence for setting up by hand carries the path bare, since no shell reads it there.
    EXPECT_NE(prompt.find(zh ? "command 填 " + path + ",args 填 mcp" : "with command " + path + " and args mcp"),
              std::string::npos);
  }
}

TEST(AiRules, PromptIsHeaderThenTheRulesOfTheSameLanguage) {
  const std::string en = ai_install_text_for(false, std::nullopt);
  const std::string zh = ai_install_text_for(true, std::nullopt);
  EXPECT_TRUE(en.starts_with("Please connect Orbalen to your global rules"));
  // The ending is compared to the last byte: the rules are followed by one line feed and nothing
  // else.
  EXPECT_TRUE(en.ends_with("Here are the rules:\n\n" + std::string(ai_rules_text(false)) + "\n"));
  EXPECT_TRUE(zh.starts_with("请把 Orbalen（奥柏伦）接进你的全局规则"));
  EXPECT_TRUE(zh.ends_with("以下是规则内容：\n\n" + std::string(ai_rules_text(true)) + "\n"));
  // No Chinese script in the English prompt (its arrows and dashes lead with 0xE2).
  for (const unsigned char c : en) EXPECT_FALSE(c >= 0xE3 && c <= 0xE9);
  EXPECT_EQ(zh.find("Please connect"), std::string::npos);
  EXPECT_EQ(zh.find("Here are the rules"), std::string::npos);
}

// A lone apostrophe stays in double quotes. A dollar sign or a line feed switches to single
// quotes, where the shell expands nothing. An apostrophe then has to close the quotes, stand
// escaped, and reopen them, so /it's $HOME becomes '/it'\''s $HOME'.
TEST(AiRules, ShellQuotingKeepsPlainPathsInDoubleQuotes) {
  struct Case {
    std::string_view path;
    std::string_view quoted;
  };
  for (const Case& c : std::array<Case, 5>{{{"/usr/bin/orbalen", "\"/usr/bin/orbalen\""},
                                            {"/home/o'neil/orbalen", "\"/home/o'neil/orbalen\""},
                                            {"/a$b", "'/a$b'"},
                                            {"/it's $HOME", "'/it'\\''s $HOME'"},
                                            {"/a\nb", "'/a\nb'"}}}) {
    EXPECT_EQ(shell_quoted_path(c.path), c.quoted);
  }
}

// Gives each test a fresh temporary folder whose bin holds one stub per tool, and removes it
// afterwards.
class AiRulesShell : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ai-rules-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so root_ may only be taken from `pattern`
    // after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "bin");
    for (const auto words : command_words) {
      const auto tool = root_ / "bin" / std::string(words.substr(0, words.find(' ')));
      // A zero byte ends each argument, as it is the one byte an argument cannot contain; spaces
      // and line feeds inside a path stay intact. The unnamed stream closes at the end of the
      // statement, before the file is made executable.
      std::ofstream(tool) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ARGS_OUT\"\n";
      fs::permissions(tool, fs::perms::owner_all);
    }
  }
  void TearDown() override { fs::remove_all(root_); }

  // The arguments the stub tool received when `sh` ran the command.
  std::vector<std::string> run(const std::string& command) {
    const auto script = root_ / "command.sh";
    const auto out = root_ / "args";
    // Without this, a stub that did not run would leave the previous command's arguments to be
    // read as its own.
    fs::remove(out);
    // The command goes through a file, so the quoting of the outer shell line cannot alter it.
    std::ofstream(script) << command << "\n";
    // The stub folder comes first in PATH, so an installed tool of the same name is not started.
    // The cd makes relative files created by a command land in root_.
    const std::string line = "cd '" + root_.string() + "' && ARGS_OUT='" + out.string() + "' PATH='" +
                             (root_ / "bin").string() + ":/usr/bin:/bin' /bin/sh '" + script.string() + "'";
    EXPECT_EQ(std::system(line.c_str()), 0) << command;
    std::ifstream in(out, std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::string> args;
    std::size_t from = 0;
    // Bytes "a\0mcp\0" give "a" from 0 to 1 and "mcp" from 2 to 5. If the stub wrote nothing, the
    // list is empty.
    for (auto nul = all.find('\0'); nul != std::string::npos; nul = all.find('\0', from)) {
      args.push_back(all.substr(from, nul - from));
      from = nul + 1;
    }
    return args;
  }

  fs::path root_;
};

// Each path holds characters that a shell treats specially, in quotes or outside them.
TEST_F(AiRulesShell, EveryCommandHandsOverThePathByteExact) {
  for (const std::string path : {"/opt/a \"b\"/orbalen", "/opt/$HOME/orbalen", "/opt/`touch x`/orbalen",
                                 "/opt/it's here/orbalen", "/opt/a\\b!c/orbalen"}) {
    for (const bool zh : {false, true}) {
      const std::string prompt = ai_install_text_for(zh, fs::path(path));
      for (const auto words : command_words) {
        const std::string command = cut_command(prompt, words);
        ASSERT_FALSE(command.empty()) << words;
        const auto args = run(command);
        ASSERT_GE(args.size(), 2u) << command;
        // Counted from the end, because the number of words before the path differs from tool to
        // tool.
        EXPECT_EQ(args[args.size() - 2], path) << command;
        EXPECT_EQ(args.back(), "mcp");
      }
    }
  }
  // Had a shell run the backticks in the third path, touch would have left a file x in the working
  // folder, which is root_.
  EXPECT_FALSE(fs::exists(root_ / "x"));
}

}  // namespace
}  // namespace vault_ui::settings
