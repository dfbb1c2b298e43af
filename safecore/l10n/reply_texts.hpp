// The core's message table (made from safecore/l10n/messages.tsv) in the
// language of the reply being written: the one the running request asked
// for (the socket server sets it for the request's lifetime), else the
// process's.
#pragma once

#include "generated/safecore/l10n/core_localizations.hpp"
#include "safecore/l10n/desktop_texts.hpp"

namespace safecore::l10n {

inline const CoreLocalizations& reply_texts() { return requester_texts(); }

}  // namespace safecore::l10n
