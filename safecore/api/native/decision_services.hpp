// What an AI request decision works on in this process: the core's state,
// the pipe server's grants and requests, the phone route and the stored
// save's replay. Shared by the UI's decisions and the phone's.
#pragma once

#include "safecore/ai_open_request/decisions.hpp"

namespace safecore::api::native {

ai_open_request::DecisionServices process_decision_services();

}  // namespace safecore::api::native
