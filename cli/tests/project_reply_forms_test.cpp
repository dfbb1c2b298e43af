// The project records in their three written and read forms: what the
// core's socket server sends, what the client reads from it, and what
// --json prints of that, byte for byte, with and without optional members.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/json/writer.hpp"
#include "cli/ipc/replies.hpp"
#include "cli/json_output.hpp"
#include "cli/tests/reply_forms_support.hpp"
#include "safecore/native_socket/project_reads.hpp"

namespace project_reply_forms_test {

namespace ipc = cli::ipc;
namespace native = safecore::native_socket;
using base::SecretString;

using cli::testing::python_pretty;
using cli::testing::read_back;
using cli::testing::wire_of;

// The first project has its optional members, the second has none. Between its two stages the
// first also covers a grant that is present and one that is absent.
std::vector<ipc::ProjectSummary> two_projects() {
  ipc::ProjectSummary web{"p1", "web", "git@x:web", true, 3, {}};
  web.stages.push_back({"dev", false, 1700000000, {"DB", "API"}});
  web.stages.push_back({"prod", false, std::nullopt, {}});
  return {web, ipc::ProjectSummary{"p2", "bare", std::nullopt, false, 0, {}}};
}

TEST(ProjectReplyForms, AProjectListingIsSentReadAndPrintedAsBefore) {
  // The three lists are matched by index: the records, the text sent for them, and the JSON
  // printed. The first entry is the empty listing.
  const std::vector<std::vector<ipc::ProjectSummary>> listings{{}, two_projects()};
  const std::string wires[] = {
      R"({"items":[],"count":0})",
      R"({"items":[{"id":"p1","title":"web","repo":"git@x:web","ai_readable":true,"version":3,"stages":[)"
      R"({"stage":"dev","protected":false,"granted_until":1700000000,"keys":["DB","API"]},)"
      R"({"stage":"prod","protected":false,"keys":[]}]},)"
      R"({"id":"p2","title":"bare","ai_readable":false,"version":0,"stages":[]}],"count":2})",
  };
  // Two things differ from the sent text. The printed form is only the array, without `items` and
  // `count`, and an absent `granted_until` or `repo` is written as null where the sent text leaves
  // it out.
  const std::string printed[] = {
      "[]",
      R"([{"id":"p1","title":"web","repo":"git@x:web","ai_readable":true,"version":3,"stages":[)"
      R"({"stage":"dev","protected":false,"granted_until":1700000000,"keys":["DB","API"]},)"
      R"({"stage":"prod","protected":false,"granted_until":null,"keys":[]}]},)"
      R"({"id":"p2","title":"bare","repo":null,"ai_readable":false,"version":0,"stages":[]}])",
  };
  for (std::size_t i = 0; i < listings.size(); ++i) {
    SCOPED_TRACE(i);
    // The count isn't derived by the writer; it is passed in beside the items, so the caller must
    // keep the two in step.
    const std::string wire = wire_of([&](base::json::Writer& w) {
      native::write_project_listing(w, {listings[i], static_cast<std::uint32_t>(listings[i].size())});
    });
    EXPECT_EQ(wire, wires[i]);
    // Printing starts from what was read back, not from the original records. A member that is
    // sent but not read would therefore show up as a difference in the printed text.
    const auto read = read_back<ipc::ProjectListReply>(wire);
    EXPECT_EQ(read.count, listings[i].size());
    // The compact expectation is laid out by Python before the comparison, so indentation and line
    // breaks are checked as well as content.
    EXPECT_EQ(cli::project_list_json(read.items), python_pretty(printed[i]));
  }
}

// Fills the optional members, then adds a second variable and a second link that lack most of
// theirs, so both cases appear in one reply.
ipc::ProjectGetReply full_environment() {
  ipc::ProjectGetReply reply;
  reply.project_id = "p1";
  reply.project = "web";
  reply.stage = "dev";
  reply.base_url = "https://api.test";
  reply.is_protected = true;
  reply.granted_until = 1700000000;
  ipc::ProjectVariableReply db;
  db.key = "DB";
  db.secret = true;
  db.description = "db";
  db.value = SecretString("s3");
  db.ref_item_id = "i1";
  db.ref_field = "password";
  db.also_set_in = {"prod"};
  // Only the key and the error are set. `secret` is then sent as false and `also_set_in` as an
  // empty list; neither is left out.
  ipc::ProjectVariableReply unset;
  unset.key = "X";
  unset.error = "unset";
  reply.variables = {db, unset};
  reply.links.push_back({"i1", "box", "db", "database", "h", 5432, "d", "u", "https://u"});
  // The label is empty but present, so it is sent as `""`, while the seven absent members after it
  // are not sent at all.
  reply.links.push_back(
      {"i2", "", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  reply.repo = "git@x:web";
  return reply;
}

// No optional member is set, yet both lists must still be written, as `[]`.
ipc::ProjectGetReply bare_environment() {
  ipc::ProjectGetReply reply;
  reply.project_id = "p2";
  reply.project = "bare";
  reply.stage = "prod";
  return reply;
}

// The reply is the input; `wire` is the exact text sent for it, and `printed` is the compact form
// of what --json shows after reading that text.
struct EnvironmentCase {
  const char* name;
  ipc::ProjectGetReply reply;
  std::string wire;
  std::string printed;
};

TEST(ProjectReplyForms, AnEnvironmentIsSentReadAndPrintedAsBefore) {
  // In the printed text, a variable's absent members and a link's absent title and kind become
  // null, but the link's absent host, port, database, username and URL are left out. `repo` is
  // sent but never printed here.
  const EnvironmentCase cases[] = {
      {"every member", full_environment(),
       R"({"project_id":"p1","project":"web","stage":"dev","base_url":"https://api.test","protected":true,)"
       R"("granted_until":1700000000,"variables":[{"key":"DB","secret":true,"description":"db","value":"s3",)"
       R"("ref_item_id":"i1","ref_field":"password","also_set_in":["prod"]},)"
       R"({"key":"X","secret":false,"error":"unset","also_set_in":[]}],)"
       R"("links":[{"item_id":"i1","label":"box","title":"db","kind":"database","host":"h","port":5432,)"
       R"("database":"d","username":"u","url":"https://u"},{"item_id":"i2","label":""}],"repo":"git@x:web"})",
       R"({"project_id":"p1","project":"web","stage":"dev","base_url":"https://api.test","protected":true,)"
       R"("granted_until":1700000000,"variables":[{"key":"DB","secret":true,"description":"db","value":"s3",)"
       R"("error":null,"ref_item_id":"i1","ref_field":"password","also_set_in":["prod"]},)"
       R"({"key":"X","secret":false,"description":null,"value":null,"error":"unset","ref_item_id":null,)"
       R"("ref_field":null,"also_set_in":[]}],)"
       R"("links":[{"item_id":"i1","label":"box","title":"db","kind":"database","host":"h","port":5432,)"
       R"("database":"d","username":"u","url":"https://u"},{"item_id":"i2","label":"","title":null,"kind":null}]})"},
      {"no optional member", bare_environment(),
       R"({"project_id":"p2","project":"bare","stage":"prod","protected":false,"variables":[],"links":[]})",
       R"({"project_id":"p2","project":"bare","stage":"prod","base_url":null,"protected":false,)"
       R"("granted_until":null,"variables":[],"links":[]})"},
  };
  for (const auto& c : cases) {
    // Names the case in any failure below, since both go through the same checks.
    SCOPED_TRACE(c.name);
    const std::string wire = wire_of([&](base::json::Writer& w) { native::write_project_get(w, c.reply); });
    EXPECT_EQ(wire, c.wire);
    const auto read = read_back<ipc::ProjectGetReply>(wire);
    EXPECT_EQ(std::string(cli::project_get_json(read).view()), python_pretty(c.printed));
  }
}

}  // namespace project_reply_forms_test
