// The request envelope: the members every request may carry beside its
// "type" and its own fields, all in one JSON object.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/error.hpp"
#include "base/secret.hpp"
#include "safecore/socket_requests/native_request.hpp"

namespace safecore::native_socket {

struct EnvelopeIn {
  std::optional<std::string> id;            // echoed in the reply; "mcp" marks an AI caller
  std::optional<base::SecretString> token;  // the caller token from the token file
  std::optional<std::string> client;        // the calling client's name
  std::optional<std::string> term;          // the caller's terminal
  std::optional<std::string> project;       // the caller's current project
  std::optional<std::string> lang;          // "zh" or "en"
  std::optional<std::string> peer;          // "_peer": a verified caller name, honoured in-process only
  // Set by our native host only: the profile folder of the browser that
  // started it, and whether that browser runs headless.
  std::optional<std::string> browser_profile;
  std::optional<bool> browser_headless;
};

struct RequestIn {
  EnvelopeIn envelope;
  socket_requests::NativeRequest request;
};

// Why a request could not be read, and its "id" when the envelope was read
// before the request part failed, so the reply still reaches its caller.
struct RequestDecodeError {
  base::json::JsonError error;
  std::optional<std::string> id;

  std::string to_string() const { return error.to_string(); }
};

// One JSON object and nothing else but white space around it, read whole
// for the envelope first (its failures where the reader met them), then for
// the request (its failures at the object's closing brace). The messages are
// the JSON codec's, with "struct EnvelopeIn" as what a non-object fails to
// be.
std::expected<RequestIn, RequestDecodeError> decode_request(std::string_view text);

// The object's text without its top-level member `key` (as decoded, so an
// escaped spelling counts too); the text unchanged when it has no such
// member. `object_text` must be a well-formed JSON object.
base::SecretString without_member(std::string_view object_text, std::string_view key);

}  // namespace safecore::native_socket
