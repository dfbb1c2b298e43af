// The 22 operations that the command-line program and its MCP server send,
// and the envelope that carries them: one compact JSON object with the
// caller's identity first and the operation flattened in after its "type".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/secret.hpp"

namespace cli::ipc {

// A boolean written as true when set and left out otherwise ("for_run").
struct Flag {
  bool set = false;
  bool empty() const noexcept { return !set; }
};

struct GetStatus {};
struct CliList {
  std::optional<std::string> kind;
};
struct CliSearch {
  base::SecretString query;
};
struct AiFillLogin {
  std::string selector;
  std::optional<std::string> url;
  std::optional<bool> open;
};
struct AiFillApp {
  std::string selector;
  std::string field;
  std::optional<std::string> device;
  std::optional<std::string> platform;
};
struct CliGet {
  std::string selector;
  std::optional<std::string> field;
  Flag for_run;
};
struct CliRemotePoll {
  std::string wake_id;
};
struct CliResolveRef {
  std::string reference;
  Flag for_run;
};
struct CliCreate {
  std::string title;
  std::optional<base::SecretString> username;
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
struct ProjectList {};
struct ProjectGet {
  std::string name;
  std::string stage;
  bool with_values = false;
  std::optional<std::vector<std::string>> keys;
  Flag for_run;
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
  std::uint64_t seconds = 0;
};
struct AccessNeedIn {
  std::optional<std::string> name;
  std::optional<std::string> host;
  std::optional<std::string> username;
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
struct CliGenerate {
  std::optional<std::uint32_t> length;
  std::optional<bool> lowercase;
  std::optional<bool> uppercase;
  std::optional<bool> digits;
  std::optional<bool> symbols;
  std::optional<bool> exclude_ambiguous;
};

// In declaration order; the position is the operation's place in the table.
using CliRequest =
    std::variant<GetStatus, CliList, CliSearch, AiFillLogin, AiFillApp, CliGet, CliRemotePoll, CliResolveRef, CliCreate,
                 CliUpdate, CliDelete, ProjectList, ProjectGet, ProjectSetVar, ProjectRemoveVar, ProjectSetEnv,
                 ProjectLink, ProjectUnlink, ProjectCapture, ProjectGrant, AiRequestAccess, CliGenerate>;

// The operation's "type" text.
std::string_view request_type_name(const CliRequest& request) noexcept;

// The envelope as the client fills it; absent optional keys are left out.
struct EnvelopeIn {
  std::string_view id;  // the source tag, "cli" or "mcp"
  std::optional<base::SecretString> token;
  std::optional<std::string_view> client;
  std::optional<std::string> term;
  std::optional<std::string> project;
  std::string_view lang;  // "en" or "zh"
  const CliRequest* request = nullptr;
};

// The envelope's compact JSON, in a new wiping buffer (it may hold the token
// and the values being saved).
base::SecretString encode_request(const EnvelopeIn& envelope);

}  // namespace cli::ipc
