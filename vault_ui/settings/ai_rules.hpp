// The vault's rules block for AI assistants and the setup prompt built
// around it. One rules text per language: the one written into a client's
// rules file, compared to find outdated blocks, shown on the card and
// installed again by the update prompt.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace app_core::l10n {
class AppLocalizations;
}

namespace vault_ui::settings {

std::string_view ai_rules_text(bool zh) noexcept;
std::string_view ai_rules_text(const app_core::l10n::AppLocalizations& texts);

// The program path as a shell word: in double quotes when nothing in it is
// special there, else in single quotes (each ' written '\'').
std::string shell_quoted_path(std::string_view path);

// The setup prompt for a located program (none: the bare name "orbalen").
std::string ai_install_text_for(bool zh, const std::optional<std::filesystem::path>& cli);
std::string ai_install_text(const app_core::l10n::AppLocalizations& texts);

}  // namespace vault_ui::settings
