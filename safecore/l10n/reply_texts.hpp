// The core's message table (made from safecore/l10n/messages.tsv) in the
// language of the reply being written, or in the process's own language.
#pragma once

#include "generated/safecore/l10n/core_localizations.hpp"
#include "safecore/cli_confirm/language.hpp"
#include "safecore/native_socket/request_context.hpp"

namespace safecore::l10n {

inline const CoreLocalizations& reply_texts() { return CoreLocalizations::of(native_socket::reply_language()); }

inline const CoreLocalizations& texts_in(const cli_confirm::ReplyLanguage& language) noexcept {
  return language.chinese() ? CoreLocalizations::zh() : CoreLocalizations::en();
}

// In the process's reply language whatever the running request asked for:
// what the desktop shows its user (a confirmation, a page) follows the
// desktop, not the caller.
const CoreLocalizations& desktop_texts();

}  // namespace safecore::l10n
