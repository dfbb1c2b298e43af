/*
 * Looks through the arguments for a link first and, only when there is none, for the hidden-start
 * switch, ignoring letter case in both.
 */
#include "desktop_host/command_line.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace desktop_host {

namespace {

// The casts keep std::tolower defined for bytes above 127, such as those of UTF-8 text.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

StartRequest parse_start_request(std::span<const std::string> arguments) {
  StartRequest request;
  constexpr std::string_view scheme = "orbalen:";
  const auto link = std::find_if(arguments.begin(), arguments.end(), [&](const std::string& argument) {
    // The 8 is the length of the scheme and must change with it: "ORBALEN:x" matches, while
    // "orbalen" is too short to be compared.
    return argument.size() >= scheme.size() && equals_ignoring_case(std::string_view(argument).substr(0, 8), scheme);
  });
  if (link != arguments.end()) {
    request.deep_link = *link;
    return request;
  }
  request.started_hidden = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
    return equals_ignoring_case(argument, "--autostart");
  });
  return request;
}

}  // namespace desktop_host
