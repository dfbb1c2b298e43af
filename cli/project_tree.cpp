// The `project` family of the command definition.
#include "cli/command_tree.hpp"

namespace cli {

namespace {

using args::Arg;
using args::Command;
using args::ValueKind;
using ipc::Lang;

struct Text {
  const char* en;
  const char* zh;
};

std::string pick(Lang lang, Text text) { return lang == Lang::zh ? text.zh : text.en; }

Arg required_positional(Lang lang, std::string id, Text help) {
  Arg arg = args::positional(std::move(id), ValueKind::text, pick(lang, help));
  arg.required = true;
  return arg;
}

Arg text_option(Lang lang, std::string id, Text help, std::string long_form = {}) {
  Arg arg = args::option(std::move(id), ValueKind::text, pick(lang, help));
  if (!long_form.empty()) arg.long_form = std::move(long_form);
  return arg;
}

Command inner(std::string name, Lang lang, Text about) {
  Command c;
  c.name = std::move(name);
  c.about = pick(lang, about);
  return c;
}

constexpr Text name_help{"Project name or UUID", "项目名或 UUID"};
constexpr Text stage_help{"Environment", "环境名"};
constexpr Text item_help{"Item (UUID or a unique title)", "条目(UUID 或唯一标题)"};

Command get_command(Lang lang) {
  Command c = inner("get", lang,
                    {"Show an environment's variables (names only; --values to include values)",
                     "查看某个环境的变量(默认只列变量名;--values 带值)"});
  c.add(required_positional(lang, "name", {"Project name (item title) or UUID", "项目名(条目标题)或 UUID"}));
  c.add(required_positional(lang, "stage", stage_help));
  c.add(args::flag("values", pick(lang, {"Include values (plain text)", "连值一起输出(明文)"})));
  return c;
}

Command export_command(Lang lang) {
  Command c = inner("export", lang,
                    {"Export an environment as .env text (stdout; files written with -o get mode 0600)",
                     "把某个环境导出成 .env 文本(写标准输出;-o 写出的文件权限 0600)"});
  c.add(required_positional(lang, "name", name_help));
  c.add(required_positional(lang, "stage", stage_help));
  Arg output = args::option("output", ValueKind::path,
                            pick(lang, {"Output file (default: stdout)", "输出文件(默认写标准输出)"}));
  output.short_form = 'o';
  c.add(std::move(output));
  return c;
}

Command set_command(Lang lang) {
  Command c = inner("set", lang,
                    {"Set a variable: orbalen project set myapp DATABASE_URL --stage staging (value read from stdin), "
                     "or copy an item's field with --ref \"Orders DB\" --field connection_string. Confirmed in Orbalen",
                     "设置变量:orbalen project set myapp DATABASE_URL --stage staging(值从标准输入读),或引用条目字段 "
                     "--ref 订单库 --field connection_string。要在 Orbalen 弹框里确认"});
  c.add(required_positional(lang, "name", name_help));
  c.add(required_positional(lang, "key", {"Variable name", "变量名"}));
  c.add(
      text_option(lang, "stage", {"Environment; omit to share across all environments", "环境名;省略 = 所有环境共用"}));
  Arg& value = c.add(text_option(
      lang, "value",
      {"Value. Without this and --ref, it's read from stdin (a pipe, or hidden input in a terminal). Keep secrets off "
       "the command line: they stay in shell history and show up in ps",
       "值。和 --ref 都不给时从标准输入读(管道,或终端里隐藏输入);机密值别写在命令行,会留在 shell 历史、运行时 ps "
       "也看得到"}));
  value.conflicts = {"reference"};
  Arg& reference = c.add(text_option(
      lang, "reference", {"Item to copy from (UUID or a unique title)", "引用条目(UUID 或唯一标题)"}, "ref"));
  reference.requires_ids = {"field"};
  c.add(text_option(lang, "field",
                    {"Field to copy (password / host / connection_string / token …)",
                     "引用的字段名(password / host / connection_string / token …)"}));
  c.add(args::flag("plain", pick(lang, {"Mark as not secret (secret by default)", "标为非机密(默认机密)"})));
  c.add(text_option(lang, "description", {"Description", "说明"}));
  return c;
}

Command unset_command(Lang lang) {
  Command c = inner("unset", lang,
                    {"Remove a variable (with --stage, only that environment's value). Confirmed in Orbalen",
                     "删除变量(给 --stage 只删该环境的值)。要在 Orbalen 弹框里确认"});
  c.add(required_positional(lang, "name", name_help));
  c.add(required_positional(lang, "key", {"Variable name", "变量名"}));
  c.add(text_option(lang, "stage", {"Environment; omit to remove the whole variable", "环境名;省略 = 删整个变量"}));
  return c;
}

Command link_command(Lang lang) {
  Command c = inner("link", lang,
                    {"Link an item to an environment with a role: orbalen project link myapp production \"Deploy "
                     "server\" --as deploy. Confirmed in Orbalen",
                     "把条目挂到某个环境,并给它一个角色:orbalen project link myapp production 部署机 --as "
                     "部署机。要在 Orbalen 弹框里确认"});
  c.add(required_positional(lang, "name", name_help));
  c.add(
      required_positional(lang, "stage", {"Environment (aliases like prod work)", "环境名(认 prod / 线上 这类别名)"}));
  c.add(required_positional(lang, "item", item_help));
  c.add(
      text_option(lang, "label", {"Role or purpose; defaults to the item title", "角色 / 用途;省略用条目标题"}, "as"));
  return c;
}

Command unlink_command(Lang lang) {
  Command c = inner("unlink", lang,
                    {"Unlink an item (the item itself is kept). Confirmed in Orbalen",
                     "取消关联(条目本身不删)。要在 Orbalen 弹框里确认"});
  c.add(required_positional(lang, "name", name_help));
  c.add(required_positional(lang, "stage", stage_help));
  c.add(required_positional(lang, "item", item_help));
  return c;
}

Command env_command(Lang lang) {
  Command c = inner("env", lang,
                    {"Create or update an environment: orbalen project env myapp staging --url "
                     "https://staging.example.com. Confirmed in Orbalen",
                     "新建或更新一个环境:orbalen project env myapp staging --url "
                     "https://staging.myapp.example。要在 Orbalen 弹框里确认"});
  c.add(required_positional(lang, "name", name_help));
  c.add(required_positional(lang, "stage",
                            {"Environment (development / test / staging / production / custom)",
                             "环境名(development / test / staging / production / 自定义)"}));
  c.add(text_option(lang, "url", {"Entry URL (omit to keep)", "入口地址(省略 = 不改)"}));
  return c;
}

Command open_command() {
  Command c;
  c.name = "open";
  c.hidden = true;
  for (const char* id : {"name", "stage"}) {
    Arg arg = args::positional(id, ValueKind::text, "");
    arg.required = true;
    c.add(std::move(arg));
  }
  Arg duration = args::option("duration", ValueKind::text, "");
  duration.long_form = "for";
  duration.default_value = "1h";
  c.add(std::move(duration));
  return c;
}

}  // namespace

Command& add_project_subcommands(Command& project, Lang lang) {
  project.subcommand_required = true;
  project.help_when_empty = true;
  project.add(inner(
      "list", lang,
      {"List projects: environments and their variable names (no values)", "列出项目:环境和每个环境的变量名(不含值)"}));
  project.add(get_command(lang));
  project.add(export_command(lang));
  project.add(set_command(lang));
  project.add(unset_command(lang));
  project.add(link_command(lang));
  project.add(unlink_command(lang));
  project.add(env_command(lang));
  project.add(open_command());
  return project;
}

}  // namespace cli
