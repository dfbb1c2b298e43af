/*
 * Checks the exact bytes that client requests are encoded to, then reads one back with a separate
 * JSON parser. A request struct goes into a CliRequest, and encoded() wraps it in an envelope with
 * a fixed id and language. The request's own keys follow the envelope's in the same flat object,
 * starting with `type`. The table compares whole texts, so a changed key order, or a null where a
 * key should be absent, fails even though the JSON would still be valid.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "cli/ipc/requests.hpp"

namespace request_encoding_test {

namespace ipc = cli::ipc;

// Sets only `id` and `lang`, so the start of the output is the same for every request and the
// table can leave it out.
std::string encoded(const ipc::CliRequest& request) {
  ipc::EnvelopeIn envelope;
  envelope.id = "cli";
  envelope.lang = "en";
  // The envelope holds a pointer, so the request has to outlive the call to encode_request.
  envelope.request = &request;
  // The view looks into a temporary that ends with this statement, so the text is copied out
  // before returning.
  return std::string(ipc::encode_request(envelope).view());
}

// Leaves everything but the title unset. The expected text then shows both treatments: `username`,
// `password`, `url` and `notes` are written as null, while `totp`, `body_json` and `tags` are left
// out.
ipc::CliCreate titled(std::string title) {
  ipc::CliCreate create;
  create.title = std::move(title);
  return create;
}

// A need with one field set; its unset fields must not appear, so it encodes to
// `{"host":"db.test"}`.
ipc::AccessNeedIn host_only(std::string host) {
  ipc::AccessNeedIn need;
  need.host = std::move(host);
  return need;
}

// `bytes` is what follows the shared head, from `"type"` to the brace that closes the envelope. It
// is a view, so it should point at string literals, which last for the whole run.
struct Case {
  ipc::CliRequest request;
  std::string_view bytes;
};

TEST(RequestEncoding, EveryOperationByteExact) {
  // Opens the object and ends with a comma; each row has to supply the closing brace.
  const std::string head = R"({"id":"cli","lang":"en",)";
  // How an unset value is written depends on the field, not on one common rule. An unset `kind` in
  // cli_list is null, while an unset `offset` is left out; an offset of 0 is a value and is
  // written. A false `for_run` is left out in cli_resolve_ref, but false is written for `open` and
  // `with_values`. An empty need becomes `{}`, and an unset cli_generate sends all six options as
  // null. `body_json` travels as a string with its quotes escaped, not as nested JSON.
  const Case cases[] = {
      {ipc::GetStatus{}, R"("type":"get_status"})"},
      {ipc::CliList{}, R"("type":"cli_list","kind":null})"},
      {ipc::CliList{"login", std::nullopt, std::nullopt, std::nullopt}, R"("type":"cli_list","kind":"login"})"},
      {ipc::CliSearch{"mail", std::nullopt, std::nullopt, std::nullopt}, R"("type":"cli_search","query":"mail"})"},
      {ipc::CliList{std::nullopt, 0, 5000, std::nullopt}, R"("type":"cli_list","kind":null,"offset":0,"limit":5000})"},
      {ipc::CliSearch{"mail", 12, 1, std::nullopt}, R"("type":"cli_search","query":"mail","offset":12,"limit":1})"},
      {ipc::CliList{std::nullopt, 10, 5, "0a-20"},
       R"("type":"cli_list","kind":null,"offset":10,"limit":5,"stamp":"0a-20"})"},
      {ipc::AiFillLogin{"gh", std::nullopt, std::nullopt}, R"("type":"ai_fill_login","selector":"gh"})"},
      {ipc::AiFillLogin{"gh", "https://x.test", false},
       R"("type":"ai_fill_login","selector":"gh","url":"https://x.test","open":false})"},
      {ipc::AiFillApp{"gh", "password", std::nullopt, "ios"},
       R"("type":"ai_fill_app","selector":"gh","field":"password","platform":"ios"})"},
      {ipc::CliGet{"gh", std::nullopt, {}}, R"("type":"cli_get","selector":"gh","field":null})"},
      {ipc::CliGet{"gh", "password", true}, R"("type":"cli_get","selector":"gh","field":"password","for_run":true})"},
      {ipc::CliRemotePoll{"ab12"}, R"("type":"cli_remote_poll","wake_id":"ab12"})"},
      {ipc::CliResolveRef{"op://gh/password", false}, R"("type":"cli_resolve_ref","reference":"op://gh/password"})"},
      {ipc::CliResolveRef{"op://gh/password", true},
       R"("type":"cli_resolve_ref","reference":"op://gh/password","for_run":true})"},
      {ipc::CliResolveRefs{{base::SecretString("op://gh/password"), base::SecretString("op://db/user")}, false},
       R"("type":"cli_resolve_refs","references":["op://gh/password","op://db/user"]})"},
      {titled("t"), R"("type":"cli_create","title":"t","username":null,"password":null,"url":null,"notes":null})"},
      {ipc::CliCreate{"t", "u", "p", "https://u", "n", "JBSW", R"({"a":1})", std::vector<std::string>{"x", "y"}},
       R"("type":"cli_create","title":"t","username":"u","password":"p","url":"https://u","notes":"n",)"
       R"("totp":"JBSW","body_json":"{\"a\":1}","tags":["x","y"]})"},
      {ipc::CliUpdate{"gh", "url", "https://v", std::nullopt},
       R"("type":"cli_update","selector":"gh","field":"url","value":"https://v"})"},
      {ipc::CliDelete{"gh"}, R"("type":"cli_delete","selector":"gh"})"},
      {ipc::ProjectList{}, R"("type":"project_list"})"},
      {ipc::ProjectGet{"web", "dev", true, std::vector<std::string>{"DB"}, true},
       R"("type":"project_get","name":"web","stage":"dev","with_values":true,"keys":["DB"],"for_run":true})"},
      {ipc::ProjectGet{"web", "dev", false, std::nullopt, {}},
       R"("type":"project_get","name":"web","stage":"dev","with_values":false})"},
      {ipc::ProjectSetVar{"web", "DB", "dev", std::nullopt, "db-item", "password", true, "the db"},
       R"("type":"project_set_var","name":"web","key":"DB","stage":"dev","ref_item":"db-item",)"
       R"("ref_field":"password","secret":true,"description":"the db"})"},
      {ipc::ProjectRemoveVar{"web", "DB", std::nullopt}, R"("type":"project_remove_var","name":"web","key":"DB"})"},
      {ipc::ProjectSetEnv{"web", "prod", "https://w"},
       R"("type":"project_set_env","name":"web","stage":"prod","base_url":"https://w"})"},
      {ipc::ProjectLink{"web", "dev", "gh", "deploy"},
       R"("type":"project_link","name":"web","stage":"dev","item":"gh","label":"deploy"})"},
      {ipc::ProjectUnlink{"web", "dev", "gh"}, R"("type":"project_unlink","name":"web","stage":"dev","item":"gh"})"},
      {ipc::ProjectCapture{"web", "dev", "key", "{}", "api", "API_KEY", std::nullopt},
       R"("type":"project_capture","name":"web","stage":"dev","title":"key","body_json":"{}","label":"api",)"
       R"("as_variable":"API_KEY"})"},
      {ipc::ProjectGrant{"web", "dev", 3600}, R"("type":"project_grant","name":"web","stage":"dev","seconds":3600})"},
      {ipc::AiRequestAccess{{host_only("db.test"), ipc::AccessNeedIn{}}, std::nullopt},
       R"("type":"ai_request_access","needs":[{"host":"db.test"},{}]})"},
      {ipc::AiRequestAccess{{ipc::AccessNeedIn{"n", "h", "u", std::nullopt, "r"}},
                            ipc::LinkToIn{"web", "dev", std::nullopt}},
       R"("type":"ai_request_access","needs":[{"name":"n","host":"h","username":"u","reason":"r"}],)"
       R"("link_to":{"name":"web","stage":"dev"}})"},
      {ipc::CliGenerate{},
       R"("type":"cli_generate","length":null,"lowercase":null,"uppercase":null,"digits":null,"symbols":null,)"
       R"("exclude_ambiguous":null})"},
      {ipc::CliGenerate{32, true, false, true, false, true},
       R"("type":"cli_generate","length":32,"lowercase":true,"uppercase":false,"digits":true,"symbols":false,)"
       R"("exclude_ambiguous":true})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bytes));
    // A mismatch doesn't stop the loop, so one run reports every row that differs.
    EXPECT_EQ(encoded(c.request), head + std::string(c.bytes));
  }
}

// The unset token, client, term and project leave no key behind, not even null. With all of them
// set, they stand between `id` and `lang`, and the request's `type` comes last.
TEST(RequestEncoding, EnvelopeKeysInOrderAndAbsentOnesLeftOut) {
  // Named rather than passed as a temporary because `full` below keeps a pointer to it until it is
  // encoded.
  const ipc::CliRequest status = ipc::GetStatus{};
  EXPECT_EQ(encoded(status), R"({"id":"cli","lang":"en","type":"get_status"})");
  ipc::EnvelopeIn full;
  full.id = "mcp";
  full.token = base::SecretString("abc");
  full.client = "Cursor";
  full.term = "tty:/dev/pts/3";
  full.project = "orbalen";
  full.lang = "zh";
  full.request = &status;
  EXPECT_EQ(ipc::encode_request(full).view(),
            R"({"id":"mcp","token":"abc","client":"Cursor","term":"tty:/dev/pts/3","project":"orbalen",)"
            R"("lang":"zh","type":"get_status"})");
}

// Compares the parsed value instead of the bytes, so it holds whichever valid escapes the encoder
// picks.
TEST(RequestEncoding, AwkwardTextsReachAJsonReaderUnchanged) {
  // Mixes characters that JSON requires to be escaped (quote, backslash, control characters) with
  // some that may stay as they are (non-ASCII text, slash). The space after `\x01` ends the hex
  // escape.
  const std::string awkward = "quote \" backslash \\ line\nbreak \t\x01 中文 /";
  const ipc::CliRequest request = ipc::CliSearch{base::SecretString(awkward), std::nullopt, std::nullopt, std::nullopt};
  // The parser throws on malformed JSON, so a missing escape fails the test here, before the
  // comparison.
  const auto parsed = nlohmann::json::parse(encoded(request));
  EXPECT_EQ(parsed["query"].get<std::string>(), awkward);
}

}  // namespace request_encoding_test
