// `install-native-host` and `install-mcp-host`: the browser manifests that
// point at `orbalen-native-host`, and the Claude Desktop entry that starts
// `orbalen mcp`. Every file goes through the atomic writer.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/dispatch.hpp"
#include "cli/ipc/language.hpp"

namespace cli::installers {

inline constexpr std::string_view host_name = "cn.tamsell.orbalen.host";
// Orbalen's own extension, allowed when no id is given (the desktop's
// extension set-up runs the command without one).
inline constexpr std::string_view builtin_extension_id = "mopppnookkhidmpmfnmegmndkjlfabin";
inline constexpr std::string_view builtin_firefox_id = "orbalen@tamsell.cn";

// Where the commands look; the process's own values in production.
struct InstallPaths {
  std::filesystem::path program;      // the running `orbalen`
  std::filesystem::path config_home;  // $XDG_CONFIG_HOME, or ~/.config
  std::filesystem::path home;         // $HOME
};
// The message when the program or the folders cannot be found.
std::expected<InstallPaths, std::string> process_paths(ipc::Lang lang, bool for_mcp);

struct InstallOutput {
  std::string out;    // the success lines
  std::string notes;  // per-browser notes for standard error
};

// A failure after some notes keeps them, for standard error before the message.
struct InstallFailure {
  std::string message;
  std::string notes;
};

// A Chromium extension id as chrome://extensions shows it: 32 letters a to p.
bool valid_extension_id(std::string_view id);

std::expected<InstallOutput, InstallFailure> install_native_host(const InstallPaths& paths,
                                                                 const std::vector<std::string>& extension_ids,
                                                                 ipc::Lang lang);

std::expected<InstallOutput, std::string> install_mcp_host(const InstallPaths& paths, ipc::Lang lang);

DispatchResult run_install_native_host(ipc::Lang lang, const std::vector<std::string>& extension_ids);
DispatchResult run_install_mcp_host(ipc::Lang lang);

}  // namespace cli::installers
