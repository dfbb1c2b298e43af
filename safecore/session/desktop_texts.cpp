/*
 * Picks the localized texts by the language set for the current thread's request, or, with none
 * set, by the core state's reply language.
 */
#include "safecore/l10n/desktop_texts.hpp"

#include "safecore/l10n/request_language.hpp"
#include "safecore/session/state.hpp"

namespace safecore::l10n {

const CoreLocalizations& desktop_texts() { return texts_in(session::core_state().reply_language()); }

const CoreLocalizations& requester_texts() {
  if (const auto chinese = thread_request_chinese()) return CoreLocalizations::of_chinese(*chinese);
  return desktop_texts();
}

}  // namespace safecore::l10n
