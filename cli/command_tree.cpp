#include "cli/command_tree.hpp"

#include <array>
#include <utility>

namespace cli {

namespace {

using args::Arg;
using args::Command;
using args::ValueKind;
using ipc::Lang;

// One text in both languages; the definition takes the one of the process.
struct Text {
  const char* en;
  const char* zh;
};

std::string pick(Lang lang, Text text) { return lang == Lang::zh ? text.zh : text.en; }

Arg flag(Lang lang, std::string id, Text help) { return args::flag(std::move(id), pick(lang, help)); }

Arg text_option(Lang lang, std::string id, Text help, ValueKind kind = ValueKind::text) {
  return args::option(std::move(id), kind, pick(lang, help));
}

Arg positional(Lang lang, std::string id, Text help, bool required, ValueKind kind = ValueKind::text) {
  Arg arg = args::positional(std::move(id), kind, pick(lang, help));
  arg.required = required;
  return arg;
}

Arg renamed(Arg arg, std::string long_form, char short_form = 0) {
  arg.long_form = std::move(long_form);
  arg.short_form = short_form;
  return arg;
}

Command command(std::string name, Lang lang, Text about) {
  Command out;
  out.name = std::move(name);
  if (about.en != nullptr) out.about = pick(lang, about);
  return out;
}

Command hidden(std::string name) {
  Command out;
  out.name = std::move(name);
  out.hidden = true;
  return out;
}

constexpr Text selector_help{"Item UUID or a word from its title", "条目 UUID 或标题里的关键词"};
constexpr Text unique_selector_help{"Item UUID or a word from its title (must match one item)",
                                    "条目 UUID 或标题里的关键词(要唯一命中)"};

Command init_command(Lang lang) {
  Command c =
      command("init", lang,
              {"Write .orbalen in the current directory to link this repository to a Orbalen project (used by "
               "AI assistants and orbalen run)",
               "在当前目录写入 .orbalen,标明这个仓库对应 Orbalen 里的哪个项目(AI 助手和 orbalen run 据此找到项目)"});
  c.add(positional(lang, "name", {"Project name; defaults to the current directory name", "项目名;省略时用当前目录名"},
                   false));
  c.add(flag(lang, "force", {"Overwrite an existing .orbalen", "已有 .orbalen 时覆盖"}));
  return c;
}

Command list_command(Lang lang) {
  Command c = command("list", lang, {"List items (without passwords)", "列出条目(不含密码)"});
  c.add(text_option(lang, "kind",
                    {"Only list one kind (login / password / secure_note / api_token …)",
                     "只列某一类(login / password / secure_note / api_token …)"}));
  return c;
}

Command search_command(Lang lang) {
  Command c = command("search", lang, {"Search by title, username, URL or tag", "按标题、用户名、网址、标签搜索"});
  c.add(positional(lang, "query", {"Search text (case-insensitive)", "关键词(不区分大小写)"}, true));
  return c;
}

Command get_command(Lang lang) {
  Command c = command("get", lang,
                      {"Show an item, by UUID or a word from its title (must match one item)",
                       "读取条目;可以用 UUID 或标题里的关键词(要唯一命中)"});
  c.add(positional(lang, "selector", selector_help, true));
  c.add(text_option(lang, "field",
                    {"Print a single field: username / password / url / totp / notes / title",
                     "只输出一个字段:username / password / url / totp / notes / title"}));
  return c;
}

Command request_command(Lang lang) {
  Command c = command(
      "request", lang,
      {"Ask you for an item that isn't open to AI yet (same as MCP vault_request_access): you pick it in Orbalen, then "
       "the agent can get / run it. Give at least one field; for AI agents only",
       "AI 请你把还没开放给它的条目给它用(同 MCP 的 vault_request_access):你在 Orbalen 里挑,允许后它照常 get / "
       "run。至少填一项;只有 AI 能用"});
  c.add(text_option(lang, "name", {"Item, service or database name", "条目叫什么 / 服务名 / 库名"}));
  c.add(text_option(lang, "host", {"Host, IP or website domain", "主机、IP 或网站域名"}));
  c.add(text_option(lang, "username",
                    {"Username, login email, or account / key ID", "用户名、登录邮箱,或账号 ID / Key ID"}));
  c.add(text_option(lang, "reason",
                    {"Why it's needed (shown to you, up to 120 characters)", "为什么要(给你看,不超过 120 字)"}));
  return c;
}

Command read_command(Lang lang) {
  Command c = command("read", lang,
                      {"Resolve a secret reference and print only that field (for $(orbalen read op://...)). Format: "
                       "op://item/field or op://vault/item/field; totp returns the current code",
                       "解析密钥引用,只输出该字段的值(适合 $(orbalen read op://...))。格式:op://条目/字段 或 "
                       "op://保险库/条目/字段;totp 返回当前验证码"});
  c.add(positional(lang, "reference", {"op://[vault/]item/field", "op://[保险库/]条目/字段"}, true));
  return c;
}

Command inject_command(Lang lang) {
  Command c =
      command("inject", lang,
              {"Fill a template: replace each {{ op://... }} with its value and print the result. Reads stdin "
               "without -i, writes stdout without -o; files written with -o get mode 0600",
               "模板注入:把模板里的 {{ op://... }} 换成对应的值后输出。不给 -i 读标准输入,不给 -o 写标准输出;-o "
               "写出的文件权限为 0600"});
  c.add(renamed(
      text_option(lang, "in_file", {"Template file (default: stdin)", "模板文件(默认读标准输入)"}, ValueKind::path),
      "in", 'i'));
  c.add(renamed(text_option(lang, "out_file",
                            {"Output file (default: stdout; contains plain secrets, created with mode 0600)",
                             "输出文件(默认写标准输出;内容含明文,文件权限 0600)"},
                            ValueKind::path),
                "out", 'o'));
  return c;
}

Command generate_command(Lang lang) {
  Command c = command("generate", lang,
                      {"Generate a strong password. Prints only the password, for $(orbalen generate -l 32)",
                       "生成强密码。默认只输出密码,适合 $(orbalen generate -l 32)"});
  c.add(renamed(text_option(lang, "length", {"Length, 1–256 (default 20)", "长度 1–256(默认 20)"}, ValueKind::u32),
                "length", 'l'));
  c.add(flag(lang, "no_lowercase", {"No lowercase letters", "不含小写字母"}));
  c.add(flag(lang, "no_uppercase", {"No uppercase letters", "不含大写字母"}));
  c.add(flag(lang, "no_digits", {"No digits", "不含数字"}));
  c.add(flag(lang, "no_symbols", {"No symbols", "不含符号"}));
  c.add(flag(lang, "exclude_ambiguous", {"Exclude look-alike characters 0/O/1/l/I", "排除易混字符 0/O/1/l/I"}));
  return c;
}

Command run_command(Lang lang) {
  Command c = command("run", lang,
                      {"Run a command with an item's field (default: password) injected as an environment variable",
                       "把条目的字段(默认 password)注入子进程环境变量后运行命令"});
  c.long_about = pick(
      lang, {"Run a command with an item's field (default: password) injected as an environment variable.\n\n"
             "One value: orbalen run gh-token -- gh auth status\n"
             "A whole project: orbalen run --project myapp --stage staging -- npm run dev\n\n"
             "The command's exit code is passed through. When an AI agent runs it, secrets in the output are masked.",
             "把条目的字段(默认 password)注入子进程环境变量后运行命令。\n\n"
             "单个值:orbalen run gh-token -- gh auth status\n"
             "整个项目:orbalen run --project myapp --stage staging -- npm run dev\n\n"
             "命令的退出码原样返回。由 AI 运行时,输出里出现的密钥会被打码。"});
  Arg& project = c.add(text_option(lang, "project",
                                   {"Project name: inject every variable of one environment (use with --stage)",
                                    "项目名:把该项目某个环境的全部变量注入(和 --stage 一起用)"}));
  project.conflicts = {"env_file"};
  Arg& stage = c.add(text_option(lang, "stage",
                                 {"Environment (development / test / staging / production / custom)",
                                  "环境名(development / test / staging / production / 自定义)"}));
  stage.requires_ids = {"project"};
  Arg& only = c.add(text_option(
      lang, "only",
      {"Only inject these variables (comma-separated). Use it when running another project's program; injecting "
       "everything would also override its own DATABASE_URL and the like",
       "只注入这几个变量(逗号分隔)。给别的项目的程序取值时用,整套注入会把同名的 DATABASE_URL 等一起塞过去"}));
  only.repeatable = true;
  only.comma_split = true;
  only.requires_ids = {"project"};
  Arg& allow_foreign = c.add(flag(lang, "allow_foreign",
                                  {"Inject everything even if the current directory isn't part of the project "
                                   "(refused by default; see --only)",
                                   "当前目录不属于这个项目时也整套注入(默认拒绝,见 --only)"}));
  allow_foreign.requires_ids = {"project"};
  c.add(positional(lang, "selector",
                   {"Item UUID or a word from its title (single value; optional with --env-file / --project)",
                    "条目 UUID 或标题关键词(单个值;给了 --env-file / --project 时可省略)"},
                   false));
  c.add(text_option(
      lang, "env_var",
      {"Environment variable name (default: ORBALEN_VAULT_SECRET)", "注入的环境变量名(默认 ORBALEN_VAULT_SECRET)"}));
  c.add(text_option(lang, "field",
                    {"Field to inject (default: password; also username / notes / totp / url)",
                     "要取的字段(默认 password,也可以 username / notes / totp / url)"}));
  Arg& env_file = c.add(text_option(
      lang, "env_file",
      {"Env file: one NAME=op://[vault/]item/field per line, all resolved and injected (# comments and blank lines "
       "skipped). When given, the item, --field and --env-var are ignored",
       "env 文件:每行 NAME=op://[保险库/]条目/字段,全部解析后注入(# "
       "注释和空行跳过)。给了它就忽略条目、--field、--env-var"},
      ValueKind::path));
  env_file.conflicts = {"project"};
  c.add(flag(lang, "stop_on_lock",
             {"Stop this command when the vault locks or Orbalen quits: TERM first, KILL after 5 seconds. Off by "
              "default, so auto-lock won't interrupt a running migration",
              "保险库锁定或 Orbalen 退出时停掉这个命令:先发 TERM,5 秒后还没退就 "
              "KILL。默认不停,跑到一半的迁移不会被自动锁定打断"}));
  Arg& argv = c.add(
      positional(lang, "argv",
                 {"Command and arguments to run (must come after --)", "要运行的命令和参数(必须放在 -- 后面)"}, false));
  argv.repeatable = true;
  argv.last = true;
  return c;
}

Command copy_command(Lang lang) {
  Command c = command("copy", lang,
                      {"Copy an item's field (default: password) to the clipboard and clear it after N seconds if "
                       "unchanged",
                       "把条目字段(默认 password)复制到剪贴板,N 秒后若没变就清空"});
  c.add(positional(lang, "selector", selector_help, true));
  c.add(text_option(lang, "field", {"Field to copy (default: password)", "要复制的字段(默认 password)"}));
  Arg& clear_after = c.add(text_option(
      lang, "clear_after", {"Seconds before clearing the clipboard (0 = never)", "几秒后清空剪贴板(0 = 不清空)"},
      ValueKind::u64));
  clear_after.default_value = "30";
  return c;
}

Command clear_clipboard_command() {
  Command c = hidden("__clear-clipboard");
  Arg delay = args::positional("delay", ValueKind::u64, "");
  delay.required = true;
  c.add(std::move(delay));
  return c;
}

Command completions_command(Lang lang) {
  Command c =
      command("completions", lang,
              {"Print a shell completion script (doesn't connect to Orbalen). Example: orbalen completions zsh > "
               "~/.zfunc/_orbalen",
               "生成 shell 补全脚本(不连 Orbalen)。例:orbalen completions zsh > ~/.zfunc/_orbalen"});
  Arg& shell = c.add(
      positional(lang, "shell",
                 {"Shell: bash / zsh / fish / powershell / elvish", "shell:bash / zsh / fish / powershell / elvish"},
                 true, ValueKind::word));
  shell.words = {"bash", "elvish", "fish", "powershell", "zsh"};
  return c;
}

Command install_native_host_command(Lang lang) {
  Command c = command("install-native-host", lang,
                      {"Install the native messaging host manifest for the browser extension (all supported browsers "
                       "at once)",
                       "为浏览器扩展写入 native messaging host 清单(一次写全部支持的浏览器)"});
  Arg& ids = c.add(renamed(
      text_option(lang, "extension_ids",
                  {"Browser extension ID, shown on chrome://extensions; repeat for several. Without it, Orbalen's own "
                   "extension is allowed",
                   "浏览器扩展 ID,在 chrome://extensions 页面查看;可重复传;不传则允许 Orbalen 自己的扩展"}),
      "extension-id"));
  ids.value_name = "ID";
  ids.repeatable = true;
  return c;
}

Command create_command(Lang lang) {
  Command c = command("create", lang,
                      {"Create a login item. From a terminal it is written after you confirm in Orbalen; from a "
                       "script or AI agent (no terminal on stdin) it is saved at once and open to AI",
                       "新建登录条目。在终端里要在 Orbalen 弹框里确认后才写入;脚本或 AI 代理调用(标准输入不是终端)时"
                       "直接保存,并对 AI 开放"});
  c.add(positional(lang, "title", {"Title", "标题"}, true));
  c.add(text_option(lang, "username", {"Username", "用户名"}));
  Arg& password = c.add(text_option(
      lang, "password",
      {"Password. On the command line it stays in shell history and shows up in ps; prefer --password-stdin",
       "密码。写在命令行会留在 shell 历史、运行时 ps 也看得到,建议改用 --password-stdin"}));
  password.conflicts = {"password_stdin"};
  Arg& password_stdin = c.add(flag(lang, "password_stdin",
                                   {"Read the password from stdin (a pipe, or hidden input in a terminal)",
                                    "从标准输入读密码(管道,或终端里隐藏输入)"}));
  password_stdin.conflicts = {"password"};
  c.add(text_option(lang, "url", {"Website URL", "网址"}));
  c.add(text_option(lang, "notes", {"Notes", "备注"}));
  return c;
}

Command edit_command(Lang lang) {
  Command c = command("edit", lang,
                      {"Change one field (title / username / password / url / totp / notes); login items only for now. "
                       "Confirmed in Orbalen. An empty value clears the field (the title can't be empty)",
                       "修改一个字段(title / username / password / url / totp / notes),目前只支持登录条目。要在 "
                       "Orbalen 弹框里确认。空值会清空该字段(标题不能为空)"});
  c.add(positional(lang, "selector", unique_selector_help, true));
  c.add(positional(lang, "field",
                   {"Field: title / username / password / url / totp / notes",
                    "字段:title / username / password / url / totp / notes"},
                   true));
  c.add(positional(lang, "value",
                   {"New value. If omitted, read from stdin (a pipe, or hidden input in a terminal); recommended for "
                    "passwords",
                    "新值。省略时从标准输入读(管道,或终端里隐藏输入);密码类字段建议省略"},
                   false));
  return c;
}

Command delete_command(Lang lang) {
  Command c = command("delete", lang,
                      {"Move an item to the trash (restorable in the app). Confirmed in Orbalen",
                       "删除条目(移到回收站,可在 App 里恢复)。要在 Orbalen 弹框里确认"});
  c.add(positional(lang, "selector", unique_selector_help, true));
  return c;
}

}  // namespace

Command cli_command(Lang lang) {
  Command root = command(std::string(program_name), lang, {"Orbalen command-line client", "Orbalen 命令行"});
  root.version = std::string(program_version);
  root.subcommand_required = true;
  root.help_when_empty = true;
  Arg& json = root.add(
      flag(lang, "json", {"Print JSON instead of plain text (for scripts)", "输出 JSON 而不是纯文本(方便脚本处理)"}));
  json.global = true;
  root.exit_status = pick(
      lang, {"0 success; 1 a failure; 2 a command-line error, an empty field where a value is needed, or project "
             "variables that run can't inject; 3 a command that run can't start or wait for; 4 status found Orbalen "
             "locked; 75 the request still waits for your answer in Orbalen. run otherwise ends with its command's "
             "exit code",
             "0 成功;1 失败;2 命令行有误、需要值的字段是空的,或 run 注入不了项目变量;3 run 启动或等待不了命令;4 "
             "status 发现 Orbalen 已锁定;75 请求还在等你在 Orbalen 里答复。其余情况 run 以所跑命令的退出码结束"});
  add_subcommands(root, lang);
  return root;
}

Command& add_subcommands(Command& root, Lang lang) {
  root.add(command("status", lang,
                   {"Check whether Orbalen is running and unlocked", "检查 Orbalen 是否在运行、是否已解锁"}));
  root.add(init_command(lang));
  root.add(list_command(lang));
  root.add(search_command(lang));
  root.add(get_command(lang));
  root.add(request_command(lang));
  root.add(read_command(lang));
  root.add(inject_command(lang));
  root.add(generate_command(lang));
  Command project = command("project", lang, {nullptr, nullptr});
  add_project_subcommands(project, lang);
  project.about = pick(lang, {"Projects: manage development secrets by project × environment × variable, for AI coding "
                              "tools and scripts",
                              "项目:按「项目 × 环境 × 变量名」管理开发密钥,给 AI 编程工具和脚本用"});
  root.add(std::move(project));
  root.add(run_command(lang));
  root.add(copy_command(lang));
  root.add(clear_clipboard_command());
  root.add(completions_command(lang));
  root.add(command("man", lang,
                   {"Print the man page in roff format (doesn't connect to Orbalen). Example: orbalen man > "
                    "~/.local/share/man/man1/orbalen.1",
                    "生成 man 手册(roff 格式,不连 Orbalen)。例:orbalen man > ~/.local/share/man/man1/orbalen.1"}));
  root.add(hidden("native-host"));
  root.add(hidden("mcp"));
  root.add(command("install-mcp-host", lang,
                   {"Register Orbalen with Claude Desktop (adds mcpServers.orbalen to claude_desktop_config.json). AI "
                    "can then use only the items you open to it, while the app is unlocked",
                    "把 Orbalen 注册到 Claude Desktop(写入 claude_desktop_config.json 的 mcpServers.orbalen)。之后 AI "
                    "只能用你开放给它的条目,读取时 App 要已解锁"}));
  root.add(install_native_host_command(lang));
  root.add(create_command(lang));
  root.add(edit_command(lang));
  root.add(delete_command(lang));
  return root;
}

}  // namespace cli
