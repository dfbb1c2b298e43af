// Filling a login's username, password or current one-time code into the
// focused field of a connected Android device for an AI client, after the
// user's confirmation and a second look at the device; for iOS, the
// instructions for the system's AutoFill instead.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "safecore/native_socket/ai_fill.hpp"
#include "safecore/socket_requests/native_request.hpp"

namespace safecore::native_socket::device_fill {

struct FillAppReply {
  std::string item_id;
  std::string title;
  std::string device;
  std::string model;
  std::string app;
  std::string field;
  bool filled = false;
  std::string note;
};
void write_fill_app_reply(base::json::Writer& writer, const FillAppReply& reply);

std::expected<FillAppReply, std::string> handle_ai_fill_app(const FillServices& services, std::string_view item_id,
                                                            const pipe_records::AiFillApp& request);

}  // namespace safecore::native_socket::device_fill
