// The one-line message the UI shows for a failure: a table from the
// failure's kind and cause to the UI's own English or Chinese sentences; a
// ready-made text is shown as it is; anything else is its cleaned text form
// after the operation's label.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_core/services/feedback_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "base/io_error.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"
#include "platform/net/https_client.hpp"

namespace vault_ui::utils {

// A failure as the message rules see it: its kind and cause decide the
// message; the text is shown for a ready-made message and, cleaned, for an
// error no kind explains.
struct Failure {
  std::string text;
  app_core::services::ErrorKind kind = app_core::services::ErrorKind::Text;
  app_core::services::ErrorCause cause = app_core::services::ErrorCause::None;
  // The core error's text field (an invalid input's reason, a LAN address).
  std::string detail{};
};

// A ready-made text.
Failure text_failure(std::string text);
// A generic error carrying `message` ("Exception: " and the message).
Failure exception_failure(std::string_view message);
// A task that ran out of time ("TimeoutException: " and what it waited for).
Failure timeout_failure(std::string_view what);
Failure failure_of(const app_core::services::ServiceError& error);
// A transfer failure, by its kind.
Failure failure_of(const platform::net::HttpError& error);
Failure failure_of(const app_core::services::FeedbackError& error);
// "FileSystemException: " and the error's description.
Failure failure_of(const base::IoError& error);

struct FriendlyErrorOptions {
  // The operation that failed: "sync" and "feedback" change the rules; any
  // other value only labels an unrecognised error.
  std::string_view context{};
  // The UI language's table; without one every message comes in Chinese.
  const app_core::l10n::AppLocalizations* table = nullptr;
};

std::string friendly_error(const Failure& failure, const FriendlyErrorOptions& options = {});

// The cleaned low-level reason of a network failure: first line, without
// "(os error N)", a leading address or transport prefixes, at most 80
// characters and "…".
std::string trim_failure_reason(std::string_view reason);

}  // namespace vault_ui::utils
