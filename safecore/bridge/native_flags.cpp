// The bridge's own bodies of api::native: the language of the core's texts
// and the two one-shot flags the UI polls.
#include "generated/safecore/api/native/functions.hpp"
#include "safecore/attention/user_attention.hpp"
#include "safecore/native_socket/pipe_state.hpp"
#include "safecore/session/state.hpp"

namespace safecore::api::native {

void set_cli_confirm_language(bool chinese) { session::core_state().reply_language().set_chinese(chinese); }

bool take_external_mutation() { return attention::outside_changes().take(); }

bool take_popup_lock_request() { return native_socket::pipe_state().popup.take_lock_request(); }

}  // namespace safecore::api::native
