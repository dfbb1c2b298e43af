// The 23 operations that the command-line program and its MCP server send,
// and the envelope that carries them: one compact JSON object with the
// caller's identity first and the operation flattened in after its "type".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/secret.hpp"
#include "pipe_records/requests.hpp"

namespace cli::ipc {

// The records the core's socket server reads, shared with it.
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

// In declaration order; the position is the operation's place in the table.
using CliRequest = std::variant<GetStatus, CliList, CliSearch, AiFillLogin, AiFillApp, CliGet, CliRemotePoll,
                                CliResolveRef, CliCreate, CliUpdate, CliDelete, ProjectList, ProjectGet, ProjectSetVar,
                                ProjectRemoveVar, ProjectSetEnv, ProjectLink, ProjectUnlink, ProjectCapture,
                                ProjectGrant, AiRequestAccess, CliGenerate, CliResolveRefs>;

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
