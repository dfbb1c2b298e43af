/*
 * Picks the device's name and builds the DNS names and TXT entries from it. The environment
 * variable comes first, then the system's host name, then a fixed fallback. The chosen name is
 * cleaned and shortened to one label, from which the host name and full service name are made,
 * while the TXT entry keeps the name as given.
 */
#include "safecore/lan_sync/mdns/service_names.hpp"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "base/utf8.hpp"

namespace safecore::lan_sync::mdns {

namespace service_names_detail {

// Expects one whole, non-empty character. U+0080 to U+009F are the two-byte controls, encoded C2
// 80 to C2 9F; C2 A0 is already a no-break space and is kept.
bool is_control(std::string_view character) noexcept {
  const auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
  return character.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;
}

std::string system_host_name() {
  char buffer[HOST_NAME_MAX + 1] = {};
  // Leaves the last zero byte untouched, so a name cut to fit still ends.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}

}  // namespace service_names_detail

// An unset, blank or invalid UTF-8 variable falls through to the host name, where
// "mac.local.local" becomes "mac".
std::string device_name_from(std::optional<std::string_view> variable, std::string_view host_name) {
  if (variable && base::is_valid_utf8(*variable)) {
    const std::string_view trimmed = base::trim_white_space(*variable);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  std::string host = base::lossy_utf8(host_name);
  while (host.ends_with(".local")) host.resize(host.size() - 6);
  std::string trimmed(base::trim_white_space(host));
  if (trimmed.empty()) return std::string(fallback_name);
  return trimmed;
}

std::string device_name() {
  const char* variable = std::getenv("ORBALEN_DEVICE_NAME");
  return device_name_from(variable != nullptr ? std::optional<std::string_view>(variable) : std::nullopt,
                          service_names_detail::system_host_name());
}

std::string instance_name(std::string_view device) {
  std::string kept;
  std::string_view rest = device;
  while (!rest.empty()) {
    std::size_t length = base::utf8_sequence_length(rest);
    if (length == 0) length = 1;  // not UTF-8: the device name came through lossy_utf8 or the caller
    const std::string_view character = rest.substr(0, length);
    rest.remove_prefix(length);
    // Dots separate labels in the names built from this one, so a dot kept here would split the
    // host name.
    if (character == "." || service_names_detail::is_control(character)) continue;
    kept.append(character);
  }
  const std::string_view trimmed = base::trim_white_space(kept);
  std::string name;
  rest = trimmed;
  while (!rest.empty()) {
    std::size_t length = base::utf8_sequence_length(rest);
    if (length == 0) length = 1;
    // Stops before a character that does not fit whole: with two bytes left, a three-byte
    // character and all after it are dropped.
    if (name.size() + length > max_instance_bytes) break;
    name.append(rest.substr(0, length));
    rest.remove_prefix(length);
  }
  if (name.empty()) return std::string(fallback_name);
  return name;
}

std::string host_name_of(std::string_view instance) {
  std::string host(instance);
  // "Living Room" becomes "Living-Room.local."; other characters stay as they are.
  for (char& c : host)
    if (c == ' ') c = '-';
  return host + ".local.";
}

std::string full_service_name(std::string_view instance) {
  return std::string(instance) + "." + std::string(orbalen_service_type);
}

TxtEntries txt_entries(std::string_view device, std::string_view fingerprint) {
  return {{"v", "1"}, {"fp", std::string(fingerprint)}, {"name", std::string(device)}};
}

}  // namespace safecore::lan_sync::mdns
