// list, search, get, read, inject and the write commands, run as the real
// program against the scripted core; the table and text views directly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <expected>
#include <fstream>
#include <functional>
#include <sstream>

#include "cli/commands/item_read_commands.hpp"
#include "cli/ipc/replies.hpp"
#include "cli/tests/command_fixture.hpp"

namespace item_commands_test {

namespace ipc = cli::ipc;
using platform::testing::Answer;
using platform::testing::FakeCore;
using platform::testing::reply_data;
using platform::testing::reply_error;
using platform::testing::request_type;

template <class R>
Answer record_reply(const R& record) {
  return reply_data(ipc::write_record(record).view());
}

// cli_resolve_ref and cli_resolve_refs answered as the core answers them,
// each reference by `resolve` (its value, or its error text); a batch stops
// at the first failure.
using ResolveOne = std::function<std::expected<std::string, std::string>(const std::string&)>;
Answer reference_reply(std::string_view request, const ResolveOne& resolve) {
  const auto sent = nlohmann::json::parse(request);
  if (sent.value("type", "") != "cli_resolve_refs") {
    auto one = resolve(sent.value("reference", ""));
    if (!one) return reply_error(one.error());
    ipc::ResolveReply resolved;
    resolved.value = base::SecretString(*one);
    return record_reply(resolved);
  }
  ipc::ResolveManyReply many;
  for (const auto& reference : sent["references"]) {
    auto one = resolve(reference.get<std::string>());
    if (!one) {
      many.error = one.error();
      break;
    }
    many.results.push_back(ipc::ResolveReply{base::SecretString(*one)});
  }
  return record_reply(many);
}

ipc::CliItemSummary summary(std::string title, std::string kind, std::optional<std::string> user,
                            std::vector<std::string> urls) {
  ipc::CliItemSummary item;
  item.id = "0190-" + title.substr(0, 3);
  item.title = std::move(title);
  item.kind = std::move(kind);
  item.username = std::move(user);
  item.urls = std::move(urls);
  return item;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ItemCommands : public cli::testing::CommandFixture {};

TEST(ItemTable, ColumnsCutsAndWideCharacters) {
  const std::string forty(40, 't');
  const std::string forty_one = std::string(41, 'u');
  auto table = cli::item_table(ipc::Lang::en,
                               {summary(forty, "login", "me@example.com", {"https://a.example", "https://b"}),
                                summary("x", "note", std::nullopt, {})},
                               false);
  EXPECT_EQ(table, "KIND   TITLE" + std::string(35, ' ') + "  USERNAME        URL\n" + "Login  " + forty +
                       "  me@example.com  https://a.example\n" + "note   x" + std::string(39, ' ') + "  -" +
                       std::string(13, ' ') + "  -\n");
  table = cli::item_table(ipc::Lang::en, {summary(forty_one, "login", "u", {})}, false);
  EXPECT_NE(table.find(std::string(39, 'u') + "\u2026  "), std::string::npos) << table;

  std::string thirty_wide;
  for (int i = 0; i < 30; ++i) thirty_wide += "密";
  table = cli::item_table(ipc::Lang::zh, {summary(thirty_wide, "login", "u", {})}, false);
  EXPECT_NE(table.find(thirty_wide + "  u "), std::string::npos) << "not cut, wider than the header";
  EXPECT_TRUE(table.starts_with("类型      标题" + std::string(36, ' ') + "  用户名  网址\n")) << table;
}

TEST(ItemTable, EmptyAndJson) {
  EXPECT_EQ(cli::item_table(ipc::Lang::en, {}, false), "(no items)\n");
  EXPECT_EQ(cli::item_table(ipc::Lang::zh, {}, false), "(没有条目)\n");
  EXPECT_EQ(cli::item_table(ipc::Lang::en, {}, true), "[]\n");
  auto item = summary("Mail", "login", std::nullopt, {"https://mail"});
  item.access = "this_unlock";
  const auto json = nlohmann::json::parse(cli::item_table(ipc::Lang::en, {item}, true));
  ASSERT_EQ(json.size(), 1u);
  EXPECT_TRUE(json[0]["username"].is_null());
  EXPECT_EQ(json[0]["access"], "this_unlock");
  std::vector<std::string> keys;
  for (auto& [key, value] : json[0].items()) keys.push_back(key);
  EXPECT_EQ(keys.size(), 9u);
}

TEST(ItemText, RowsAndHiddenValues) {
  ipc::CliItemDetail item;
  item.id = "id-1";
  item.title = "Mail";
  item.kind = "login";
  item.username = "me";
  item.password = base::SecretString("pässword");
  item.urls = {"https://a", "https://b"};
  item.totp_seed = base::SecretString("JBSWY3DPEHPK3PXP");
  item.notes = base::SecretString("line 1\nline 2");
  item.custom_fields.push_back({"PIN", "password", base::SecretString("1234")});
  item.custom_fields.push_back({"Floor", "text", base::SecretString("3")});
  const std::string text = cli::format_item_text(ipc::Lang::en, item);
  EXPECT_EQ(text,
            "ID:       id-1\nTitle:    Mail\nKind:     Login\nUsername: me\n"
            "Password: 8 characters (use --field password to print it)\nURL:      https://a, https://b\n"
            "2FA code: set up (use --field totp to print the current code)\nNotes:    line 1\nline 2\n"
            "PIN: (hidden; use --field 'PIN' to print it)\nFloor: 3");
  EXPECT_EQ(text.find("JBSW"), std::string::npos);
  item.ai_use_only = true;
  const std::string zh = cli::format_item_text(ipc::Lang::zh, item);
  EXPECT_NE(zh.find("密码:   (可用不可见"), std::string::npos) << zh;
  EXPECT_EQ(zh.find("个字符"), std::string::npos);
}

TEST(Template, PlaceholdersAndPassThrough) {
  std::vector<std::string> asked;
  auto resolve = [&](std::string_view reference) -> std::expected<base::SecretString, std::string> {
    asked.emplace_back(reference);
    if (reference == "op://bad/x") return std::unexpected(std::string("not_found: no"));
    return base::SecretString("<" + std::string(reference.substr(5)) + ">");
  };
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"a={{op://i/f}} b={{  op://j/g \t}}", "a=<i/f> b=<j/g>"},
      {"p={{ project://p/dev/K }} w={{word}}", "p={{ project://p/dev/K }} w={{word}}"},
      {"x={{op://i/f}} tail {{ op://never", "x=<i/f> tail {{ op://never"},
      {"{{op://v/{{op://i/f}}", "<v/{{op://i/f>"},
      {"no braces", "no braces"},
  };
  for (const auto& c : cases) {
    auto filled = cli::fill_template(c.in, resolve);
    ASSERT_TRUE(filled) << c.in;
    EXPECT_EQ(filled->view(), c.out) << c.in;
  }
  auto failed = cli::fill_template("a={{op://i/f}} b={{op://bad/x}}", resolve);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "not_found: no");
}

TEST_F(ItemCommands, ListAndSearchOutputs) {
  FakeCore core;
  ipc::CliListReply listing;
  listing.items = {summary("Mail", "login", "me", {"https://mail"})};
  listing.count = 1;
  core.set_script([&](std::string_view request) {
    if (request_type(request) == "cli_search") return record_reply(ipc::CliListReply{});
    return record_reply(listing);
  });
  auto run = run_orbalen({{"list", "--kind", "login"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "KIND   TITLE  USERNAME  URL\nLogin  Mail   me        https://mail\n");
  EXPECT_EQ(last_request(core, "cli_list")["kind"], "login");
  EXPECT_EQ(last_request(core, "cli_list")["id"], "cli");

  run = run_orbalen({{"search", "nothing"}, "en", "agent"});
  EXPECT_EQ(run.out, "(no items)\n");
  EXPECT_TRUE(run.err.starts_with("Items that aren't open to AI")) << run.err;
  EXPECT_EQ(last_request(core, "cli_search")["id"], "mcp");
  EXPECT_EQ(last_request(core, "cli_search")["client"], "orbalen run");
  run = run_orbalen({{"search", "nothing", "--json"}, "en", "agent"});
  EXPECT_EQ(run.out, "[]\n");
  EXPECT_TRUE(run.err.empty()) << run.err;
  run = run_orbalen({{"search", "nothing"}, "zh", "human"});
  EXPECT_EQ(run.out, "(没有条目)\n");
  EXPECT_TRUE(run.err.empty()) << run.err;
}

ipc::CliItemDetail detail_with_field(std::optional<std::string> field, std::optional<std::string> value) {
  ipc::CliItemDetail item;
  item.id = "id-1";
  item.title = "Mail";
  item.kind = "login";
  item.selected_field = std::move(field);
  if (value) item.selected_field_value = base::SecretString(*value);
  return item;
}

TEST_F(ItemCommands, GetFieldAndItsEmptyCase) {
  FakeCore core;
  struct Case {
    ipc::CliItemDetail reply;
    std::vector<std::string> arguments;
    std::string lang;
    int status;
    std::string out;
    std::string err;
  };
  std::vector<Case> cases;
  cases.push_back(
      {detail_with_field("password", "s3cret"), {"get", "Mail", "--field", "password"}, "en", 0, "s3cret\n", ""});
  cases.push_back({detail_with_field("password", ""), {"get", "Mail", "--field", "password"}, "en", 0, "\n", ""});
  cases.push_back({detail_with_field("totp", std::nullopt),
                   {"get", "Mail", "--field", "totp"},
                   "en",
                   1,
                   "",
                   "orbalen: Field totp is empty\n"});
  cases.push_back({detail_with_field("totp", std::nullopt),
                   {"get", "Mail", "--field", "totp"},
                   "zh",
                   1,
                   "",
                   "orbalen: 字段 totp 是空的\n"});
  cases.push_back({detail_with_field(std::nullopt, std::nullopt),
                   {"get", "Mail"},
                   "en",
                   0,
                   "ID:       id-1\nTitle:    Mail\nKind:     Login\n",
                   ""});
  for (const auto& c : cases) {
    core.queue(record_reply(c.reply));
    auto run = run_orbalen({c.arguments, c.lang});
    EXPECT_EQ(run.status, c.status) << c.arguments.back();
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  const auto sent = last_request(core, "cli_get");
  EXPECT_FALSE(sent.contains("for_run"));
  EXPECT_EQ(sent["selector"], "Mail");

  core.queue(record_reply(detail_with_field(std::nullopt, std::nullopt)));
  auto run = run_orbalen({{"get", "Mail", "--json"}});
  EXPECT_EQ(nlohmann::json::parse(run.out)["title"], "Mail");
}

// The core's failure is worded by its code alone: the words after it are
// only shown, and a text without a code (an old debug form) is shown whole.
TEST_F(ItemCommands, TheCoresFailuresAreWordedByTheirCode) {
  FakeCore core;
  struct Case {
    std::string error;
    std::string lang;
    std::string err;
  };
  const Case cases[] = {
      {"corrupted: item 7 does not open", "en", "orbalen: The vault is damaged: item 7 does not open\n"},
      {"corrupted: item 7 does not open", "zh", "orbalen: 密码库已损坏:item 7 does not open\n"},
      {"internal error: io_failed: disk full", "en", "orbalen: Couldn't read or write a file: disk full\n"},
      {"unavailable: the sync server is down", "en", "orbalen: Not available right now: the sync server is down\n"},
      {"sync_conflict: anything at all", "en", "orbalen: Sync conflict; try again\n"},
      {"invalid_argument: the label is empty", "en", "orbalen: the label is empty\n"},
      {"internal error: get_item: item version conflict", "en", "orbalen: item version conflict\n"},
      {"Corrupted(\"x\")", "en", "orbalen: Corrupted(\"x\")\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    core.queue(reply_error(c.error));
    auto run = run_orbalen({{"get", "Mail"}, c.lang});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(ItemCommands, AgentMeetsTheOpenRequestFallback) {
  FakeCore core;
  struct Case {
    std::string status;
    int exit;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"waiting", 75, "Asked the user to pick \"Stripe\" in Orbalen; no answer yet."},
      {"denied", 1, "The user didn't allow \"Stripe\" in commands."},
      {"none_found", 1, "No item \"Stripe\" in the vault"},
      {"expired", 1, "The request for \"Stripe\" expired"},
  };
  for (const auto& c : cases) {
    core.queue(reply_error("not_found: no visible item"));
    ipc::AccessReply access;
    access.status = c.status;
    core.queue(record_reply(access));
    auto run = run_orbalen({{"get", "Stripe"}, "en", "agent"});
    EXPECT_EQ(run.status, c.exit) << c.status;
    EXPECT_TRUE(run.err.starts_with("[orbalen] \"Stripe\" isn't open to AI; asked the user to decide in Orbalen…\n"))
        << run.err;
    EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
  }
  const auto asked = last_request(core, "ai_request_access");
  EXPECT_EQ(asked["id"], "mcp");
  EXPECT_EQ(asked["needs"][0]["name"], "Stripe");
  EXPECT_EQ(asked["needs"][0]["reason"], "To use in a command (orbalen run, read it)");

  // Granted: the same read once more, and its answer printed.
  core.queue(reply_error("not_found: no visible item"));
  ipc::AccessReply granted;
  granted.status = "granted";
  core.queue(record_reply(granted));
  core.queue(record_reply(detail_with_field("password", "pw")));
  auto run = run_orbalen({{"get", "Stripe", "--field", "password"}, "zh", "agent"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "pw\n");
  EXPECT_NE(run.err.find("「Stripe」没开放给 AI"), std::string::npos);

  // A person never meets it.
  core.queue(reply_error("not_found: no visible item"));
  run = run_orbalen({{"get", "Stripe"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orbalen: no visible item\n");
}

TEST_F(ItemCommands, ReadAndInjectResolveReferences) {
  FakeCore core;
  core.set_script([](std::string_view request) {
    return reference_reply(request, [](const std::string& reference) -> std::expected<std::string, std::string> {
      if (reference == "op://Missing/password") return std::unexpected(std::string("not_found: nothing matches"));
      return "v[" + reference.substr(5) + "]";
    });
  });
  auto run = run_orbalen({{"read", "op://Mail/password"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "v[Mail/password]\n");
  EXPECT_FALSE(last_request(core, "cli_resolve_ref").contains("for_run"));

  run = run_orbalen({{"inject"}, "en", "human", "A={{ op://Mail/password }}\nB={{project://p/dev/B}}\n"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "A=v[Mail/password]\nB={{project://p/dev/B}}\n");

  run = run_orbalen({{"inject"}, "en", "human", "A={{op://Mail/password}} B={{op://Missing/password}}"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.empty()) << "one failed reference, no output";
  EXPECT_EQ(run.err, "orbalen: Couldn't fill in op://Missing/password: nothing matches\n") << "names the reference";

  run = run_orbalen({{"inject", "-i", (dir_ / "absent.tpl").string()}});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("orbalen: Can't read template ")) << run.err;
}

TEST_F(ItemCommands, InjectOutputIsPrivateOverAFileAndOverALink) {
  FakeCore core;
  core.set_script([](std::string_view request) {
    return reference_reply(
        request, [](const std::string&) -> std::expected<std::string, std::string> { return std::string("s3cret"); });
  });
  const auto template_file = dir_ / "in.tpl";
  std::ofstream(template_file) << "K={{op://Mail/password}}\n";

  const auto existing = dir_ / "existing.env";
  std::ofstream(existing) << "a much longer earlier content\n";
  ::chmod(existing.c_str(), 0644);
  auto run = run_orbalen({{"inject", "-i", template_file.string(), "-o", existing.string()}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(file_text(existing), "K=s3cret\n");
  EXPECT_EQ(std::filesystem::status(existing).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const auto victim = dir_ / "victim.txt";
  std::ofstream(victim) << "keep me\n";
  const auto link = dir_ / "planted.env";
  std::filesystem::create_symlink(victim, link);
  run = run_orbalen({{"inject", "--in", template_file.string(), "--out", link.string()}});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(std::filesystem::is_symlink(link)) << "the link itself is replaced";
  EXPECT_EQ(file_text(link), "K=s3cret\n");
  EXPECT_EQ(file_text(victim), "keep me\n");
}

ipc::CliWriteReply write_reply(std::optional<std::string> action, std::optional<std::string> hint = std::nullopt) {
  ipc::CliWriteReply reply;
  reply.id = "id-9";
  reply.title = "Mail";
  reply.action = std::move(action);
  reply.hint = std::move(hint);
  return reply;
}

TEST_F(ItemCommands, CreateSendsWhatWasGivenAndReportsWhatTheCoreDid) {
  FakeCore core;
  core.queue(record_reply(write_reply(std::nullopt)));
  auto run = run_orbalen({{"create", "Mail", "--username", "me", "--password-stdin"}, "en", "human", "secret\n"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Created: Mail (id-9)\n");
  auto sent = last_request(core, "cli_create");
  EXPECT_EQ(sent["id"], "cli");
  EXPECT_EQ(sent["title"], "Mail");
  EXPECT_EQ(sent["username"], "me");
  EXPECT_EQ(sent["password"], "secret");
  EXPECT_TRUE(sent["url"].is_null());
  EXPECT_TRUE(sent["notes"].is_null());
  EXPECT_FALSE(sent.contains("totp"));

  const auto before = core.requests().size();
  run = run_orbalen({{"create", "Mail", "--password-stdin"}, "zh", "human", "\n"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orbalen: 没有读到密码:用管道传入,或在提示后输入\n");
  EXPECT_EQ(core.requests().size(), before) << "nothing sent";

  struct Case {
    ipc::CliWriteReply reply;
    std::vector<std::string> arguments;
    std::string caller;
    int status;
    std::string out;
    std::string err_part;
  };
  const std::vector<Case> cases = {
      {write_reply("linked_existing"), {"create", "Mail"}, "human", 0, "Linked: Mail (id-9)\n", ""},
      {write_reply("needs_decision", "Pick one in Orbalen"),
       {"create", "Mail"},
       "agent",
       75,
       "",
       "Pick one in Orbalen\n"},
      {write_reply("pending_decision", "Still waiting"), {"create", "Mail"}, "agent", 75, "", "Still waiting\n"},
      {write_reply("cancelled", "You cancelled it"), {"create", "Mail"}, "human", 1, "", "You cancelled it"},
      {write_reply("created"),
       {"create", "Mail", "--json", "--password", "pw"},
       "human",
       0,
       "{\"id\":\"id-9\",\"title\":\"Mail\"}\n",
       "values on the command line stay in shell history"},
  };
  for (const auto& c : cases) {
    core.queue(record_reply(c.reply));
    run = run_orbalen({c.arguments, "en", c.caller});
    EXPECT_EQ(run.status, c.status) << c.reply.action.value_or("");
    EXPECT_EQ(run.out, c.out);
    EXPECT_NE(run.err.find(c.err_part), std::string::npos) << run.err;
  }
  sent = last_request(core, "cli_create");
  EXPECT_EQ(sent["password"], "pw");
  core.queue(record_reply(write_reply(std::nullopt)));
  run_orbalen({{"create", "Mail"}, "en", "agent"});
  sent = last_request(core, "cli_create");
  EXPECT_EQ(sent["id"], "mcp") << "the confirmation names the agent";
  EXPECT_EQ(sent["client"], "orbalen run");
  EXPECT_TRUE(sent["password"].is_null());
}

TEST_F(ItemCommands, EditAndDelete) {
  FakeCore core;
  core.set_script([](std::string_view) { return record_reply(write_reply(std::nullopt)); });
  auto run = run_orbalen({{"edit", "Mail", "url", "https://new"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Updated: Mail · url (id-9)\n");
  EXPECT_TRUE(run.err.empty()) << run.err;
  run = run_orbalen({{"edit", "Mail", "totp", "JBSW"}, "zh"});
  EXPECT_EQ(run.out, "已更新:Mail · totp (id-9)\n");
  EXPECT_NE(run.err.find("省略新值即从标准输入读"), std::string::npos) << run.err;
  run = run_orbalen({{"edit", "Mail", "password"}, "en", "human", "two\nlines\r\n"});
  EXPECT_EQ(last_request(core, "cli_update")["value"], "two\nlines");
  run = run_orbalen({{"edit", "Mail", "title", ""}});
  EXPECT_EQ(last_request(core, "cli_update")["value"], "");

  run = run_orbalen({{"delete", "Mail", "--json"}, "en", "agent"});
  EXPECT_EQ(run.out, "{\"id\":\"id-9\",\"title\":\"Mail\"}\n");
  EXPECT_EQ(last_request(core, "cli_delete")["id"], "mcp");
  run = run_orbalen({{"delete", "Mail"}, "zh"});
  EXPECT_EQ(run.out, "已移入回收站:Mail (id-9)\n");
}

TEST_F(ItemCommands, RequestByAPersonWithoutTheAppAsksNothingElse) {
  // No app: the as-AI probe answers no, and nothing starts or waits.
  auto run = run_orbalen({{"request", "--name", "Mail"}, "zh", "human"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orbalen: orbalen request 是给 AI 用的:你自己直接在 Orbalen 里看就行\n");
}

TEST_F(ItemCommands, RequestIsForAgents) {
  FakeCore core;
  core.set_script([](std::string_view request) {
    if (request_type(request) == "get_status")
      return reply_data(R"({"running":true,"unlocked":true,"protocol_version":1,"as_ai":false})");
    ipc::AccessReply reply;
    reply.status = nlohmann::json::parse(request)["needs"][0].value("reason", "granted");
    if (reply.status == "granted") reply.items = {summary("Mail", "login", std::nullopt, {})};
    reply.hint = "a hint";
    return record_reply(reply);
  });
  auto run = run_orbalen({{"request", "--name", "Mail"}, "en", "human"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "orbalen: orbalen request is for AI agents; you can just look in Orbalen yourself\n");
  EXPECT_TRUE(last_request(core, "ai_request_access").is_null());

  run = run_orbalen({{"request", "--reason", "x"}, "en", "agent"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("orbalen: Give at least one of --name")) << run.err;

  struct Case {
    std::string status;
    int exit;
  };
  for (const Case& c : std::vector<Case>{{"granted", 0}, {"waiting", 75}, {"denied", 1}, {"none_found", 1}}) {
    run = run_orbalen({{"request", "--host", "db.internal", "--reason", c.status}, "en", "agent"});
    EXPECT_EQ(run.status, c.exit) << c.status;
    EXPECT_TRUE(run.out.starts_with(c.status + "\n")) << run.out;
    EXPECT_EQ(run.err, "a hint\n");
  }
  run = run_orbalen({{"request", "--name", "Mail", "--reason", "granted", "--json"}, "en", "agent"});
  EXPECT_EQ(nlohmann::json::parse(run.out)["items"][0]["title"], "Mail");
  const auto sent = last_request(core, "ai_request_access");
  EXPECT_EQ(sent["id"], "mcp");
  EXPECT_FALSE(sent["needs"][0].contains("host"));
  EXPECT_FALSE(sent.contains("link_to"));
}

TEST_F(ItemCommands, CopyFetchesByTheCallersRuleBeforeTheClipboard) {
  FakeCore core;
  struct Case {
    Answer reply;
    std::string caller;
    std::string lang;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {reply_error("not_found: nothing"), "human", "en", 1, "orbalen: item not found\n"},
      {reply_error("ambiguous: 2 items match"), "human", "en", 1, "orbalen: 2 items match\n"},
      {record_reply(detail_with_field("password", "")), "human", "zh", 2, "orbalen: 字段 password 是空的\n"},
      {record_reply(detail_with_field("password", std::nullopt)), "agent", "en", 2,
       "orbalen: Field password is empty\n"},
      {record_reply(detail_with_field("password", "pw")), "human", "en", 1,
       "orbalen: Can't write to the clipboard: no X display (DISPLAY is not set)\n"},
  };
  for (const auto& c : cases) {
    core.queue(c.reply);
    auto run = run_orbalen({{"copy", "Mail"}, c.lang, c.caller});
    EXPECT_EQ(run.status, c.status) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(run.out.empty());
  }
  auto sent = last_request(core, "cli_get");
  EXPECT_EQ(sent["id"], "cli");
  EXPECT_EQ(sent["for_run"], true);
  EXPECT_EQ(sent["field"], "password");
  core.queue(record_reply(detail_with_field("pin", "1234")));
  run_orbalen({{"copy", "Mail", "--field", "pin"}, "en", "agent"});
  sent = last_request(core, "cli_get");
  EXPECT_EQ(sent["id"], "mcp") << "an agent's copy is one of its reads";
  EXPECT_FALSE(sent.contains("for_run")) << "so a use-only value stays masked";
  EXPECT_EQ(sent["field"], "pin");
}

}  // namespace item_commands_test
