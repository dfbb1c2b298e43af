// The requests the client writes, read by the core's own decoder: both use
// the one record and descriptor, so what is left out on the way (unset
// members, flags not set) must come back as it was sent.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/ipc/requests.hpp"
#include "safecore/socket_requests/native_request.hpp"

namespace pipe_requests_test {

namespace ipc = cli::ipc;
namespace socket_requests = safecore::socket_requests;

// Encodes a request in a fixed envelope. Since the envelope is the same each time, two encodings
// can differ only through the request, which is what the round trip below relies on. The envelope
// holds a pointer to the caller's request, so the request must live until encoding is done; a
// temporary argument does.
std::string written(const ipc::CliRequest& request) {
  ipc::EnvelopeIn envelope;
  envelope.id = "mcp";
  envelope.token = base::SecretString("t0ken");
  envelope.client = "Cursor";
  envelope.lang = "zh";
  envelope.request = &request;
  return std::string(ipc::encode_request(envelope).view());
}

// Every operation, with its members unset and set.
std::vector<ipc::CliRequest> every_request() {
  // Has several members set and one left out. Together with the need that has only a query and the
  // empty one in the list below, it covers partly filled records.
  ipc::AccessNeedIn full_need{"Orders DB", "10.0.0.9", "ops", std::nullopt, "restore"};
  ipc::AccessNeedIn query_need;
  query_need.query = "db.example.com";
  // Values that are easily lost are included on purpose: empty strings and an empty list beside
  // unset members, quotes, a line break and non-ASCII text, false beside an unset flag, and
  // 18446744073709551615, the largest 64-bit number, which a double can't hold exactly. A new
  // operation needs an entry here to be covered by the round trip.
  return {
      ipc::GetStatus{},
      ipc::CliList{},
      ipc::CliList{"login", std::nullopt, std::nullopt, std::nullopt},
      ipc::CliSearch{"邮箱 \"quoted\"", std::nullopt, std::nullopt, std::nullopt},
      ipc::CliList{"login", 20000, 5000, std::nullopt},
      ipc::CliSearch{"mail", std::nullopt, 1, std::nullopt},
      ipc::AiFillLogin{"gh", std::nullopt, std::nullopt},
      ipc::AiFillLogin{"gh", "https://x.test", false},
      ipc::AiFillApp{"gh", "password", "Pixel", "android"},
      ipc::CliGet{"gh", std::nullopt, false},
      ipc::CliGet{"gh", "password", true},
      ipc::CliRemotePoll{"ab12"},
      ipc::CliResolveRef{"op://gh/password", false},
      ipc::CliResolveRef{"op://gh/password", true},
      ipc::CliCreate{"t", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     std::nullopt},
      ipc::CliCreate{"t", "u", "p", "https://u", "line\nnext", "JBSW", R"({"a":1})", std::vector<std::string>{}},
      ipc::CliUpdate{"gh", "url", "https://v", std::nullopt},
      ipc::CliUpdate{"gh", "", "", R"({"type":"secure_note"})"},
      ipc::CliDelete{"gh"},
      ipc::ProjectList{},
      ipc::ProjectGet{"web", "dev", false, std::nullopt, false},
      ipc::ProjectGet{"web", "dev", true, std::vector<std::string>{"DB", "API"}, true},
      ipc::ProjectSetVar{"web", "DB", std::nullopt, "literal", std::nullopt, std::nullopt, false, std::nullopt},
      ipc::ProjectSetVar{"web", "DB", "dev", std::nullopt, "db-item", "password", true, "the db"},
      ipc::ProjectRemoveVar{"web", "DB", std::nullopt},
      ipc::ProjectSetEnv{"web", "prod", "https://w"},
      ipc::ProjectLink{"web", "dev", "gh", "deploy"},
      ipc::ProjectUnlink{"web", "dev", "gh"},
      ipc::ProjectCapture{"web", "dev", "key", "{}", "api", "API_KEY", "token"},
      ipc::ProjectGrant{"web", "dev", 18446744073709551615u},
      ipc::ProjectGrant{"web", "dev", std::nullopt},
      ipc::AiRequestAccess{{full_need, query_need, ipc::AccessNeedIn{}}, std::nullopt},
      ipc::AiRequestAccess{{full_need}, ipc::LinkToIn{"web", "dev", "payments"}},
      ipc::CliGenerate{},
      ipc::CliGenerate{32, true, false, true, false, true},
  };
}

TEST(PipeRequests, WhatTheClientWritesTheCoreReadsAsSent) {
  for (const ipc::CliRequest& request : every_request()) {
    const std::string sent = written(request);
    // Adds the encoded request to the message of a failure, since the loop gives no other sign of
    // which entry failed.
    SCOPED_TRACE(sent);
    auto read = socket_requests::decode_native_request(sent, sent.size() - 1);
    // Stops at a failed decode, because the lines below dereference the result.
    ASSERT_TRUE(read) << read.error().to_string();
    // The name is looked up by the variant's index, so the table of names must keep the order of
    // the variant's alternatives.
    EXPECT_EQ(socket_requests::request_type_names[read->index()], ipc::request_type_name(request));
    std::visit(
        [&](const auto& op) {
          using Op = std::remove_cvref_t<decltype(op)>;
          // The core's variant also has browser requests that the client can't write. The branch
          // is chosen at compile time, since building a CliRequest from one of those would not
          // compile; meeting one at run time is a failure. For the others, encoding the decoded
          // record again must give the same text, so a member that was dropped or changed shows up
          // as a difference.
          if constexpr (std::is_constructible_v<ipc::CliRequest, const Op&>)
            EXPECT_EQ(written(ipc::CliRequest(op)), sent);
          else
            ADD_FAILURE() << "read as a browser request";
        },
        *read);
  }
}

// The flags and the members the client leaves out take the core's defaults.
TEST(PipeRequests, WhatIsLeftOutTakesTheCoresDefaults) {
  const std::string get = written(ipc::CliGet{"gh", std::nullopt, false});
  // First shows that the false flag is really absent from the text, so that the value read below
  // comes from the decoder's default.
  EXPECT_EQ(get.find("for_run"), std::string::npos) << get;
  auto read = socket_requests::decode_native_request(get, get.size() - 1);
  // The decode and the type are checked together before std::get, which would throw on another
  // alternative.
  ASSERT_TRUE(read && std::holds_alternative<socket_requests::CliGet>(*read));
  EXPECT_FALSE(std::get<socket_requests::CliGet>(*read).for_run);

  const std::string grant = written(ipc::ProjectGrant{"web", "dev", std::nullopt});
  // An unset number of seconds must be left out of the text altogether, not sent as null or 0.
  EXPECT_EQ(grant.find("seconds"), std::string::npos) << grant;
  read = socket_requests::decode_native_request(grant, grant.size() - 1);
  ASSERT_TRUE(read && std::holds_alternative<socket_requests::ProjectGrant>(*read));
  // After decoding, the member is still unset, so the core can tell "not given" from a number the
  // client chose.
  EXPECT_FALSE(std::get<socket_requests::ProjectGrant>(*read).seconds) << "the core's hour applies";
}

}  // namespace pipe_requests_test
