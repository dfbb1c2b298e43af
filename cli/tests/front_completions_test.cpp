// The completion scripts made from the command tree, answering in real
// shells: bash (with Debian's bash-completion), fish, zsh in a pseudo
// terminal, elvish's compiler; PowerShell's script against a golden file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "cli/tests/program_run.hpp"

namespace front_completions_test {

using cli::testing::find_on_path;
using cli::testing::run_program;

// Names that the command listings below must not offer, although two of them, "mcp" and "help",
// are ordinary words that may well occur in a description. The checks therefore look for them as
// entries and not anywhere in the text.
const std::vector<std::string> hidden_names{"__clear-clipboard", "native-host", "mcp", "help"};
// Checked one by one as a subset: an option added to `run` does not fail these tests, a missing or
// renamed one does.
const std::vector<std::string> run_options{"--project", "--stage",    "--only",         "--allow-foreign", "--env-var",
                                           "--field",   "--env-file", "--stop-on-lock", "--json",          "--help"};

// Each test gets its own folder, which serves as HOME for the programs it starts and holds the
// scripts it writes, so nothing from the user's own shell setup is picked up from there.
class FrontCompletions : public ::testing::Test {
 protected:
  // Uses EXPECT because a function that returns a value cannot hold a fatal ASSERT. After a failed
  // probe the test therefore goes on with whatever was printed, and later failures may be mere
  // results of this one.
  std::string script(std::string_view shell, std::string_view lang = "en") {
    auto run = run_program(ORBALEN_SCRIPT_PROBE_PATH, {std::string(shell), std::string(lang)}, env());
    EXPECT_EQ(run.status, 0);
    return run.out;
  }
  // The temporary stream is closed when its statement ends, so the file is complete before a shell
  // opens it. Writing the same name again replaces the text, which the loops over languages rely
  // on.
  std::string write(const std::string& name, const std::string& text) {
    auto path = (dir_.path() / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::map<std::string, std::string> env() {
    auto env = cli::testing::clean_environment(dir_.path().string());
    env["HOME"] = dir_.path().string();
    return env;
  }
  static std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      // Keeps what stands before the first tab or space, so "run\tsome help" gives "run"; a line
      // with neither is kept whole. An empty line, or one that starts with a blank, gives an empty
      // word and is dropped.
      std::string word = line.substr(0, line.find_first_of("\t "));
      if (!word.empty()) words.push_back(word);
    }
    return words;
  }
  static bool contains(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
  }
  base::testing::TempDir dir_;
};

// Completes the last word of `words` as bash-completion would, through
// COMP_WORDS and COMP_CWORD.
TEST_F(FrontCompletions, BashAnswersPartialCommandLines) {
  const std::string completion = "/usr/share/bash-completion/bash_completion";
  ASSERT_EQ(::access(completion.c_str(), R_OK), 0) << "bash-completion comes from scripts/setup";
  std::string file = write("orbalen.bash", script("bash"));
  // The driver takes the completion script as $1, shifts it away and treats the rest as the
  // command line. For "orbalen", "run", "--" that makes COMP_CWORD 2, COMP_LINE "orbalen run --"
  // and COMP_POINT 14, the cursor standing at the end. With no candidates printf still prints one
  // empty line, which words_of drops.
  std::string driver =
      write("driver.bash", "source " + completion +
                               "\nsource \"$1\"\nshift\nCOMP_WORDS=(\"$@\")\n"
                               "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\nCOMP_LINE=\"${COMP_WORDS[*]}\"\n"
                               "COMP_POINT=${#COMP_LINE}\n_orbalen orbalen \"${COMP_WORDS[COMP_CWORD]}\"\n"
                               "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
  auto complete = [&](std::vector<std::string> words) {
    std::vector<std::string> args{"--norc", "--noprofile", driver, file};
    args.insert(args.end(), words.begin(), words.end());
    auto run = run_program("/bin/bash", args, env());
    EXPECT_EQ(run.status, 0) << run.err;
    return words_of(run.out);
  };
  // The empty last word stands for a cursor after a space: everything that fits there is asked
  // for, with no prefix to narrow it.
  auto top = complete({"orbalen", ""});
  for (const char* name : {"status", "run", "project", "install-native-host", "delete"})
    EXPECT_TRUE(contains(top, name)) << name;
  for (const auto& name : hidden_names) EXPECT_FALSE(contains(top, name)) << name;
  auto run_words = complete({"orbalen", "run", "--"});
  for (const auto& option : run_options) EXPECT_TRUE(contains(run_words, option)) << option;
  // An option ahead of the subcommand must not keep the script from seeing `run`. Exact lists are
  // compared from here on where the prefix leaves few answers, so their order counts too.
  EXPECT_EQ(complete({"orbalen", "--json", "run", "--st"}), (std::vector<std::string>{"--stage", "--stop-on-lock"}));
  EXPECT_EQ(complete({"orbalen", "completions", ""}),
            (std::vector<std::string>{"bash", "elvish", "fish", "powershell", "zsh"}));
  auto project = complete({"orbalen", "project", ""});
  EXPECT_TRUE(contains(project, "set"));
  EXPECT_TRUE(contains(project, "open"));
  // The two names after `open` are plain arguments; the script has to step over them and still
  // offer the options of `project open`.
  EXPECT_EQ(complete({"orbalen", "project", "open", "myapp", "prod", "--f"}), (std::vector<std::string>{"--for"}));
  EXPECT_EQ(complete({"orbalen", "project", "set", "myapp", "KEY", "--r"}), (std::vector<std::string>{"--ref"}));
  EXPECT_EQ(complete({"orbalen", "-"}), (std::vector<std::string>{"--json", "-V", "--version", "-h", "--help"}));
}

// An interactive bash under tmux, as a user has it (bash-completion and the
// generated script sourced): a key typed after the Tabs shows where the line
// stands once the completions ran.
struct BashCase {
  // Sent with send-keys -l, which types it letter by letter and does not look for key names in it.
  std::string typed;
  std::string keys;  // tmux key names, one a word
  std::string line;  // how the line then reads
  // Text that must not be on the screen anywhere, such as a file name offered by mistake; empty
  // when there is nothing to rule out.
  std::string absent;
};

TEST_F(FrontCompletions, BashInATerminalOffersFilesOnlyWhereAPathGoes) {
  const std::string tmux = find_on_path("tmux");
  ASSERT_FALSE(tmux.empty()) << "tmux comes from scripts/setup";
  const auto work = dir_.path() / "work";
  std::filesystem::create_directories(work);
  // The only file in the shell's working folder, so the prefix "zz" has exactly one file to
  // complete to, and seeing the name on the screen means that files were offered.
  std::ofstream(work / "zz-unique-file") << "x";
  const std::string file = write("orbalen.bash", script("bash"));
  const std::string rc = write("bashrc", "source /usr/share/bash-completion/bash_completion\nsource '" + file +
                                             "'\ncd '" + work.string() + "'\nPS1='ready> '\n");
  // A socket of its own gives the test its own tmux server, apart from any the user has running.
  const std::string socket = (dir_.path() / "tmux.sock").string();
  auto tmux_run = [&](std::vector<std::string> arguments) {
    // The -S option belongs to tmux itself and has to stand before the tmux command.
    arguments.insert(arguments.begin(), {"-S", socket});
    return run_program(tmux, arguments, env());
  };
  auto screen_of = [&](const std::string& session) { return tmux_run({"capture-pane", "-p", "-t", session}).out; };
  auto wait_for = [&](const std::string& session, const std::string& text) {
    // 600 looks with 50 ms between them give a slow machine at least 30 seconds, while a quick one
    // goes on as soon as the text shows.
    for (int i = 0; i < 600; ++i) {
      if (screen_of(session).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  // The first three cases want the line left as typed, with MARK right behind it. They press Tab
  // twice because bash by default lists several matches only on the second Tab. The last two want
  // the file: "zz" and one Tab become "zz-unique-file" and a space, so the line ends in
  // "zz-unique-file MARK".
  const std::vector<BashCase> cases{
      {"orbalen read op://", "Tab Tab", "ready> orbalen read op://MARK", "etc/"},
      {"orbalen get zz", "Tab Tab", "ready> orbalen get zzMARK", "zz-unique-file"},
      {"orbalen run --project zz", "Tab Tab", "ready> orbalen run --project zzMARK", "zz-unique-file"},
      {"orbalen inject --in zz", "Tab", "ready> orbalen inject --in zz-unique-file MARK", ""},
      {"orbalen run gh -- cat zz", "Tab", "ready> orbalen run gh -- cat zz-unique-file MARK", ""},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    const BashCase& c = cases[n];
    const std::string session = "c" + std::to_string(n);
    // With 200 columns each expected line fits on one row, so it can be searched for as one piece
    // of text.
    ASSERT_EQ(
        tmux_run({"new-session", "-d", "-s", session, "-x", "200", "-y", "40", "bash", "--rcfile", rc, "-i"}).status,
        0);
    // capture-pane drops the prompt's trailing space.
    ASSERT_TRUE(wait_for(session, "ready>")) << screen_of(session);
    ASSERT_EQ(tmux_run({"send-keys", "-t", session, "-l", c.typed}).status, 0);
    std::vector<std::string> keys{"send-keys", "-t", session};
    // "Tab Tab" has to become two arguments, as send-keys takes one key name in each. This call
    // goes without -l, or the word Tab would be typed as letters.
    std::istringstream names(c.keys);
    for (std::string key; names >> key;) keys.push_back(key);
    ASSERT_EQ(tmux_run(keys).status, 0);
    ASSERT_EQ(tmux_run({"send-keys", "-t", session, "-l", "MARK"}).status, 0);
    ASSERT_TRUE(wait_for(session, "MARK")) << screen_of(session);
    const std::string shown = screen_of(session);
    EXPECT_NE(shown.find(c.line), std::string::npos) << c.typed << "\n" << shown;
    if (!c.absent.empty()) EXPECT_EQ(shown.find(c.absent), std::string::npos) << c.typed << "\n" << shown;
  }
  // The sessions of all cases are still open here and end together with their server.
  tmux_run({"kill-server"});
}

TEST_F(FrontCompletions, FishAnswersPartialCommandLines) {
  std::string fish = find_on_path("fish");
  ASSERT_FALSE(fish.empty()) << "fish comes from scripts/setup";
  std::string file = write("orbalen.fish", script("fish"));
  auto complete = [&](const std::string& line) {
    // The line is placed between single quotes inside the fish command, so it must not contain one
    // itself. Its last character matters: "orbalen " asks for the next word, where "orbalen" would
    // ask to complete the program's name.
    auto run = run_program(fish, {"--no-config", "-c", "source " + file + "; complete -C '" + line + "'"}, env());
    EXPECT_EQ(run.status, 0) << run.err;
    return words_of(run.out);
  };
  auto top = complete("orbalen ");
  for (const char* name : {"status", "run", "project", "completions"}) EXPECT_TRUE(contains(top, name)) << name;
  for (const auto& name : hidden_names) EXPECT_FALSE(contains(top, name)) << name;
  auto run_words = complete("orbalen run --");
  for (const auto& option : run_options) EXPECT_TRUE(contains(run_words, option)) << option;
  // At the top level bash is expected to offer --version; after `run` it has no place.
  EXPECT_FALSE(contains(run_words, "--version"));
  auto project = complete("orbalen project ");
  EXPECT_TRUE(contains(project, "unlink"));
  EXPECT_TRUE(contains(project, "open"));
  EXPECT_TRUE(contains(complete("orbalen --json project set app K --"), "--ref"));
  EXPECT_EQ(complete("orbalen completions "),
            (std::vector<std::string>{"bash", "elvish", "fish", "powershell", "zsh"}));
}

// zsh completes only in its line editor: a pseudo terminal (zpty) runs an
// interactive zsh with compinit, types the line and asks for the list.
TEST_F(FrontCompletions, ZshListsChoicesInItsLineEditor) {
  std::string zsh = find_on_path("zsh");
  ASSERT_FALSE(zsh.empty()) << "zsh comes from scripts/setup";
  std::filesystem::create_directories(dir_.path() / "zfunc");
  // compinit looks in the fpath folders for files whose names start with an underscore, so the
  // script must carry this name to be found.
  write("zfunc/_orbalen", script("zsh"));
  // Each step waits for what the shell shows (at most a minute): zle takes
  // keys only once it has drawn its prompt and switched the terminal to raw
  // mode (the bracketed-paste switch, ESC [?2004h, says so); a key typed
  // earlier is read by the terminal's line discipline, where ^D is no list.
  std::string driver = write("driver.zsh",
                             "zmodload zsh/zpty\n"
                             "until_seen() {\n"
                             "  local i chunk\n"
                             "  for i in {1..1200}; do\n"
                             "    if zpty -r -t z chunk; then seen+=$chunk; [[ $seen == $~1 ]] && return 0\n"
                             "    else sleep 0.05; fi\n"
                             "  done\n"
                             "  print -r -- \"never saw $1 in: $seen\" >&2; return 1\n"
                             "}\n"
                             "zpty -b z zsh -f -i\n"
                             "zpty -w z \"PS1='zle> ' PROMPT_EOL_MARK=''\"\n"
                             "zpty -w z \"fpath=($1 \\$fpath); autoload -Uz compinit; compinit -u -D\"\n"
                             "zpty -w z 'LISTMAX=1000; print \"ready\"\"-marker\"'\n"
                             "seen=''; until_seen '*ready-marker*zle> *\\[\\?2004h*' || exit 3\n"
                             "zpty -w -n z \"$2\"$'\\C-d'\n"
                             // The list is there once a word of it is followed by
                             // the line drawn again below it.
                             "seen=''; until_seen \"*${(b)3}*${(b)2}*\" || exit 4\n"
                             "print -r -- \"$seen\"\n"
                             "zpty -d z\n");
  // `listed` is a word the list must hold, so the driver knows it came.
  auto listing = [&](const std::string& line, const std::string& listed) {
    // The driver sees the folder as $1, the line to type as $2 and the awaited word as $3. Status
    // 3 means that the inner shell never became ready, 4 that the list never appeared; in both
    // cases err tells what was seen instead.
    auto run = run_program(zsh, {"-f", driver, (dir_.path() / "zfunc").string(), line, listed}, env());
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
  };
  // An entry is matched from its line start to the blank behind its name, as in "\nrun ", so the
  // same word inside a description counts neither here nor for the hidden names.
  auto top = listing("orbalen ", "status");
  for (const char* entry : {"\nstatus ", "\nrun ", "\nproject ", "\ninstall-native-host "})
    EXPECT_NE(top.find(entry), std::string::npos) << entry;
  for (const auto& name : hidden_names) EXPECT_EQ(top.find("\n" + name + " "), std::string::npos) << name;
  auto run_words = listing("orbalen run --", "--stop-on-lock");
  for (const auto& option : run_options) EXPECT_NE(run_words.find("\n" + option + " "), std::string::npos) << option;
  EXPECT_NE(listing("orbalen completions ", "powershell").find("powershell"), std::string::npos);
}

TEST_F(FrontCompletions, ElvishScriptCompiles) {
  std::string elvish = find_on_path("elvish");
  ASSERT_FALSE(elvish.empty()) << "elvish comes from scripts/setup";
  // Both languages are compiled, since the help texts end up inside the script and a translation
  // could break its quoting where the English text does not.
  for (std::string_view lang : {"en", "zh"}) {
    // The line editor's namespace exists only in an interactive elvish: a
    // stand-in lets the compiler check the script's names and syntax.
    std::string file = write("orbalen.elv", "var edit: = (ns [&])\n" + script("elvish", lang));
    auto run = run_program(elvish, {"-compileonly", file}, env());
    EXPECT_EQ(run.status, 0) << lang << run.out << run.err;
  }
}

TEST_F(FrontCompletions, PowerShellScriptMatchesGoldenFile) {
  std::string path = std::string(ORBALEN_GOLDEN_DIR) + "/completions/orbalen.ps1";
  std::string text = script("powershell");
  // Setting this variable, even to nothing, rewrites the golden file before it is read, so the
  // comparison then passes by itself and the changed file has to be judged by eye. In a normal run
  // a golden file that cannot be opened reads as empty and fails the comparison.
  if (std::getenv("ORBALEN_UPDATE_GOLDEN") != nullptr) std::ofstream(path, std::ios::binary) << text;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream golden;
  golden << file.rdbuf();
  EXPECT_EQ(text, golden.str());
  // These two hold whatever the golden file says, so they still guard a run that has just
  // rewritten it.
  EXPECT_NE(text.find("'orbalen;run' {"), std::string::npos);
  EXPECT_EQ(text.find("'orbalen;mcp'"), std::string::npos);
}

TEST_F(FrontCompletions, ChineseScriptsCarryChineseHelp) {
  EXPECT_NE(script("fish", "zh").find("显示帮助"), std::string::npos);
  EXPECT_NE(script("zsh", "zh").find("检查 Orbalen 是否在运行、是否已解锁"), std::string::npos);
}

TEST_F(FrontCompletions, ManualPagesAreLintClean) {
  std::string mandoc = find_on_path("mandoc");
  ASSERT_FALSE(mandoc.empty()) << "mandoc comes from scripts/setup";
  for (std::string_view lang : {"en", "zh"}) {
    std::string page = script("man", lang);
    // The header is compared whole, so this line has to change together with the version the page
    // states.
    EXPECT_TRUE(page.starts_with(".TH ORBALEN 1 2026-12-16 \"orbalen 1.12.4\"\n")) << page.substr(0, 80);
    std::string file = write("orbalen.1", page);
    auto lint = run_program(mandoc, {"-T", "lint", "-W", "all", file}, env());
    EXPECT_EQ(lint.status, 0) << lang;
    // Both streams are joined because any message at all counts as a failure, wherever mandoc
    // prints it.
    EXPECT_EQ(lint.out + lint.err, "") << lang;
    auto text = run_program(mandoc, {"-T", "utf8", file}, env());
    // Searched in the rendered page, where the phrase must stand unbroken on one line.
    EXPECT_NE(text.out.find(lang == "en" ? "Print a shell completion script" : "生成 shell 补全脚本"),
              std::string::npos);
    // Stopping before the hyphen of "__clear-clipboard" makes the check independent of how the
    // page renders that hyphen.
    EXPECT_EQ(text.out.find("__clear"), std::string::npos);
  }
}

}  // namespace front_completions_test
