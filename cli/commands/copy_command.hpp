// `copy`: one field onto the clipboard, held there by a small helper that
// owns the selection until the clear time (an X selection lives only as
// long as its owner), and the hidden `__clear-clipboard` that hands over
// to that helper, or in a Wayland session holds it through `wl-copy`.
#pragma once

#include <filesystem>
#include <string>

#include "cli/cli_record.hpp"
#include "cli/commands/command_env.hpp"

namespace cli {

inline constexpr std::string_view clipboard_holder_name = "orbalen-clipboard-holder";

DispatchResult run_copy(CommandEnv& env, const cmd::Copy& options);
DispatchResult run_clear_clipboard(ipc::Lang lang, const cmd::ClearClipboard& options);

}  // namespace cli
