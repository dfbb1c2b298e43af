// Command lines over every subcommand and switch, through the real entry
// (in this process): the record it parsed, or the failure it reported (the
// Chinese message names the kind and its context items exactly).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "cli/tests/entry_run.hpp"
#include "cli/tests/program_run.hpp"
#include "cli/tests/record_describe.hpp"

namespace front_parse_test {

using cli::testing::clean_environment;
using cli::testing::plain_language_environment;
using cli::testing::run_entry_here;
using cli::testing::run_program;

// One command line and its one outcome. The expected text also selects the check: a leading
// "orbalen:" means a refusal, anything else a record. The two can't be confused, since record
// lines start with "json=".
struct Case {
  std::vector<std::string> args;
  std::string expected;  // the record line, or "orbalen:" and the message
};

// Takes the place of the real command handling: run_entry_here calls it with the parsed record,
// and the line it writes comes back as the run's output. No command is carried out, so rows such
// as delete or run have no effect.
cli::DispatchResult print_record(const cli::Cli& record, cli::ipc::Lang) {
  const std::string line = cli::testing::record_line(record);
  // Written by length, so bytes that are no valid text reach the output unchanged, which
  // PathsAreTakenAsBytes depends on.
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}

// Passed in wherever parsing must fail. ADD_FAILURE doesn't stop the test, and the returned 0 then
// also breaks the caller's check for status 2.
cli::DispatchResult never_dispatched(const cli::Cli&, cli::ipc::Lang) {
  ADD_FAILURE() << "a refused command line was dispatched";
  return 0;
}

// Parses in this process and returns the record line with its line break. The expectations don't
// stop the test, so after an unexpected refusal the caller's comparison fails as well, and the
// refusal's text is shown beside the status.
std::string record_of(const std::vector<std::string>& args, const base::testing::TempDir& home) {
  auto run = run_entry_here(args, plain_language_environment(home.path().string()), print_record);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return run.out;
}

// Runs the same arguments twice, first with no language set, then in Chinese. The English text is
// checked only for its prefix; the Chinese one is returned without the closing hint, so that the
// tables hold just the part that differs from case to case. For --bogus that leaves
// "orbalen:不认识的参数 --bogus".
std::string failure_of(const std::vector<std::string>& args, const base::testing::TempDir& home) {
  auto env = plain_language_environment(home.path().string());
  auto english = run_entry_here(args, env, never_dispatched);
  EXPECT_EQ(english.status, 2);
  EXPECT_EQ(english.out, "");
  EXPECT_TRUE(english.err.starts_with("error: ")) << english.err;
  env["ORBALEN_LANG"] = "zh";
  auto chinese = run_entry_here(args, env, never_dispatched);
  EXPECT_EQ(chinese.status, 2);
  EXPECT_EQ(chinese.out, "");
  const std::string hint = "\n运行 `orbalen --help` 查看用法。\n";
  EXPECT_TRUE(chinese.err.ends_with(hint)) << chinese.err;
  // When the hint is missing the check above has already failed, and this still returns something
  // to print: if the text is shorter than the hint, the unsigned difference wraps to a huge count
  // and substr gives back the whole text.
  return chinese.err.substr(0, chinese.err.size() - hint.size());
}

// Each row goes to failure_of or record_of, and all rows of one call share a home directory. A
// failing row doesn't stop the rows after it.
void check(const std::vector<Case>& cases) {
  base::testing::TempDir home;
  for (const auto& c : cases) {
    std::string line;
    for (const auto& arg : c.args) line += " " + arg;
    // The trace shows the command line as typed, but without quotes: an argument with a blank in
    // it looks like two, and an empty one like an extra blank.
    SCOPED_TRACE("orbalen" + line);
    // Expected records are listed without their final line break, which is added here; refusals
    // come back from failure_of with theirs already removed.
    if (c.expected.starts_with("orbalen:"))
      EXPECT_EQ(failure_of(c.args, home), c.expected);
    else
      EXPECT_EQ(record_of(c.args, home), c.expected + "\n");
  }
}

// In a record a lone dash stands for an option that wasn't given, a given text is in quotes, and
// numbers and switches are bare. An absent value and an empty one therefore stay distinct.
TEST(FrontParse, ReadingAndSetupCommands) {
  // The switch --json works on either side of the command, and a value may follow its option after
  // a blank, after an equals sign, or directly as in -iin.tpl. After -- the word -dash is an
  // ordinary argument. Lengths are unsigned 32-bit: 4294967295 is accepted and one more is
  // refused, while 0 passes the parser. A second --field is refused, but --extension-id collects
  // its values. For --clear-after, x is a wrong value, whereas -5 looks like an option and leaves
  // the value missing. Shell names must match in case.
  check({
      {{"status"}, "json=false Status"},
      {{"--json", "status"}, "json=true Status"},
      {{"status", "--json"}, "json=true Status"},
      {{"init"}, "json=false Init name=- force=false"},
      {{"init", "myapp", "--force"}, "json=false Init name=\"myapp\" force=true"},
      {{"list", "--kind", "api_token"}, "json=false List kind=\"api_token\""},
      {{"list", "--kind=login", "--json"}, "json=true List kind=\"login\""},
      {{"search", "gh"}, "json=false Search query=\"gh\""},
      {{"search"}, "orbalen:缺少必填参数 <关键词>"},
      {{"get", "gh", "--field", "totp"}, "json=false Get selector=\"gh\" field=\"totp\""},
      {{"get"}, "orbalen:缺少必填参数 <条目>"},
      {{"get", "gh", "--field", "a", "--field", "b"}, "orbalen:--field <字段> 不能和 --field <字段> 同时用"},
      {{"get", "--", "-dash"}, "json=false Get selector=\"-dash\" field=-"},
      {{"request"}, "json=false Request name=- host=- username=- reason=-"},
      {{"request", "--name", "db", "--host", "h", "--username", "u", "--reason", "r"},
       "json=false Request name=\"db\" host=\"h\" username=\"u\" reason=\"r\""},
      {{"read", "op://a/b"}, "json=false Read reference=\"op://a/b\""},
      {{"inject", "-i", "in.tpl", "-o", "out.env"}, "json=false Inject in_file=\"in.tpl\" out_file=\"out.env\""},
      {{"inject", "--in", "in.tpl", "--out", "out.env"}, "json=false Inject in_file=\"in.tpl\" out_file=\"out.env\""},
      {{"inject", "-iin.tpl"}, "json=false Inject in_file=\"in.tpl\" out_file=-"},
      {{"generate"},
       "json=false Generate length=- no_lowercase=false no_uppercase=false no_digits=false no_symbols=false "
       "exclude_ambiguous=false"},
      {{"generate", "-l", "0", "--no-lowercase", "--no-uppercase", "--no-digits", "--no-symbols",
        "--exclude-ambiguous"},
       "json=false Generate length=0 no_lowercase=true no_uppercase=true no_digits=true no_symbols=true "
       "exclude_ambiguous=true"},
      {{"generate", "--length", "4294967295"},
       "json=false Generate length=4294967295 no_lowercase=false no_uppercase=false no_digits=false no_symbols=false "
       "exclude_ambiguous=false"},
      {{"generate", "-l", "4294967296"}, "orbalen:--length <长度> 的值「4294967296」不对"},
      {{"generate", "-l", "x"}, "orbalen:--length <长度> 的值「x」不对"},
      {{"generate", "--no-digits=yes"}, "orbalen:--no-digits 的值个数不对"},
      {{"copy", "gh"}, "json=false Copy selector=\"gh\" field=- clear_after=30"},
      {{"copy", "gh", "--clear-after", "0", "--field", "username"},
       "json=false Copy selector=\"gh\" field=\"username\" clear_after=0"},
      {{"copy", "gh", "--clear-after", "x"}, "orbalen:--clear-after <秒数> 的值「x」不对"},
      {{"copy", "gh", "--clear-after", "-5"}, "orbalen:--clear-after <秒数> 的值个数不对"},
      {{"copy", "gh", "--clear-after"}, "orbalen:--clear-after <秒数> 的值个数不对"},
      {{"__clear-clipboard", "30"}, "json=false ClearClipboard delay=30"},
      {{"completions", "zsh"}, "json=false Completions shell=\"zsh\""},
      {{"completions", "Bash"}, "orbalen:<shell> 的值「Bash」不对,可选:bash、elvish、fish、powershell、zsh"},
      {{"completions", "tcsh"}, "orbalen:<shell> 的值「tcsh」不对,可选:bash、elvish、fish、powershell、zsh"},
      {{"man"}, "json=false Man"},
      {{"native-host"}, "json=false NativeHost"},
      {{"mcp"}, "json=false Mcp"},
      {{"install-mcp-host"}, "json=false InstallMcpHost"},
      {{"install-native-host"}, "json=false InstallNativeHost extension_ids=[]"},
      {{"install-native-host", "--extension-id", "a", "--extension-id", "b"},
       "json=false InstallNativeHost extension_ids=[\"a\",\"b\"]"},
  });
}

// Covers the options of run that depend on or exclude one another, then the commands that write
// items.
TEST(FrontParse, RunAndItemWrites) {
  // Everything after -- goes to argv untouched, so the --json behind ls leaves json=false. --only
  // splits at commas and adds up over repeats: "A,B" and then "C" give three names. Without -- a
  // second word such as ls is refused. --stage, --only and --allow-foreign each need --project.
  // When two options exclude each other the message names the later one first, which is why those
  // pairs appear in both orders. An empty last argument to edit is a value, not a missing one.
  check({
      {{"run", "gh-token", "--", "gh", "auth", "status"},
       "json=false Run project=- stage=- only=[] allow_foreign=false selector=\"gh-token\" env_var=- field=- "
       "env_file=- stop_on_lock=false argv=[\"gh\",\"auth\",\"status\"]"},
      {{"run", "--project", "myapp", "--stage", "staging", "--", "npm", "run", "dev"},
       "json=false Run project=\"myapp\" stage=\"staging\" only=[] allow_foreign=false selector=- env_var=- field=- "
       "env_file=- stop_on_lock=false argv=[\"npm\",\"run\",\"dev\"]"},
      {{"run", "x", "--", "ls", "-la", "--json"},
       "json=false Run project=- stage=- only=[] allow_foreign=false selector=\"x\" env_var=- field=- env_file=- "
       "stop_on_lock=false argv=[\"ls\",\"-la\",\"--json\"]"},
      {{"run", "--project", "p", "--only", "A,B", "--only", "C", "--allow-foreign", "--", "env"},
       "json=false Run project=\"p\" stage=- only=[\"A\",\"B\",\"C\"] allow_foreign=true selector=- env_var=- "
       "field=- env_file=- stop_on_lock=false argv=[\"env\"]"},
      {{"run", "x", "--env-var", "TOKEN", "--field", "notes", "--stop-on-lock"},
       "json=false Run project=- stage=- only=[] allow_foreign=false selector=\"x\" env_var=\"TOKEN\" "
       "field=\"notes\" env_file=- stop_on_lock=true argv=[]"},
      {{"run", "--env-file", ".env", "--"},
       "json=false Run project=- stage=- only=[] allow_foreign=false selector=- env_var=- field=- "
       "env_file=\".env\" stop_on_lock=false argv=[]"},
      {{"run", "x", "ls"}, "orbalen:不认识的参数 ls"},
      {{"run", "--stage", "s", "--", "env"}, "orbalen:缺少必填参数 --project <项目>"},
      {{"run", "--only", "X", "--", "env"}, "orbalen:缺少必填参数 --project <项目>"},
      {{"run", "--allow-foreign", "--", "env"}, "orbalen:缺少必填参数 --project <项目>"},
      {{"run", "--project", "p", "--env-file", "f", "--", "env"},
       "orbalen:--env-file <文件> 不能和 --project <项目> 同时用"},
      {{"run", "--env-file", "f", "--project", "p", "--", "env"},
       "orbalen:--project <项目> 不能和 --env-file <文件> 同时用"},
      {{"create", "t", "--username", "u", "--password", "pw", "--url", "https://x", "--notes", "n"},
       "json=false Create title=\"t\" username=\"u\" password=\"pw\" password_stdin=false url=\"https://x\" "
       "notes=\"n\""},
      {{"create", "t", "--password-stdin"},
       "json=false Create title=\"t\" username=- password=- password_stdin=true url=- notes=-"},
      {{"create", "t", "--password", "pw", "--password-stdin"},
       "orbalen:--password-stdin 不能和 --password <密码> 同时用"},
      {{"create", "t", "--password-stdin", "--password", "pw"},
       "orbalen:--password <密码> 不能和 --password-stdin 同时用"},
      {{"create"}, "orbalen:缺少必填参数 <标题>"},
      {{"edit", "gh-token", "password"}, "json=false Edit selector=\"gh-token\" field=\"password\" value=-"},
      {{"edit", "gh-token", "notes", ""}, "json=false Edit selector=\"gh-token\" field=\"notes\" value=\"\""},
      {{"delete", "gh"}, "json=false Delete selector=\"gh\""},
      {{"delete", "a", "b"}, "orbalen:不认识的参数 b"},
  });
}

// The second level of commands, where each record line carries both names, such as "Project Set".
TEST(FrontParse, ProjectFamily) {
  // For project set, --ref needs --field, but --field may stand without --ref, and --value
  // excludes --ref. The duration of project open is kept as the text given and is "1h" when left
  // out. The last row gives --json at two levels, which counts as a repeat and is refused,
  // although the switch is accepted once in either place.
  check({
      {{"project", "list"}, "json=false Project List"},
      {{"project", "get", "myapp", "prod", "--values"},
       "json=false Project Get name=\"myapp\" stage=\"prod\" values=true"},
      {{"project", "export", "myapp", "staging", "-o", ".env"},
       "json=false Project Export name=\"myapp\" stage=\"staging\" output=\".env\""},
      {{"project", "export", "myapp", "staging", "--output", ".env"},
       "json=false Project Export name=\"myapp\" stage=\"staging\" output=\".env\""},
      {{"project", "set", "myapp", "API_KEY"},
       "json=false Project Set name=\"myapp\" key=\"API_KEY\" stage=- value=- reference=- field=- plain=false "
       "description=-"},
      {{"project", "set", "myapp", "URL", "--stage", "s", "--value", "v", "--plain", "--description", "d"},
       "json=false Project Set name=\"myapp\" key=\"URL\" stage=\"s\" value=\"v\" reference=- field=- plain=true "
       "description=\"d\""},
      {{"project", "set", "myapp", "DB", "--ref", "Orders DB", "--field", "connection_string"},
       "json=false Project Set name=\"myapp\" key=\"DB\" stage=- value=- reference=\"Orders DB\" "
       "field=\"connection_string\" plain=false description=-"},
      {{"project", "set", "myapp", "K", "--field", "f"},
       "json=false Project Set name=\"myapp\" key=\"K\" stage=- value=- reference=- field=\"f\" plain=false "
       "description=-"},
      {{"project", "set", "myapp", "K", "--ref", "Orders DB"}, "orbalen:缺少必填参数 --field <字段>"},
      {{"project", "set", "myapp", "K", "--value", "v", "--ref", "r", "--field", "f"},
       "orbalen:--ref <引用> 不能和 --value <值> 同时用"},
      {{"project", "unset", "myapp", "K", "--stage", "s"},
       "json=false Project Unset name=\"myapp\" key=\"K\" stage=\"s\""},
      {{"project", "link", "myapp", "production", "Deploy server"},
       "json=false Project Link name=\"myapp\" stage=\"production\" item=\"Deploy server\" label=-"},
      {{"project", "link", "myapp", "production", "Deploy server", "--as", "deploy"},
       "json=false Project Link name=\"myapp\" stage=\"production\" item=\"Deploy server\" label=\"deploy\""},
      {{"project", "unlink", "myapp", "production", "x"},
       "json=false Project Unlink name=\"myapp\" stage=\"production\" item=\"x\""},
      {{"project", "env", "myapp", "staging", "--url", "https://s"},
       "json=false Project Env name=\"myapp\" stage=\"staging\" url=\"https://s\""},
      {{"project", "open", "myapp", "production"},
       "json=false Project Open name=\"myapp\" stage=\"production\" duration=\"1h\""},
      {{"project", "open", "myapp", "production", "--for", "30m"},
       "json=false Project Open name=\"myapp\" stage=\"production\" duration=\"30m\""},
      {{"project", "get", "myapp"}, "orbalen:缺少必填参数 <环境>"},
      {{"project", "bogus"}, "orbalen:没有 bogus 这个命令"},
      {{"--json", "project", "--json", "list"}, "orbalen:--json 不能和 --json 同时用"},
  });
}

// Refusals that come from the top level or from bytes that can't be read as text.
TEST(FrontParse, RootRefusals) {
  // There is no help command, with or without a name after it, and -V belongs to the root alone,
  // so list refuses it. A lone --json is refused for the missing command, whereas a program
  // started with no arguments at all shows its help. The last two rows are invalid UTF-8: a byte
  // that can't occur in it, and a two-byte character cut off after its first byte.
  check({
      {{"help"}, "orbalen:没有 help 这个命令"},
      {{"help", "list"}, "orbalen:没有 help 这个命令"},
      {{"list", "-V"}, "orbalen:不认识的参数 -V"},
      {{"--bogus"}, "orbalen:不认识的参数 --bogus"},
      {{"--json"}, "orbalen:缺少子命令"},
      {{"\xff"}, "orbalen:参数里有无法识别的字符"},
      {{"search", "caf\xc3"}, "orbalen:参数里有无法识别的字符"},
  });
}

// The built program itself, once per kind of refusal.
TEST(FrontParse, EnglishFailuresNameTheDeclaredPlaceholders) {
  base::testing::TempDir home;
  // No language is set, so the messages are English. These runs start the binary itself, unlike
  // the tables above, which call the entry inside the test process.
  auto env = clean_environment(home.path().string());
  // English names a missing argument on a line of its own, indented by two blanks and by its
  // declared placeholder, where the Chinese message has a translated one: <QUERY> here, <关键词> in
  // the table above.
  EXPECT_NE(run_program(ORBALEN_BINARY_PATH, {"search"}, env).err.find("\n  <QUERY>\n"), std::string::npos);
  EXPECT_NE(run_program(ORBALEN_BINARY_PATH, {"get"}, env).err.find("\n  <SELECTOR>\n"), std::string::npos);
  EXPECT_NE(run_program(ORBALEN_BINARY_PATH, {"create"}, env).err.find("\n  <TITLE>\n"), std::string::npos);
  // A wrong shell name lists the choices instead. The order is the same as in the Chinese message,
  // so a new shell has to be added in both places and in the help test.
  EXPECT_NE(run_program(ORBALEN_BINARY_PATH, {"completions", "tcsh"}, env)
                .err.find("[possible values: bash, elvish, fish, powershell, zsh]"),
            std::string::npos);
}

// The same byte that is refused as a search word or a command is accepted in a file name, because
// a path need not be valid UTF-8. The record must show it unchanged.
TEST(FrontParse, PathsAreTakenAsBytes) {
  check({{{"inject", "-i", "in\xff.tpl"}, "json=false Inject in_file=\"in\xff.tpl\" out_file=-"}});
}

}  // namespace front_parse_test
