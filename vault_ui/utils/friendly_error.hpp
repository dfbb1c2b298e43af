// The one-line message the UI shows for a failure: known core errors,
// network, file and sync markers become the UI's own English or Chinese
// sentences; a ready-made text is shown as it is; anything else is its
// cleaned text form after the operation's label.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_core/net/https_client.hpp"
#include "app_core/services/vault_service.hpp"
#include "base/atomic_file.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::utils {

// A failure as the message rules see it: its text form, and whether it is
// a plain text (a ready-made message of a service) or an error value.
struct Failure {
  std::string text;
  bool is_plain_text = false;
  // A sync failure of a kind the rules name by that kind, never by the text.
  std::optional<app_core::services::SyncProblem> sync_problem{};
  // The disk failed writing this (empty: the vault's files), known by the core error's kind.
  std::optional<std::string> disk_failed{};
};

// A ready-made text.
Failure text_failure(std::string text);
// A generic error carrying `message` ("Exception: " and the message).
Failure exception_failure(std::string_view message);
// A task that ran out of time ("TimeoutException: " and what it waited for).
Failure timeout_failure(std::string_view what);
// A core error reaches the UI as its "FfiError.<variant>(...)" form; any
// other service failure is a ready-made text.
Failure failure_of(const app_core::services::ServiceError& error);
Failure failure_of(const app_core::net::HttpError& error);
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
