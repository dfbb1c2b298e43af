// A text of the settings screens in both UI languages, and the one the UI
// shows: the Chinese form under the Chinese table, the English one
// otherwise. Kept beside the screens (not in the message tables) so a new
// settings text does not rebuild every screen.
#pragma once

#include <string>
#include <string_view>

#include "generated/vault_ui/l10n/app_localizations.hpp"

namespace vault_ui::settings {

struct Bi {
  std::string_view en;
  std::string_view zh;
};

inline bool is_chinese(const l10n::AppLocalizations& texts) noexcept { return texts.locale_name() == "zh"; }
inline std::string pick(const l10n::AppLocalizations& texts, Bi text) {
  return std::string(is_chinese(texts) ? text.zh : text.en);
}

}  // namespace vault_ui::settings
