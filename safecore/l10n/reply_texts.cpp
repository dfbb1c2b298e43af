/*
 * Looks the process's own language up in the session state at each call.
 */
#include "safecore/l10n/reply_texts.hpp"

#include "safecore/session/state.hpp"

namespace safecore::l10n {

const CoreLocalizations& desktop_texts() { return texts_in(session::core_state().reply_language()); }

}  // namespace safecore::l10n
