// The screens' reading of a transfer failure: the service kind and cause
// chosen from the one client's error kind, and a text that keeps the usual
// markers ("CERTIFICATE_VERIFY_FAILED", "SocketException: Connection
// refused", "TimeoutException: ") for the log.
#pragma once

#include "app_core/services/service_error.hpp"
#include "platform/net/https_client.hpp"

namespace app_core::net {

services::ServiceError service_error_of(const platform::net::HttpError& error);

}  // namespace app_core::net
