// The language of the importers' messages and default labels: Chinese from
// the moment the library loads until the UI picks a language. Every message
// reads it when it is made, so a switch during an import takes effect at once.
#pragma once

#include "generated/vault_core/l10n/import_localizations.hpp"

namespace vault_core {

// true selects Chinese, false English.
void set_text_language(bool chinese) noexcept;
bool text_language_is_chinese() noexcept;

// The importers' message table in the current language.
inline const l10n::ImportLocalizations& import_texts() noexcept {
  return l10n::ImportLocalizations::of_chinese(text_language_is_chinese());
}

}  // namespace vault_core
