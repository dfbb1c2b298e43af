// The entry's own output: the error line of a failed command, the streams
// and statuses of a parse that ends early, and the padded column.
#include <gtest/gtest.h>

#include <string>

#include "base/tests/temp_dir.hpp"
#include "cli/entry_messages.hpp"
#include "cli/tests/program_run.hpp"
#include "cli/text/display_width.hpp"

namespace front_messages_test {

using cli::ipc::Lang;
using cli::testing::clean_environment;
using cli::testing::run_program;

// Every row is checked in both languages. Where the two expected texts are equal, the message's
// own words are passed through untranslated.
TEST(FrontErrorLine, Table) {
  struct Case {
    std::string_view message;
    std::string_view english;
    std::string_view chinese;
  };
  // A message is a code, optionally followed by a colon and a detail. For not_found the detail,
  // trimmed of surrounding white space, replaces the stock sentence; for vault_locked it is
  // dropped; for io_failed it is added to the sentence, and without one the bare code is shown.
  // Codes match by exact case, so Not_found passes through unchanged, as does an unknown code with
  // its colon. The prefix "internal error: " is removed, and "list_items: " after it too; the
  // detail queued has its own sentence.
  const Case cases[] = {
      {"not_found", "Item not found", "没找到这个条目"},
      {"not_found: no item called gh", "no item called gh", "no item called gh"},
      {"not_found:\t  spaced \xe3\x80\x80", "spaced", "spaced"},
      {"vault_locked: whatever the core said", "Orbalen is locked; unlock it and try again",
       "Orbalen 已锁定,解锁后再试"},
      {"internal error: queued", "Orbalen is locked; the request is queued until you unlock it",
       "Orbalen 锁着,已记下这次请求,解锁后自动处理"},
      {"internal error: two words", "two words", "two words"},
      {"Not_found", "Not_found", "Not_found"},
      {"denied:", "You declined it in Orbalen", "你在 Orbalen 里拒绝了"},
      {"unheard_of:", "unheard_of:", "unheard_of:"},
      {"internal error: ", "", ""},
      {"remote_pending:abc", "Sent to your phone for approval; rerun the command after you approve",
       "已发到手机等你确认,确认后重跑这条命令"},
      {"remote_waiting", "Sent to your phone for approval; rerun the command after you approve",
       "已发到手机等你确认,确认后重跑这条命令"},
      {"remote_denied: x", "Denied on your phone", "在手机上被拒绝了"},
      {"remote_expired", "The phone approval expired; rerun the command if you still need it",
       "手机上的确认已过期,需要时重跑这条命令"},
      {"remote_granted_retry", "Approved on your phone; rerun the command", "已在手机上放行,重跑这条命令即可"},
      {"password_empty", "The password is empty", "密码是空的"},
      {"caller_not_trusted: pid 4", "Orbalen only accepts this kind of request from its own signed programs",
       "这类请求 Orbalen 只接受它自己签名的程序发来的"},
      {"ambiguous", "Several items match; use the full title or the item ID", "有多个条目匹配,请用完整标题或条目 ID"},
      {"auth_required", "Orbalen didn't accept the request: make sure Orbalen is running and unlocked",
       "Orbalen 没接受这个请求:确认 Orbalen 在运行并已解锁"},
      {"Can't connect to Orbalen (x): refused", "Can't connect to Orbalen (x): refused",
       "Can't connect to Orbalen (x): refused"},
      {"read stdin: broken pipe", "read stdin: broken pipe", "read stdin: broken pipe"},
      {"internal error", "internal error", "internal error"},
      {"unset: API_KEY", "API_KEY has no value for this environment, nor one shared by all environments",
       "API_KEY 在这个环境没有值,也没有所有环境共用的值"},
      {"field_empty: DB_PASSWORD", "DB_PASSWORD refers to a field that is empty", "DB_PASSWORD 引用的字段是空的"},
      {"invalid_argument: the label is empty", "the label is empty", "the label is empty"},
      {"length_out_of_range: length must be between 1 and 256", "The length must be between 1 and 256",
       "长度要在 1 到 256 之间"},
      {"no_character_kind: at least one non-empty character category must be enabled",
       "Keep at least one kind of character", "至少要保留一类字符"},
      {"io_failed: disk full", "Couldn't read or write a file: disk full", "读写文件失败:disk full"},
      {"io_failed", "io_failed", "io_failed"},
      {"corrupted: item 7", "The vault is damaged: item 7", "密码库已损坏:item 7"},
      {"sync_conflict", "Sync conflict; try again", "同步冲突,请重试"},
      {"internal error: list_items: vault is locked", "vault is locked", "vault is locked"},
      // A debug form is no code: it is shown as it came, never read.
      {"NotUnlocked", "NotUnlocked", "NotUnlocked"},
      {"Io(\"disk full\")", "Io(\"disk full\")", "Io(\"disk full\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.message));
    // Both languages share the prefix, with a blank after the colon, and end in a single line
    // break. An empty text still gives the line: "internal error: " becomes just the prefix.
    EXPECT_EQ(cli::error_line(c.message, Lang::en), "orbalen: " + std::string(c.english) + "\n");
    EXPECT_EQ(cli::error_line(c.message, Lang::zh), "orbalen: " + std::string(c.chinese) + "\n");
  }
}

TEST(FrontWritePadded, CountsWideCharactersTwice) {
  // The spaces are the width minus the columns the text takes, and never less than zero.
  struct Case {
    std::string_view text;
    std::size_t width;
    std::size_t spaces;
  };
  // Three wide characters take six columns, so width 8 adds two blanks, width 6 none, and width 4
  // none either: text that is too long is kept whole, not cut. The single byte \xff, which is no
  // valid UTF-8, counts as one column and is written unchanged.
  const Case cases[] = {
      {"用户名", 8, 2},
      {"用户名", 4, 0},
      {"用户名", 6, 0},
      {"abc", 5, 2},
      {"", 3, 3},
      {"\xea\xb0\x80", 3, 1},      // U+AC00, Hangul: wide
      {"\xf0\x9f\x98\x80", 3, 2},  // beyond U+FFFF: one column
      {"e\xcc\x81", 3, 1},         // a combining mark counts one
      {"\xef\xbd\xa1", 3, 2},      // U+FF61, just past the full-width forms
      {"\xff", 2, 1},
  };
  for (const auto& c : cases) {
    // The leading bar shows that write_padded appends to the string instead of replacing it, and
    // that the padding is counted from the text alone.
    std::string out = "|";
    cli::write_padded(out, c.text, c.width);
    EXPECT_EQ(out, "|" + std::string(c.text) + std::string(c.spaces, ' ')) << c.text << " " << c.width;
  }
}

// The home belongs to the fixture, so the runs within one test share it, while each test starts
// with a new one.
class FrontStreams : public ::testing::Test {
 protected:
  cli::testing::ProgramRun run(std::string_view lang, const std::vector<std::string>& args) {
    auto env = clean_environment(home_.path().string());
    // An empty lang adds no variable and leaves the choice of language to the rest of the
    // environment.
    if (!lang.empty()) env["ORBALEN_LANG"] = std::string(lang);
    return run_program(ORBALEN_BINARY_PATH, args, env);
  }
  base::testing::TempDir home_;
};

// Without arguments the program prints the same text as -h but ends with status 2. The stream
// depends on the language: standard error in English, standard output in Chinese.
TEST_F(FrontStreams, BareProgramShowsRootHelpWithStatusTwo) {
  auto english = run("en", {});
  EXPECT_EQ(english.status, 2);
  EXPECT_EQ(english.out, "");
  EXPECT_EQ(english.err, run("en", {"-h"}).out);
  auto chinese = run("zh", {});
  EXPECT_EQ(chinese.status, 2);
  EXPECT_EQ(chinese.err, "");
  EXPECT_EQ(chinese.out, run("zh", {"-h"}).out);
  // Without this check the comparison above would also pass if both Chinese runs had printed
  // English.
  EXPECT_NE(chinese.out.find("[选项]"), std::string::npos);
}

TEST_F(FrontStreams, BareProjectShowsItsHelp) {
  for (std::string_view lang : {"en", "zh"}) {
    auto bare = run(lang, {"project"});
    EXPECT_EQ(bare.status, 2);
    // The same split of streams by language as for the bare program, here for a command that has
    // subcommands of its own.
    EXPECT_EQ(lang == "en" ? bare.err : bare.out, run(lang, {"project", "-h"}).out);
  }
}

// Help that was asked for is a success: status 0 and standard output in both languages, unlike the
// help shown for an incomplete command line.
TEST_F(FrontStreams, HelpAndVersionGoToStandardOutput) {
  for (std::string_view lang : {"en", "zh"})
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"--version"}, {"list", "-h"}}) {
      auto result = run(lang, args);
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, "");
      EXPECT_FALSE(result.out.empty());
    }
}

TEST_F(FrontStreams, EnglishFailureNamesTheArgumentOnStandardError) {
  auto result = run("en", {"--bogus"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "error: unexpected argument '--bogus' found\n\nUsage: orbalen [OPTIONS] <COMMAND>\n\n"
            "For more information, try '--help'.\n");
}

// Builds its environment directly because it sets LANG and no ORBALEN_LANG. The refusal in Chinese
// proves that zh_CN.UTF-8 was enough to choose the language.
TEST_F(FrontStreams, LanguageComesFromTheLocaleWhenNotSetOwn) {
  auto env = clean_environment(home_.path().string());
  env["LANG"] = "zh_CN.UTF-8";
  auto result = run_program(ORBALEN_BINARY_PATH, {"--bogus"}, env);
  EXPECT_EQ(result.err, "orbalen:不认识的参数 --bogus\n运行 `orbalen --help` 查看用法。\n");
}

// The command line is accepted and the command itself fails, hence status 1 where a refused
// command line gives 2. Even with --json nothing goes to standard output, so a script reading it
// sees no half-made reply.
TEST_F(FrontStreams, FailedCommandWritesOneErrorLineEvenWithJson) {
  for (std::string_view lang : {"en", "zh"}) {
    auto result = run(lang, {"--json", "status"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("orbalen: ")) << result.err;
    // Together with the prefix check this means exactly one line; a message that carried its own
    // line break would fail here.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
  }
}

}  // namespace front_messages_test
