// `orbalen native-host`: a native messaging relay in which every browser
// message becomes one command-line request on its own connection, and the
// desktop program's one reply goes back with the message's "req_id".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.hpp"
#include "base/secret.hpp"
#include "cli/dispatch.hpp"
#include "cli/ipc/language.hpp"

namespace cli::native_relay {

// The envelope for one parsed browser message: the message's members
// without "req_id" and the caller keys ("_peer", "client", "term",
// "project"), then our own "id", "token" and "lang", which win.
base::SecretString relay_envelope(const base::json::Value& message, const std::optional<base::SecretString>& token,
                                  ipc::Lang lang);

// {"ok":false,"error":…,"kind":stage} and "req_id" when there is one.
std::string relay_error_reply(std::string_view message, std::string_view stage, const base::json::Value* req_id);

// The reply as the browser gets it: "req_id" added to an object reply when
// the message had one, written again compactly; bytes that do not parse
// pass unchanged.
base::SecretString relay_reply(std::string_view reply, const base::json::Value* req_id);

// Serves standard input until it ends; the exit status is always 0.
int run_relay(ipc::Lang lang, int in, int out, int err);

DispatchResult run_native_host(ipc::Lang lang);

}  // namespace cli::native_relay
