// The names a LAN server is announced under: the device name shown to other
// devices, the DNS-safe instance name, the host name and the TXT entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace safecore::lan_sync::mdns {

inline constexpr std::string_view orbalen_service_type = "_orbalen-sync._tcp.local.";
inline constexpr std::size_t max_instance_bytes = 60;
inline constexpr std::string_view fallback_name = "Orbalen";

// "ORBALEN_DEVICE_NAME" when not blank, else the host name without its
// ".local" endings, else "Orbalen".
std::string device_name();
// The rule behind it, with the variable's value and the host name given.
std::string device_name_from(std::optional<std::string_view> variable, std::string_view host_name);

// Dots and control characters dropped, trimmed, cut to whole characters
// within 60 bytes; "Orbalen" when nothing is left.
std::string instance_name(std::string_view device);
// Spaces as '-', then ".local.".
std::string host_name_of(std::string_view instance);
// "<instance>.<service type>"
std::string full_service_name(std::string_view instance);

using TxtEntries = std::vector<std::pair<std::string, std::string>>;
TxtEntries txt_entries(std::string_view device, std::string_view fingerprint);

}  // namespace safecore::lan_sync::mdns
