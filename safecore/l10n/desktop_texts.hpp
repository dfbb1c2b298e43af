// The core's message table (made from safecore/l10n/messages.tsv) in the
// process's own language, for the layers below the socket server. The two
// readers are defined beside the process state that keeps the language
// (safecore/session/desktop_texts.cpp), so the layers below it can use them.
#pragma once

#include "generated/safecore/l10n/core_localizations.hpp"
#include "safecore/l10n/reply_language.hpp"

namespace safecore::l10n {

inline const CoreLocalizations& texts_in(const ReplyLanguage& language) noexcept {
  return language.chinese() ? CoreLocalizations::zh() : CoreLocalizations::en();
}

// In the process's reply language whatever the running request asked for:
// what the desktop shows its user (a confirmation, a page, a report)
// follows the desktop, not the caller.
const CoreLocalizations& desktop_texts();

// In the language the running request asked for, else the process's: for
// a text composed below the socket server (a confirmation's time-out) that
// goes back to the caller.
const CoreLocalizations& requester_texts();

}  // namespace safecore::l10n
