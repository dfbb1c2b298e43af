// The Android Debug Bridge as the fills into devices use it: found on this
// computer, run with argument lists (never through a shell), the device
// chosen among the online ones, the focused app and input field read, and
// a value typed as a script of "input text" commands for the device's shell.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"

namespace safecore::native_socket::device_fill {

enum class FillField : std::uint8_t { username, password, totp };

struct DeviceState {
  std::string model;
  std::string app;
  std::string ime;
  bool focused = false;
  std::uint32_t input_type = 0;
};

// The first folder of $ANDROID_HOME/platform-tools, $ANDROID_SDK_ROOT/platform-tools,
// ~/Android/Sdk/platform-tools, /usr/lib/android-sdk/platform-tools and PATH
// holding an executable "adb". Searched anew on every call.
std::optional<std::filesystem::path> find_adb();

// Standard output; the error is the bilingual text for a failed start or exit status.
std::expected<std::string, std::string> run_adb(const std::filesystem::path& adb, const std::vector<std::string>& args);

// The serials "adb devices" lists as online ("device"), in order.
std::vector<std::string> online_serials(std::string_view devices_output);
std::expected<std::string, std::string> choose_device(const std::filesystem::path& adb,
                                                      const std::optional<std::string>& device);

// The package of the focused window from "dumpsys window | grep mCurrentFocus".
std::string focused_app(std::string_view window_output);
// The focused editor's input type from "dumpsys input_method", if one is named.
std::optional<std::uint32_t> editor_input_type(std::string_view input_method_output);
std::expected<DeviceState, std::string> device_state(const std::filesystem::path& adb, std::string_view serial);

std::expected<void, std::string> check_focus(FillField field, bool focused, std::uint32_t input_type);

// The device-shell script that types the value (printable ASCII only).
base::SecretString typing_script(std::string_view value);
std::expected<void, std::string> type_value(const std::filesystem::path& adb, std::string_view serial,
                                            const base::SecretString& value);

}  // namespace safecore::native_socket::device_fill
