// What the host does to a browser message on its way to the desktop
// program: sets the caller token, drops the keys by which a caller could
// pose as another one, and refuses every request type the extension never
// sends, so the token is lent to browser requests only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json/value.hpp"
#include "base/secret.hpp"
#include "native_host/browser_profile.hpp"

namespace native_host {

// The 19 browser-extension requests, by wire name or variant number.
bool is_browser_request_type(const base::json::Value& type);

// The message's "id" when it is an object whose "id" is a string.
std::optional<std::string> reply_id(std::string_view message);

// {"id":…,"ok":false,"error":code}, compact, keys in this order.
std::string own_error_reply(const std::optional<std::string>& id, std::string_view code);

struct Forward {
  base::SecretString frame;  // what goes to the desktop program
};
struct Refuse {
  std::string reply;  // the host's own answer to the browser
};

// Who started us: the extension and the browser profile it runs in.
struct Launcher {
  std::optional<std::string> extension;
  BrowserProfile profile;
};

// A frame that is not a JSON object is forwarded unchanged (the server
// answers it with "invalid_request"); an object of a browser request type
// goes with the token set (removed when there is none), without "_peer",
// "term" and "project", with "client" set to the extension the browser
// started us for (removed when it named none), "browser_profile" to its
// profile folder (removed when unknown) and "browser_headless" true when
// that browser runs headless (removed otherwise): the
// desktop program serves browser requests only to an extension the user
// allowed in that profile; any other object is refused with
// "permission_denied".
std::variant<Forward, Refuse> prepare_for_app(std::string_view message, const std::optional<base::SecretString>& token,
                                              const Launcher& launcher = {});

// The extension that started us, from our arguments: Chromium-based
// browsers pass its origin ("chrome-extension://<id>/") first, Firefox the
// path of our manifest and then the add-on's id.
std::optional<std::string> extension_from_arguments(int argc, const char* const* argv);

}  // namespace native_host
