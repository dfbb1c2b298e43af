/*
 * Maps each kind of client error to a service error with a log text, a kind and, where one
 * applies, a cause.
 */
#include "app_core/net/http_failure.hpp"

#include <cerrno>
#include <string>
#include <string_view>

namespace app_core::net {

namespace {

// The marker, then the client's own words when it has any.
std::string marked(std::string_view marker, const std::string& what) {
  // With "timed out" as the text this gives "marker: timed out"; with no text, the marker alone
  // without a colon.
  return what.empty() ? std::string(marker) : std::string(marker) + ": " + what;
}

}  // namespace

services::ServiceError service_error_of(const platform::net::HttpError& error) {
  using platform::net::HttpErrorKind;
  using services::ErrorCause;
  using services::ErrorKind;
  const std::string& what = error.text;
  switch (error.kind) {
    case HttpErrorKind::certificate:
      return {marked("CERTIFICATE_VERIFY_FAILED", what), ErrorKind::Network, ErrorCause::CertificateRejected};
    case HttpErrorKind::tls:
      return {marked("HandshakeException", what), ErrorKind::Network, ErrorCause::CertificateRejected};
    case HttpErrorKind::resolve:
      return {marked("Failed host lookup", what), ErrorKind::Network, ErrorCause::HostUnreachable};
    // The colon stays even when the text is empty, so the marker is always complete.
    case HttpErrorKind::timeout: return {"TimeoutException: " + what, ErrorKind::Timeout};
    case HttpErrorKind::connect:
      // Only this errno is told apart; other connect failures share the refused text below.
      if (error.os_errno == ENETUNREACH)
        return {marked("Network is unreachable", what), ErrorKind::Network, ErrorCause::HostUnreachable};
      return {marked("SocketException: Connection refused", what), ErrorKind::Network, ErrorCause::HostUnreachable};
    case HttpErrorKind::refused: return {"refused: not an https address", ErrorKind::Network};
    // Remaining kinds, such as too_large, pass their text on without a marker or cause.
    default: return {what, ErrorKind::Network};
  }
}

}  // namespace app_core::net
