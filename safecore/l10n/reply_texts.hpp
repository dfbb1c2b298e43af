// The core's message table (made from safecore/l10n/messages.tsv) in the
// language of the reply being written.
#pragma once

#include "generated/safecore/l10n/core_localizations.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/native_socket/request_context.hpp"

namespace safecore::l10n {

inline const CoreLocalizations& reply_texts() { return CoreLocalizations::of(native_socket::reply_language()); }

}  // namespace safecore::l10n
