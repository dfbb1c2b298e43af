// The command-line program's message table (made from cli/l10n/messages.tsv)
// in the process language.
#pragma once

#include "cli/ipc/language.hpp"
#include "generated/cli/l10n/cli_localizations.hpp"

namespace cli::l10n {

inline const CliLocalizations& texts(ipc::Lang lang) noexcept {
  return CliLocalizations::of(lang == ipc::Lang::zh ? Language::Zh : Language::En);
}

}  // namespace cli::l10n
