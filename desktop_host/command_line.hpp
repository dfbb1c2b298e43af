// What the program's arguments ask for at start.
#pragma once

#include <span>
#include <string>

namespace desktop_host {

struct StartRequest {
  std::string deep_link;        // the first argument that starts with "orbalen:", any case
  bool started_hidden = false;  // "--autostart" (any case), and only without a link
};

// `arguments` come without the program name; later arguments are not
// looked at for links once one was found.
StartRequest parse_start_request(std::span<const std::string> arguments);

}  // namespace desktop_host
