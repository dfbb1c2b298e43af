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
#include "pipe_records/requests.hpp"
#include "safecore/socket_requests/request_type.hpp"

namespace base::json {
class Writer;
}

namespace safecore::socket_requests {

// The command-line and AI requests, shared with the client that writes them.
using pipe_records::AccessNeedIn;
using pipe_records::AiFillApp;
using pipe_records::AiFillLogin;
using pipe_records::AiRequestAccess;
using pipe_records::CliCreate;
using pipe_records::CliDelete;
using pipe_records::CliGenerate;
using pipe_records::CliGet;
using pipe_records::CliList;
using pipe_records::CliRemotePoll;
using pipe_records::CliResolveRef;
using pipe_records::CliResolveRefs;
using pipe_records::CliSearch;
using pipe_records::CliUpdate;
using pipe_records::GetStatus;
using pipe_records::LinkToIn;
using pipe_records::ProjectCapture;
using pipe_records::ProjectGet;
using pipe_records::ProjectGrant;
using pipe_records::ProjectLink;
using pipe_records::ProjectList;
using pipe_records::ProjectRemoveVar;
using pipe_records::ProjectSetEnv;
using pipe_records::ProjectSetVar;
using pipe_records::ProjectUnlink;

// Browser-extension requests.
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
struct AgentListSshKeys {};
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
                 AiRequestAccess, ReportActiveTab, EnqueuePendingFill, GetPendingFill, OpenQuickAccess, CliResolveRefs>;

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
// declaration order, none left out (an absent optional one as null).
void write_native_request(base::json::Writer& writer, const NativeRequest& request);

}  // namespace safecore::socket_requests
