// The process language: Chinese or English, chosen once by main and sent
// with every request as "zh" or "en".
#pragma once

#include <optional>
#include <string_view>

namespace cli::ipc {

enum class Lang { zh, en };

std::string_view lang_code(Lang lang) noexcept;

// A locale-like text: "zh…" is Chinese, "c", "c.…", "posix" and the empty
// text decide nothing, anything else is English.
std::optional<Lang> parse_lang(std::string_view text);

// "ORBALEN_LANG", the desktop program's "pref.locale" in
// $XDG_CONFIG_HOME/orbalen/preferences.json, "LC_ALL", "LC_MESSAGES",
// "LANG"; English when none decides.
Lang detect_language();

}  // namespace cli::ipc
