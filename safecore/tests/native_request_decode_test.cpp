// Decoding the request part of every request: the type, each type's fields,
// and the message and position of every failure, in-process and from a real
// client over the socket.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/writer.hpp"
#include "safecore/native_socket/handle_request.hpp"
#include "safecore/native_socket/reply.hpp"
#include "safecore/native_socket/server.hpp"
#include "safecore/socket_requests/native_request.hpp"
#include "safecore/tests/core_test_support.hpp"
#include "safecore/tests/socket_test_client.hpp"

namespace native_request_decode_test {

namespace native = safecore::native_socket;

// Answers with what was decoded, written back field by field.
base::SecretString echo_request(const native::DispatchCall& call) {
  return native::write_success_reply(call.id, [&](base::json::Writer& writer) {
    safecore::socket_requests::write_native_request(writer, call.request);
  });
}

std::string decoded(std::string_view canonical) { return R"({"ok":true,"data":)" + std::string(canonical) + "}"; }
std::string failed(std::string_view message) {
  return R"({"ok":false,"error":"invalid_request:)" + std::string(message) + "\"}";
}

std::string wire_name_list() {
  std::string list;
  for (const auto name : safecore::socket_requests::request_type_names)
    list += (list.empty() ? "`" : ", `") + std::string(name) + "`";
  return list;
}

struct Case {
  const char* what;
  std::string request;
  std::string reply;
};

TEST(NativeRequestDecode, MalformedAndEdgeRequests) {
  const std::string all_wire_names = wire_name_list();
  const Case cases[] = {
      {"type as a wire name", R"({"type":"get_candidates","host":"example.com"})",
       decoded(R"({"type":"get_candidates","host":"example.com"})")},
      {"type as a variant name", R"({"type":"GetStatus"})",
       failed("unknown variant: a string, expected one of " + all_wire_names + " at line 1 column 20")},
      {"type in capitals", R"({"type":"GET_STATUS"})",
       failed("unknown variant: a string, expected one of " + all_wire_names + " at line 1 column 21")},
      {"type with a blank", R"({"type":"get_status "})",
       failed("unknown variant: a string, expected one of " + all_wire_names + " at line 1 column 22")},
      {"type 0", R"({"type":0})", failed("invalid type: an integer, expected variant identifier at line 1 column 10")},
      {"type 40", R"({"type":40,"origin":"https://a.example"})",
       failed("invalid type: an integer, expected variant identifier at line 1 column 40")},
      {"type 41", R"({"type":41})",
       failed("invalid type: an integer, expected variant identifier at line 1 column 11")},
      {"type -1", R"({"type":-1})",
       failed("invalid type: a negative integer, expected variant identifier at line 1 column 11")},
      {"type 1.5", R"({"type":1.5})",
       failed("invalid type: a floating-point number, expected variant identifier at line 1 column 12")},
      {"type 1e1", R"({"type":1e1})",
       failed("invalid type: a floating-point number, expected variant identifier at line 1 column 12")},
      {"type 10.0", R"({"type":10.0})",
       failed("invalid type: a floating-point number, expected variant identifier at line 1 column 13")},
      {"type beyond 64 bits", R"({"type":18446744073709551616})",
       failed("invalid type: a floating-point number, expected variant identifier at line 1 column 29")},
      {"type true", R"({"type":true})",
       failed("invalid type: a boolean, expected variant identifier at line 1 column 13")},
      {"type null", R"({"type":null})", failed("invalid type: null, expected variant identifier at line 1 column 13")},
      {"type an object", R"({"type":{"get_status":null}})",
       failed("invalid type: an object, expected variant identifier at line 1 column 28")},
      {"type given twice, the same", R"({"type":"get_status","type":"get_status"})",
       failed("duplicate field `type` at line 1 column 41")},
      {"type given twice, name and number", R"({"type":"cli_list","type":10})",
       failed("duplicate field `type` at line 1 column 29")},
      {"a wrong first type before a second", R"({"type":null,"type":"get_status"})",
       failed("invalid type: null, expected variant identifier at line 1 column 33")},
      // The envelope was read, so the reply still finds its caller by the id.
      {"no type", R"({"id":"cli","host":"example.com"})",
       R"({"id":"cli",)" + failed("missing field `type` at line 1 column 33").substr(1)},
      {"a field given twice", R"({"type":"get_candidates","host":"a","host":"b"})",
       failed("duplicate field `host` at line 1 column 47")},
      {"a field given twice, the second of a wrong kind", R"({"type":"get_candidates","host":"a","host":5})",
       failed("duplicate field `host` at line 1 column 45")},
      {"a field of a wrong kind before its second", R"({"type":"get_candidates","host":5,"host":"a"})",
       failed("invalid type: a number, expected a string at line 1 column 45")},
      {"missing second field", R"({"type":"popup_reveal","item_id":"i"})",
       failed("missing field `field` at line 1 column 37")},
      {"missing fields named in declaration order", R"({"field":"password","type":"popup_reveal"})",
       failed("missing field `item_id` at line 1 column 42")},
      {"missing both fields", R"({"type":"popup_reveal"})", failed("missing field `item_id` at line 1 column 23")},
      {"a misspelt required field", R"({"type":"get_candidates","hosts":"a"})",
       failed("missing field `host` at line 1 column 37")},
      {"missing label of a link", R"({"type":"project_link","name":"p","stage":"dev","item":"i"})",
       failed("missing field `label` at line 1 column 59")},
      {"missing list of allowed credentials", R"({"type":"webauthn_get","rp_id":"a","client_data_json_b64":"e30"})",
       failed("missing field `allow_credential_ids_b64` at line 1 column 64")},
      {"missing capture body after other fields",
       R"({"type":"project_capture","label":"l","title":"t","stage":"s","name":"n"})",
       failed("missing field `body_json` at line 1 column 73")},
      {"a required text null", R"({"type":"get_candidates","host":null})",
       failed("invalid type: null, expected a string at line 1 column 37")},
      {"a required text a number", R"({"type":"get_candidates","host":5})",
       failed("invalid type: a number, expected a string at line 1 column 34")},
      {"i32 bounds",
       R"({"type":"webauthn_create","rp_id":"r","user_handle_b64":"u","pub_key_cred_params":[-2147483648,2147483647]})",
       decoded(
           R"({"type":"webauthn_create","origin":null,"rp_id":"r","rp_name":null,"user_handle_b64":"u","user_name":null,"pub_key_cred_params":[-2147483648,2147483647],"exclude_credential_ids_b64":[]})")},
      {"i32 above",
       R"({"type":"webauthn_create","rp_id":"r","user_handle_b64":"u","pub_key_cred_params":[-7,2147483648]})",
       failed("invalid value: an integer out of range, expected i32 at line 1 column 98")},
      {"i32 below",
       R"({"type":"webauthn_create","rp_id":"r","user_handle_b64":"u","pub_key_cred_params":[-2147483649]})",
       failed("invalid value: an integer out of range, expected i32 at line 1 column 96")},
      {"i32 with a fraction",
       R"({"type":"webauthn_create","rp_id":"r","user_handle_b64":"u","pub_key_cred_params":[-7.0]})",
       failed("invalid type: a floating-point number, expected i32 at line 1 column 89")},
      {"i32 as a string",
       R"({"type":"webauthn_create","rp_id":"r","user_handle_b64":"u","pub_key_cred_params":["-7"]})",
       failed("invalid type: a string, expected i32 at line 1 column 89")},
      {"i32 list not a list",
       R"({"type":"webauthn_create","rp_id":"r","user_handle_b64":"u","pub_key_cred_params":-7})",
       failed("invalid type: a number, expected a sequence at line 1 column 85")},
      {"u32 bounds", R"({"type":"cli_generate","length":4294967295})",
       decoded(
           R"({"type":"cli_generate","length":4294967295,"lowercase":null,"uppercase":null,"digits":null,"symbols":null,"exclude_ambiguous":null})")},
      {"u32 zero decodes", R"({"type":"cli_generate","length":0})",
       decoded(
           R"({"type":"cli_generate","length":0,"lowercase":null,"uppercase":null,"digits":null,"symbols":null,"exclude_ambiguous":null})")},
      {"u32 above", R"({"type":"cli_generate","length":4294967296})",
       failed("invalid value: an integer out of range, expected u32 at line 1 column 43")},
      {"u32 negative", R"({"type":"cli_generate","length":-1})",
       failed("invalid value: an integer out of range, expected u32 at line 1 column 35")},
      {"u32 with a fraction", R"({"type":"cli_generate","length":8.0})",
       failed("invalid type: a floating-point number, expected u32 at line 1 column 36")},
      {"u32 as a string", R"({"type":"cli_generate","length":"8"})",
       failed("invalid type: a string, expected u32 at line 1 column 36")},
      {"u64 bounds", R"({"type":"project_grant","name":"p","stage":"s","seconds":18446744073709551615})",
       decoded(R"({"type":"project_grant","name":"p","stage":"s","seconds":18446744073709551615})")},
      {"u64 negative", R"({"type":"project_grant","name":"p","stage":"s","seconds":-1})",
       failed("invalid value: an integer out of range, expected u64 at line 1 column 60")},
      {"u64 beyond 64 bits", R"({"type":"project_grant","name":"p","stage":"s","seconds":18446744073709551616})",
       failed("invalid type: a floating-point number, expected u64 at line 1 column 78")},
      {"records as arrays",
       R"({"type":"ai_request_access","needs":[["Orders DB"],["n","h","u","q","r"]],"link_to":["shop","dev"]})",
       decoded(
           R"({"type":"ai_request_access","needs":[{"name":"Orders DB","host":null,"username":null,"query":null,"reason":null},{"name":"n","host":"h","username":"u","query":"q","reason":"r"}],"link_to":{"name":"shop","stage":"dev","label":null}})")},
      {"an empty record array", R"({"type":"ai_request_access","needs":[[]]})",
       decoded(
           R"({"type":"ai_request_access","needs":[{"name":null,"host":null,"username":null,"query":null,"reason":null}],"link_to":null})")},
      {"a record array too long", R"({"type":"ai_request_access","needs":[["n","h","u","q","r","x"]]})",
       failed("invalid length 6, expected struct AccessNeedIn with 5 elements at line 1 column 64")},
      {"a record array without a required field", R"({"type":"ai_request_access","needs":[],"link_to":["shop"]})",
       failed("invalid length 1, expected struct LinkToIn with 3 elements at line 1 column 58")},
      {"a record of a wrong kind", R"({"type":"ai_request_access","needs":["Orders DB"]})",
       failed("invalid type: a string, expected struct AccessNeedIn at line 1 column 50")},
      {"a link target of a wrong kind", R"({"type":"ai_request_access","needs":[],"link_to":"shop"})",
       failed("invalid type: a string, expected struct LinkToIn at line 1 column 56")},
      {"a record list of a wrong kind", R"({"type":"ai_request_access","needs":{"name":"n"}})",
       failed("invalid type: an object, expected a sequence at line 1 column 49")},
      {"a record field given twice", R"({"type":"ai_request_access","needs":[{"name":"n","name":"m"}]})",
       failed("duplicate field `name` at line 1 column 62")},
      {"a record's required field missing", R"({"type":"ai_request_access","needs":[],"link_to":{"name":"shop"}})",
       failed("missing field `stage` at line 1 column 65")},
      {"a defaulted field missing", R"({"type":"open_quick_access","origin":"https://a.example"})",
       decoded(R"({"type":"open_quick_access","origin":"https://a.example","search":false})")},
      {"a defaulted field null", R"({"type":"open_quick_access","origin":"https://a.example","search":null})",
       failed("invalid type: null, expected a boolean at line 1 column 71")},
      {"a defaulted list null",
       R"({"type":"webauthn_create","rp_id":"r","user_handle_b64":"u","exclude_credential_ids_b64":null})",
       failed("invalid type: null, expected a sequence at line 1 column 94")},
      {"a defaulted flag null", R"({"type":"cli_get","selector":"s","for_run":null})",
       failed("invalid type: null, expected a boolean at line 1 column 48")},
      {"a defaulted flag of a wrong kind", R"({"type":"project_get","name":"p","stage":"s","with_values":"yes"})",
       failed("invalid type: a string, expected a boolean at line 1 column 65")},
      {"optional fields null", R"({"type":"cli_generate","length":null,"lowercase":null})",
       decoded(
           R"({"type":"cli_generate","length":null,"lowercase":null,"uppercase":null,"digits":null,"symbols":null,"exclude_ambiguous":null})")},
      {"an optional label null", R"({"type":"popup_copy","item_id":"i","field":"f","label":null})",
       decoded(R"({"type":"popup_copy","item_id":"i","field":"f","label":null})")},
      {"an optional list null and defaulted flags missing",
       R"({"type":"project_get","name":"p","stage":"s","keys":null})",
       decoded(R"({"type":"project_get","name":"p","stage":"s","with_values":false,"keys":null,"for_run":false})")},
      {"defaulted texts missing", R"({"type":"cli_update","selector":"s"})",
       decoded(R"({"type":"cli_update","selector":"s","field":"","value":"","body_json":null})")},
      {"optional tags null", R"({"type":"cli_create","title":"t","tags":null})",
       decoded(
           R"({"type":"cli_create","title":"t","username":null,"password":null,"url":null,"notes":null,"totp":null,"body_json":null,"tags":null})")},
      {"a list element of a wrong kind", R"({"type":"cli_create","title":"t","tags":["a",1]})",
       failed("invalid type: a number, expected a string at line 1 column 48")},
      {"unknown keys of any value on a request without fields",
       R"({"type":"popup_lock","x":[1,{"y":2}],"selector":"s","host":null})", decoded(R"({"type":"popup_lock"})")},
      {"another request's key ignored", R"({"type":"get_candidates","selector":"x","limit":5,"host":"h"})",
       decoded(R"({"type":"get_candidates","host":"h"})")},
      {"envelope keys never reach the fields",
       R"({"token":"t","client":"c","term":"t","project":"p","lang":"en","_peer":"x","type":"cli_search","query":"q"})",
       decoded(R"({"type":"cli_search","query":"q","offset":null,"limit":null,"stamp":null})")},
      {"keys and tags written with escapes", R"({"\u0074ype":"get_\u0063andidates","\u0068ost":"\u00e9xample.com"})",
       decoded(R"({"type":"get_candidates","host":"éxample.com"})")},
      {"an escaped key counts as its plain form",
       R"({"type":"popup_reveal","item_\u0069d":"i","item_id":"j","field":"f"})",
       failed("duplicate field `item_id` at line 1 column 68")},
      {"an escaped tag counts as its plain form", R"({"type":"get_status","typ\u0065":"get_status"})",
       failed("duplicate field `type` at line 1 column 46")},
      {"the envelope fails first, where it was met", R"({"type":null,"id":5})",
       failed("invalid type: a number, expected a string at line 1 column 19")},
      {"an envelope key given twice", R"({"type":41,"lang":"en","lang":"zh"})",
       failed("duplicate field `lang` at line 1 column 24")},
      {"a syntax error inside the request part", R"({"type":"get_candidates","host":[1,})",
       failed("expected value at line 1 column 36")},
      {"trailing text", R"({"type":"get_candidates","host":"h"} x)", failed("trailing characters at line 1 column 38")},
      {"the closing brace on a later line", "{\n  \"type\": \"get_candidates\"\n}",
       failed("missing field `host` at line 3 column 1")},
      {"the closing brace after leading lines", "\n\n  {\"type\":41}  ",
       failed("invalid type: an integer, expected variant identifier at line 3 column 13")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(native::dispatch_in_process(c.request, std::nullopt, {}, echo_request).view(), c.reply) << c.request;
  }
}

TEST(NativeRequestDecode, TheNoSuchVariantMessageListsAllWireNamesInOrder) {
  const std::string list = wire_name_list();
  EXPECT_TRUE(list.starts_with("`get_status`, `get_candidates`, ")) << list;
  EXPECT_TRUE(list.ends_with(", `get_pending_fill`, `open_quick_access`, `cli_resolve_refs`")) << list;
  EXPECT_EQ(safecore::socket_requests::request_type_names.size(), 42u);
}

// One well-formed example of every request type, in type order, and what it
// decodes to.
const std::vector<Case>& examples() {
  static const std::vector<Case> list = {
      {"get_status", R"({"type":"get_status"})", R"({"type":"get_status"})"},
      {"get_candidates", R"({"type":"get_candidates","host":"example.com"})",
       R"({"type":"get_candidates","host":"example.com"})"},
      {"popup_list", R"({"type":"popup_list","query":"mail"})", R"({"type":"popup_list","query":"mail","host":null})"},
      {"popup_item", R"({"type":"popup_item","item_id":"0190b5c4-7a2e-7c3d-9f00-1234567890ab"})",
       R"({"type":"popup_item","item_id":"0190b5c4-7a2e-7c3d-9f00-1234567890ab"})"},
      {"popup_reveal", R"({"type":"popup_reveal","field":"password","item_id":"I"})",
       R"({"type":"popup_reveal","item_id":"I","field":"password"})"},
      {"popup_copy", R"({"type":"popup_copy","item_id":"I","field":"username","label":"User"})",
       R"({"type":"popup_copy","item_id":"I","field":"username","label":"User"})"},
      {"popup_lock", R"({"type":"popup_lock"})", R"({"type":"popup_lock"})"},
      {"popup_unlock", R"({"type":"popup_unlock"})", R"({"type":"popup_unlock"})"},
      {"popup_open_item", R"({"type":"popup_open_item","item_id":"I"})", R"({"type":"popup_open_item","item_id":"I"})"},
      {"fetch_credentials", R"({"type":"fetch_credentials","item_id":"I","origin":"https://example.com"})",
       R"({"type":"fetch_credentials","item_id":"I","origin":"https://example.com"})"},
      {"cli_list", R"({"type":"cli_list","kind":"login"})",
       R"({"type":"cli_list","kind":"login","offset":null,"limit":null,"stamp":null})"},
      {"cli_get", R"({"type":"cli_get","selector":"GitHub","field":"password","for_run":true})",
       R"({"type":"cli_get","selector":"GitHub","field":"password","for_run":true})"},
      {"cli_remote_poll", R"({"type":"cli_remote_poll","wake_id":"w-1"})",
       R"({"type":"cli_remote_poll","wake_id":"w-1"})"},
      {"cli_search", R"({"type":"cli_search","query":"\u90ae箱"})",
       R"({"type":"cli_search","query":"邮箱","offset":null,"limit":null,"stamp":null})"},
      {"ai_fill_login", R"({"type":"ai_fill_login","selector":"GitHub","url":"github.com","open":false})",
       R"({"type":"ai_fill_login","selector":"GitHub","url":"github.com","open":false})"},
      {"ai_fill_app", R"({"type":"ai_fill_app","selector":"GitHub","field":"totp","platform":" android "})",
       R"({"type":"ai_fill_app","selector":"GitHub","field":"totp","device":null,"platform":" android "})"},
      {"cli_resolve_ref", R"({"type":"cli_resolve_ref","reference":"op://GitHub/password"})",
       R"({"type":"cli_resolve_ref","reference":"op://GitHub/password","for_run":false})"},
      {"cli_generate",
       R"({"type":"cli_generate","length":32,"lowercase":true,"uppercase":false,"digits":true,"symbols":false,"exclude_ambiguous":true})",
       R"({"type":"cli_generate","length":32,"lowercase":true,"uppercase":false,"digits":true,"symbols":false,"exclude_ambiguous":true})"},
      {"agent_list_ssh_keys", R"({"type":"agent_list_ssh_keys","filter":"x"})", R"({"type":"agent_list_ssh_keys"})"},
      {"webauthn_create",
       R"({"type":"webauthn_create","origin":"https://example.com","rp_id":"example.com","rp_name":"Example","user_handle_b64":"dXNlcg","user_name":"me","pub_key_cred_params":[-8,-7,-257]})",
       R"({"type":"webauthn_create","origin":"https://example.com","rp_id":"example.com","rp_name":"Example","user_handle_b64":"dXNlcg","user_name":"me","pub_key_cred_params":[-8,-7,-257],"exclude_credential_ids_b64":[]})"},
      {"webauthn_get",
       R"({"type":"webauthn_get","rp_id":"example.com","client_data_json_b64":"e30","allow_credential_ids_b64":["Y3JlZA=="]})",
       R"({"type":"webauthn_get","origin":null,"rp_id":"example.com","client_data_json_b64":"e30","allow_credential_ids_b64":["Y3JlZA=="]})"},
      {"save_credential",
       R"({"type":"save_credential","host":"example.com","title":"Example","username":"me","password":"p\"w\\1","url":"https://example.com/login"})",
       R"({"type":"save_credential","host":"example.com","title":"Example","username":"me","password":"p\"w\\1","url":"https://example.com/login"})"},
      {"update_credential",
       R"({"type":"update_credential","item_id":"I","origin":"https://example.com","password":"new-pw"})",
       R"({"type":"update_credential","item_id":"I","origin":"https://example.com","username":null,"password":"new-pw"})"},
      {"get_totp_code", R"({"type":"get_totp_code","item_id":"I","origin":"https://example.com"})",
       R"({"type":"get_totp_code","item_id":"I","origin":"https://example.com"})"},
      {"cli_create",
       R"({"type":"cli_create","title":"Mail","username":"me@example.com","password":"pw","url":"https://mail.example.com","notes":"line\nnext","totp":"JBSWY3DPEHPK3PXP","tags":["work","mail"]})",
       R"({"type":"cli_create","title":"Mail","username":"me@example.com","password":"pw","url":"https://mail.example.com","notes":"line\nnext","totp":"JBSWY3DPEHPK3PXP","body_json":null,"tags":["work","mail"]})"},
      {"cli_update", R"({"type":"cli_update","selector":"Mail","body_json":"{\"type\":\"secure_note\"}"})",
       R"({"type":"cli_update","selector":"Mail","field":"","value":"","body_json":"{\"type\":\"secure_note\"}"})"},
      {"cli_delete", R"({"type":"cli_delete","selector":"Mail"})", R"({"type":"cli_delete","selector":"Mail"})"},
      {"project_list", R"({"type":"project_list","verbose":true})", R"({"type":"project_list"})"},
      {"project_get",
       R"({"type":"project_get","name":"shop","stage":"production","with_values":true,"keys":["DATABASE_URL"],"for_run":true})",
       R"({"type":"project_get","name":"shop","stage":"production","with_values":true,"keys":["DATABASE_URL"],"for_run":true})"},
      {"project_set_var",
       R"({"type":"project_set_var","name":"shop","key":"API_KEY","stage":"dev","ref_item":"Stripe","ref_field":"token","secret":true,"description":"payments"})",
       R"({"type":"project_set_var","name":"shop","key":"API_KEY","stage":"dev","literal":null,"ref_item":"Stripe","ref_field":"token","secret":true,"description":"payments"})"},
      {"project_remove_var", R"({"type":"project_remove_var","name":"shop","key":"API_KEY"})",
       R"({"type":"project_remove_var","name":"shop","key":"API_KEY","stage":null})"},
      {"project_set_env",
       R"({"type":"project_set_env","name":"shop","stage":"staging","base_url":"https://staging.example.com"})",
       R"({"type":"project_set_env","name":"shop","stage":"staging","base_url":"https://staging.example.com"})"},
      {"project_link",
       R"({"type":"project_link","name":"shop","stage":"production","item":"Deploy box","label":"deploy"})",
       R"({"type":"project_link","name":"shop","stage":"production","item":"Deploy box","label":"deploy"})"},
      {"project_unlink", R"({"type":"project_unlink","name":"shop","stage":"production","item":"Deploy box"})",
       R"({"type":"project_unlink","name":"shop","stage":"production","item":"Deploy box"})"},
      {"project_capture",
       R"x({"type":"project_capture","name":"shop","stage":"test","title":"Orders DB (test)","body_json":"{\"type\":\"database\"}","label":"database","as_variable":"DATABASE_URL"})x",
       R"x({"type":"project_capture","name":"shop","stage":"test","title":"Orders DB (test)","body_json":"{\"type\":\"database\"}","label":"database","as_variable":"DATABASE_URL","ref_field":null})x"},
      {"project_grant", R"({"type":"project_grant","name":"shop","stage":"dev"})",
       R"({"type":"project_grant","name":"shop","stage":"dev","seconds":null})"},
      {"ai_request_access",
       R"({"type":"ai_request_access","needs":[{"name":"Orders DB backup","host":"10.0.0.9","reason":"restore"},["Stripe"]],"link_to":{"name":"shop","stage":"dev","label":"payments"}})",
       R"({"type":"ai_request_access","needs":[{"name":"Orders DB backup","host":"10.0.0.9","username":null,"query":null,"reason":"restore"},{"name":"Stripe","host":null,"username":null,"query":null,"reason":null}],"link_to":{"name":"shop","stage":"dev","label":"payments"}})"},
      {"report_active_tab", R"({"type":"report_active_tab","origin":"https://example.com"})",
       R"({"type":"report_active_tab","origin":"https://example.com"})"},
      {"enqueue_pending_fill",
       R"({"type":"enqueue_pending_fill","item_id":"I","url":"example.com","field":"password"})",
       R"({"type":"enqueue_pending_fill","item_id":"I","url":"example.com","field":"password"})"},
      {"get_pending_fill", R"({"type":"get_pending_fill","host":"example.com"})",
       R"({"type":"get_pending_fill","host":"example.com"})"},
      {"open_quick_access", R"({"type":"open_quick_access","origin":"https://example.com","search":true})",
       R"({"type":"open_quick_access","origin":"https://example.com","search":true})"},
      {"cli_resolve_refs", R"({"type":"cli_resolve_refs","references":["op://GitHub/password","op://Mail/user"]})",
       R"({"type":"cli_resolve_refs","references":["op://GitHub/password","op://Mail/user"],"for_run":false})"},
  };
  return list;
}

// The request with an "id" member put in front.
std::string with_id(std::string_view request) { return R"({"id":"cli",)" + std::string(request.substr(1)); }
std::string reply_with_id(std::string_view data) {
  return R"({"id":"cli","ok":true,"data":)" + std::string(data) + "}";
}

class NativeRequestOverSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = native::start_server(state_, echo_request);
    ASSERT_TRUE(started) << started.error().message;
    server_.emplace(std::move(*started));
  }
  void TearDown() override { server_.reset(); }
  std::string authed(std::string_view request) const {
    return safecore::test::with_token(safecore::test::read_text(server_->endpoint().token), request);
  }

  safecore::test::TempDir dir_;
  safecore::test::ScopedEnv runtime_{"XDG_RUNTIME_DIR", (dir_ / "run").c_str()};
  safecore::test::ScopedEnv data_{"ORBALEN_DATA_DIR", (dir_ / "data").c_str()};
  std::shared_ptr<native::NativeSocketState> state_ = std::make_shared<native::NativeSocketState>();
  std::optional<native::ServerHandle> server_;
};

TEST_F(NativeRequestOverSocket, EveryTypeDecodesFromAWellFormedExample) {
  ASSERT_EQ(examples().size(), safecore::socket_requests::request_type_names.size());
  safecore::test::SocketClient client(server_->endpoint().socket);
  for (std::size_t i = 0; i < examples().size(); ++i) {
    const Case& c = examples()[i];
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.what, safecore::socket_requests::request_type_names[i]) << "examples in type order";
    EXPECT_EQ(client.request(authed(with_id(c.request))), reply_with_id(c.reply)) << "over the socket";
    EXPECT_EQ(native::dispatch_in_process(with_id(c.request), std::nullopt, {}, echo_request).view(),
              reply_with_id(c.reply))
        << "in-process";
  }
}

// Only the wire name selects a request; its number is refused, on a
// connection that stays open for the next request.
TEST_F(NativeRequestOverSocket, TheTypeByItsNumberIsRefused) {
  safecore::test::SocketClient client(server_->endpoint().socket);
  for (std::size_t i = 0; i < examples().size(); ++i) {
    const Case& c = examples()[i];
    SCOPED_TRACE(c.what);
    std::string by_number = c.request;
    const std::string name = "\"" + std::string(safecore::socket_requests::request_type_names[i]) + "\"";
    by_number.replace(by_number.find(name), name.size(), std::to_string(i));
    const auto reply = client.request(authed(with_id(by_number)));
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->find("invalid_request:invalid type: an integer, expected variant identifier"), std::string::npos)
        << *reply;
    EXPECT_EQ(client.request(authed(with_id(c.request))), reply_with_id(c.reply));
  }
}

TEST_F(NativeRequestOverSocket, ASecretInAWrongPlaceNeverReachesAReplyOrALogLine) {
  constexpr std::string_view secret = "Pa55-canary-9f3e";
  const std::string s(secret);
  const std::string requests[] = {
      R"({"type":"save_credential","host":"h","title":"t","password":[")" + s + R"("],"url":"https://h"})",
      R"({"type":"save_credential","host":{"v":")" + s + R"("},"title":"t","password":"p","url":"https://h"})",
      R"({"type":")" + s + R"("})",
      R"({"type":"cli_generate","length":")" + s + R"("})",
      R"({"type":"project_set_var","name":"p","key":"k","literal":{")" + s + R"(":1}})",
      R"({"type":"cli_create","title":"t","password":"x","password":")" + s + R"("})",
      R"({"type":"project_capture","name":"p","stage":"s","title":"t","body_json":[")" + s + R"("],"label":"l"})",
      R"({"type":"ai_request_access","needs":[[")" + s + R"(",1]]})",
      R"({"id":[")" + s + R"("],"type":"get_status"})",
      R"({")" + s + R"(":"x"})",
      R"({"type":"cli_create","title":"t","password":")" + s + "\x01\"}",
  };
  safecore::test::LogCapture log;
  safecore::test::SocketClient client(server_->endpoint().socket);
  for (const auto& request : requests) {
    const auto reply = client.request(authed(request));
    ASSERT_TRUE(reply);
    // Never printed: a reply that failed here would show the secret.
    EXPECT_NE(reply->find("invalid_request:"), std::string::npos);
    EXPECT_EQ(reply->find(secret), std::string::npos);
    const auto in_process = native::dispatch_in_process(request, std::nullopt, {}, echo_request);
    EXPECT_NE(in_process.view().find("invalid_request:"), std::string::npos);
    EXPECT_EQ(in_process.view().find(secret), std::string::npos);
  }
  for (const auto& line : log.lines()) EXPECT_EQ(line.find(secret), std::string::npos);
}

}  // namespace native_request_decode_test
