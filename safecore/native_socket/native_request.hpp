// The requests of the local socket protocol: one record per request type,
// in the order of RequestType, each holding its fields in declaration order
// (the order in which a missing field is named). Texts that may be secret
// (passwords, item bodies, values, references) are wiping strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/error.hpp"
#include "base/secret.hpp"
#include "safecore/native_socket/request_type.hpp"

namespace base::json {
class Writer;
}

namespace safecore::native_socket {

// Browser-extension requests.
struct GetStatus {};
struct GetCandidates {
  std::string host;
};
struct PopupList {
  std::optional<std::string> query;
  std::optional<std::string> host;
};
struct PopupItem {
  std::string item_id;
};
struct PopupReveal {
  std::string item_id;
  std::string field;
};
struct PopupCopy {
  std::string item_id;
  std::string field;
  std::optional<std::string> label;
};
struct PopupLock {};
struct PopupUnlock {};
struct PopupOpenItem {
  std::string item_id;
};
struct FetchCredentials {
  std::string item_id;
  std::string origin;
};

// Command-line and AI requests.
struct CliList {
  std::optional<std::string> kind;
};
struct CliGet {
  std::string selector;
  std::optional<std::string> field;
  bool for_run = false;
};
struct CliRemotePoll {
  std::string wake_id;
};
struct CliSearch {
  std::string query;
};
struct AiFillLogin {
  std::string selector;
  std::optional<std::string> url;
  std::optional<bool> open;  // absent: open the website
};
struct AiFillApp {
  std::string selector;
  std::string field;
  std::optional<std::string> device;
  std::optional<std::string> platform;
};
struct CliResolveRef {
  base::SecretString reference;
  bool for_run = false;
};
// Every field absent takes the generator's default when the request runs.
struct CliGenerate {
  std::optional<std::uint32_t> length;
  std::optional<bool> lowercase;
  std::optional<bool> uppercase;
  std::optional<bool> digits;
  std::optional<bool> symbols;
  std::optional<bool> exclude_ambiguous;
};
struct AgentListSshKeys {};

// Browser-extension requests.
struct WebauthnCreate {
  std::optional<std::string> origin;
  std::string rp_id;
  std::optional<std::string> rp_name;
  std::string user_handle_b64;
  std::optional<std::string> user_name;
  std::optional<std::vector<std::int32_t>> pub_key_cred_params;
  std::vector<std::string> exclude_credential_ids_b64;
};
struct WebauthnGet {
  std::optional<std::string> origin;
  std::string rp_id;
  std::string client_data_json_b64;
  std::vector<std::string> allow_credential_ids_b64;
};
struct SaveCredential {
  std::string host;
  std::string title;
  std::optional<std::string> username;
  base::SecretString password;
  std::string url;
};
struct UpdateCredential {
  std::string item_id;
  std::string origin;
  std::optional<std::string> username;
  base::SecretString password;
};
struct GetTotpCode {
  std::string item_id;
  std::string origin;
};

// Command-line and AI writes.
struct CliCreate {
  std::string title;
  std::optional<std::string> username;
  std::optional<base::SecretString> password;
  std::optional<std::string> url;
  std::optional<base::SecretString> notes;
  std::optional<base::SecretString> totp;
  std::optional<base::SecretString> body_json;
  std::optional<std::vector<std::string>> tags;
};
struct CliUpdate {
  std::string selector;
  std::string field;
  base::SecretString value;
  std::optional<base::SecretString> body_json;
};
struct CliDelete {
  std::string selector;
};

// Project and access requests.
struct ProjectList {};
struct ProjectGet {
  std::string name;
  std::string stage;
  bool with_values = false;
  std::optional<std::vector<std::string>> keys;
  bool for_run = false;
};
struct ProjectSetVar {
  std::string name;
  std::string key;
  std::optional<std::string> stage;
  std::optional<base::SecretString> literal;
  std::optional<std::string> ref_item;
  std::optional<std::string> ref_field;
  std::optional<bool> secret;
  std::optional<std::string> description;
};
struct ProjectRemoveVar {
  std::string name;
  std::string key;
  std::optional<std::string> stage;
};
struct ProjectSetEnv {
  std::string name;
  std::string stage;
  std::optional<std::string> base_url;
};
struct ProjectLink {
  std::string name;
  std::string stage;
  std::string item;
  std::string label;
};
struct ProjectUnlink {
  std::string name;
  std::string stage;
  std::string item;
};
struct ProjectCapture {
  std::string name;
  std::string stage;
  std::string title;
  base::SecretString body_json;
  std::string label;
  std::optional<std::string> as_variable;
  std::optional<std::string> ref_field;
};
struct ProjectGrant {
  std::string name;
  std::string stage;
  std::optional<std::uint64_t> seconds;  // absent: 3600
};
// One thing an AI client asks for; every field may be absent.
struct AccessNeedIn {
  std::optional<std::string> name;
  std::optional<std::string> host;
  std::optional<std::string> username;
  std::optional<std::string> query;
  std::optional<std::string> reason;
};
struct LinkToIn {
  std::string name;
  std::string stage;
  std::optional<std::string> label;
};
struct AiRequestAccess {
  std::vector<AccessNeedIn> needs;
  std::optional<LinkToIn> link_to;
};

// Browser-extension requests about the active tab and fills.
struct ReportActiveTab {
  std::string origin;
};
struct EnqueuePendingFill {
  std::string item_id;
  std::string url;
  std::optional<std::string> field;
};
struct GetPendingFill {
  std::string host;
};
struct OpenQuickAccess {
  std::string origin;
  bool search = false;
};

using NativeRequest =
    std::variant<GetStatus, GetCandidates, PopupList, PopupItem, PopupReveal, PopupCopy, PopupLock, PopupUnlock,
                 PopupOpenItem, FetchCredentials, CliList, CliGet, CliRemotePoll, CliSearch, AiFillLogin, AiFillApp,
                 CliResolveRef, CliGenerate, AgentListSshKeys, WebauthnCreate, WebauthnGet, SaveCredential,
                 UpdateCredential, GetTotpCode, CliCreate, CliUpdate, CliDelete, ProjectList, ProjectGet, ProjectSetVar,
                 ProjectRemoveVar, ProjectSetEnv, ProjectLink, ProjectUnlink, ProjectCapture, ProjectGrant,
                 AiRequestAccess, ReportActiveTab, EnqueuePendingFill, GetPendingFill, OpenQuickAccess>;

inline RequestType request_type(const NativeRequest& request) noexcept {
  return static_cast<RequestType>(request.index());
}

// Decodes the request part of one request object: its "type" (a wire name
// or a position) and that type's fields; every other key, the envelope's
// included, is skipped unread. `text` must hold a well-formed JSON object
// (the envelope reader has checked it) whose closing brace is at byte
// `closing_brace`: every failure is reported at that position.
std::expected<NativeRequest, base::json::JsonError> decode_native_request(std::string_view text,
                                                                          std::size_t closing_brace);

// The request as an object: "type" with its wire name, then every field in
// declaration order (an absent optional one as null).
void write_native_request(base::json::Writer& writer, const NativeRequest& request);

}  // namespace safecore::native_socket
