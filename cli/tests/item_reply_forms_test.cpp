// The item records in their three written and read forms: what the core's
// socket server sends, what the client reads from it, and what --json
// prints of that, byte for byte, for each record with and without its
// optional members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "cli/ipc/replies.hpp"
#include "cli/json_output.hpp"
#include "cli/tests/reply_forms_support.hpp"
#include "safecore/ai_open_request/access_request.hpp"
#include "safecore/socket_requests/cli_items.hpp"

namespace item_reply_forms_test {

namespace ipc = cli::ipc;
namespace socket_requests = safecore::socket_requests;
namespace access = safecore::ai_open_request;
using base::SecretString;

using cli::testing::python_pretty;
using cli::testing::read_back;
using cli::testing::wire_of;

ipc::CliItemSummary full_summary() {
  return {"0190a",       "Mail",           "login", "me@x.test",  {"https://m.test", "https://n.test"},
          1700000000000, {"work", "工作"}, true,    "via_project"};
}
ipc::CliItemSummary bare_summary() {
  return {"0190b", "Note \"x\"", "secure_note", std::nullopt, {}, 0, {}, false, std::nullopt};
}
const std::string full_summary_text =
    R"({"id":"0190a","title":"Mail","kind":"login","username":"me@x.test","urls":["https://m.test",)"
    R"("https://n.test"],"updated_at":1700000000000,"tags":["work","工作"],"ai_readable":true,"access":"via_project"})";
const std::string bare_summary_wire =
    R"({"id":"0190b","title":"Note \"x\"","kind":"secure_note","urls":[],"updated_at":0,"tags":[],)"
    R"("ai_readable":false})";
const std::string bare_summary_shown =
    R"({"id":"0190b","title":"Note \"x\"","kind":"secure_note","username":null,"urls":[],"updated_at":0,)"
    R"("tags":[],"ai_readable":false})";

struct SummaryCase {
  const char* name;
  ipc::CliItemSummary summary;
  std::string wire;
  std::string shown;
};

TEST(ItemReplyForms, ASummaryIsSentReadAndPrintedAsBefore) {
  const SummaryCase cases[] = {
      {"every member", full_summary(), full_summary_text, full_summary_text},
      {"no user name or access", bare_summary(), bare_summary_wire, bare_summary_shown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wire = wire_of([&](base::json::Writer& w) { socket_requests::write_summary(w, c.summary); });
    EXPECT_EQ(wire, c.wire);
    const auto read = read_back<ipc::CliItemSummary>(wire);
    EXPECT_EQ(cli::item_list_json({read}), python_pretty("[" + c.shown + "]"));
  }
}

TEST(ItemReplyForms, AListingIsSentReadAndPrintedAsBefore) {
  const std::vector<std::vector<ipc::CliItemSummary>> listings{{}, {full_summary(), bare_summary()}};
  const std::string wires[] = {
      R"({"items":[],"count":0})",
      R"({"items":[)" + full_summary_text + "," + bare_summary_wire + R"(],"count":2})",
  };
  const std::string shown[] = {"[]", "[" + full_summary_text + "," + bare_summary_shown + "]"};
  for (std::size_t i = 0; i < listings.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string wire = wire_of([&](base::json::Writer& w) {
      socket_requests::write_listing(w, {listings[i], static_cast<std::uint32_t>(listings[i].size())});
    });
    EXPECT_EQ(wire, wires[i]);
    const auto read = read_back<ipc::CliListReply>(wire);
    EXPECT_EQ(read.count, listings[i].size());
    EXPECT_EQ(cli::item_list_json(read.items), python_pretty(shown[i]));
  }
}

ipc::CliItemDetail full_detail() {
  ipc::CliItemDetail item;
  item.id = "0190a1b2-0000-7000-8000-000000000001";
  item.title = "GitHub \"work\"";
  item.kind = "login";
  item.username = SecretString("octo");
  item.password = SecretString("p\u00e4ss\n");
  item.urls = {SecretString("https://github.com"), SecretString("https://gist.github.com")};
  item.totp_seed = SecretString("JBSWY3DPEHPK3PXP");
  item.notes = SecretString("");
  item.selected_field = "password";
  item.selected_field_value = SecretString("p\u00e4ss\n");
  item.selected_value_secret = true;
  item.body = *base::json::parse_value(R"({"fields":[{"k":"v"},[]],"n":3})");
  item.tags = {"dev", "工作"};
  item.ai_readable = true;
  item.ai_use_only = true;
  item.custom_fields = {{"PIN", "concealed", SecretString("1234"), true}, {"", "text", SecretString(""), false}};
  return item;
}

ipc::CliItemDetail bare_detail() {
  ipc::CliItemDetail item;
  item.id = "i";
  item.title = "t";
  item.kind = "secure_note";
  item.body = base::json::Value(base::json::Object{});
  return item;
}

ipc::CliItemDetail selected_without_value() {
  ipc::CliItemDetail item;
  item.id = "j";
  item.title = "db";
  item.kind = "password";
  item.username = SecretString("u");
  item.urls = {SecretString("x")};
  item.selected_field = "notes";
  item.body = *base::json::parse_value(R"({"a":1})");
  item.tags = {"t"};
  item.ai_readable = true;
  return item;
}

struct DetailCase {
  const char* name;
  ipc::CliItemDetail detail;
  std::string wire;
  std::string shown;
};

TEST(ItemReplyForms, AReadItemIsSentReadAndPrintedAsBefore) {
  const std::string full =
      R"({"id":"0190a1b2-0000-7000-8000-000000000001","title":"GitHub \"work\"","kind":"login","username":"octo",)"
      "\"password\":\"p\u00e4ss\\n\",\"urls\":[\"https://github.com\",\"https://gist.github.com\"],"
      R"("totp_seed":"JBSWY3DPEHPK3PXP","notes":"","selected_field":"password",)"
      "\"selected_field_value\":\"p\u00e4ss\\n\","
      R"("body":{"fields":[{"k":"v"},[]],"n":3},"tags":["dev","工作"],"ai_readable":true,"ai_use_only":true,)"
      R"("custom_fields":[{"label":"PIN","type":"concealed","value":"1234"},{"label":"","type":"text","value":""}]})";
  const DetailCase cases[] = {
      {"every member", full_detail(), full, full},
      {"no optional member", bare_detail(),
       R"({"id":"i","title":"t","kind":"secure_note","urls":[],"body":{},"tags":[],"ai_readable":false,)"
       R"("ai_use_only":false})",
       R"({"id":"i","title":"t","kind":"secure_note","username":null,"password":null,"urls":[],"totp_seed":null,)"
       R"("notes":null,"selected_field":null,"selected_field_value":null,"body":{},"tags":[],"ai_readable":false,)"
       R"("ai_use_only":false})"},
      {"a selected field without a value", selected_without_value(),
       R"({"id":"j","title":"db","kind":"password","username":"u","urls":["x"],"selected_field":"notes",)"
       R"("body":{"a":1},"tags":["t"],"ai_readable":true,"ai_use_only":false})",
       R"({"id":"j","title":"db","kind":"password","username":"u","password":null,"urls":["x"],"totp_seed":null,)"
       R"("notes":null,"selected_field":"notes","selected_field_value":null,"body":{"a":1},"tags":["t"],)"
       R"("ai_readable":true,"ai_use_only":false})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wire = wire_of([&](base::json::Writer& w) { socket_requests::write_detail(w, c.detail); });
    EXPECT_EQ(wire, c.wire);
    const auto read = read_back<ipc::CliItemDetail>(wire);
    EXPECT_EQ(std::string(cli::item_detail_json(read).view()), python_pretty(c.shown));
  }
}

struct AccessCase {
  const char* name;
  access::AccessReply reply;
  std::string wire;
  std::string printed;
};

TEST(ItemReplyForms, AnAccessReplyIsSentReadAndPrintedAsBefore) {
  const std::string id = "0190a1b2-0000-7000-8000-000000000001";
  access::AccessReply granted;
  granted.status = "granted";
  granted.request_id = "request:3";
  granted.items = {full_summary(), bare_summary()};
  granted.needs.push_back({"db", "granted", {id}});
  granted.needs.push_back({"mail", "none_found", {}});
  granted.hint = "use it";
  granted.retry_after_seconds = 30;
  access::AccessReply pending;
  pending.status = "pending";
  const AccessCase cases[] = {
      {"every member", granted,
       R"({"status":"granted","request_id":"request:3","items":[)" + full_summary_text + "," + bare_summary_wire +
           R"(],"needs":[{"query":"db","status":"granted","item_ids":[")" + id +
           R"("]},{"query":"mail","status":"none_found","item_ids":[]}],"hint":"use it","retry_after_seconds":30})",
       R"({"status":"granted","request_id":"request:3","items":[)" + full_summary_text + "," + bare_summary_shown +
           R"(],"needs":[{"query":"db","status":"granted","item_ids":[")" + id +
           R"("]},{"query":"mail","status":"none_found","item_ids":[]}],"hint":"use it","retry_after_seconds":30})"},
      {"no optional member", pending, R"({"status":"pending","items":[],"needs":[],"hint":""})",
       R"({"status":"pending","items":[],"needs":[],"hint":""})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wire = wire_of([&](base::json::Writer& w) { access::write_access_reply(w, c.reply); });
    EXPECT_EQ(wire, c.wire);
    const auto read = read_back<ipc::AccessReply>(wire);
    EXPECT_EQ(std::string(cli::access_reply_json(read).view()), python_pretty(c.printed));
  }
}

}  // namespace item_reply_forms_test
