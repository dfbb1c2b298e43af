// The reply envelope: {"id":…,"ok":true,"data":…} or {"id":…,"ok":false,
// "error":…}, compact, "id" left out when the request had none. Every
// request gets exactly one, never an empty text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/writer.hpp"
#include "base/secret.hpp"

namespace safecore::native_socket {

// What a reply carries when its data could not be written as JSON (a text
// that is no UTF-8): the request still gets its one answer.
inline constexpr std::string_view unwritable_reply_error = "reply_failed: the reply could not be written";

base::SecretString write_error_reply(const std::optional<std::string>& id, std::string_view error);

// The success envelope around the value `write_data` writes; the error
// envelope with unwritable_reply_error when the result is not valid UTF-8.
base::SecretString write_success_reply(const std::optional<std::string>& id,
                                       const std::function<void(base::json::Writer&)>& write_data);

}  // namespace safecore::native_socket
