// The records the parts of the audit engine hand to one another: one audited
// entry, one finding, and the report the check pipeline returns. Plain data.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"
#include "base/uuid.hpp"

namespace watchtower_core::checks {

// What the checks need of a password once its text is let go: a digest
// under a key the caller holds (equal passwords, equal digests; nothing to
// try guesses against without the key) and its length in code points.
struct PasswordTrace {
  std::array<std::uint8_t, 32> digest{};
  std::uint32_t code_points = 0;
  friend bool operator==(const PasswordTrace&, const PasswordTrace&) = default;
};

// One audited entry: an item, or one secret value of a project item.
struct ScanItem {
  std::optional<std::int64_t> expires_at{};        // ms since 1970; expired from then on
  std::optional<std::int64_t> expiry_window_ms{};  // none: the expiring check's default
  std::string kind;                                // "login" ... "project"
  std::string title;
  std::vector<std::string> urls{};
  std::optional<base::SecretString> password{};
  // Stands for a non-empty password whose text is not held; when any entry
  // of a scan has one, every entry with a password has one under the same
  // key. The breach check needs the text.
  std::optional<PasswordTrace> password_trace{};
  base::Uuid item_id{};
  std::int64_t password_changed_at = 0;    // 0: never recorded
  std::optional<std::uint8_t> strength{};  // the estimator's score when the caller kept it from an earlier scan
  bool has_totp = false;
  bool site_supports_2fa = false;
};

enum class FindingKind : std::uint8_t {
  weak_password = 0,
  reused_password = 1,
  pwned_password = 2,
  insecure_website = 3,
  missing_totp = 4,
  expiring_soon = 5,
  old_password = 6,
  exposed_in_ai_chat = 7,
};

enum class Severity : std::uint8_t { info = 0, warning = 1, critical = 2 };

// The names that cross to the UI ("weak_password", "info", ...).
std::string_view finding_kind_name(FindingKind kind) noexcept;
std::string_view severity_name(Severity severity) noexcept;

// One finding as a record: the screens word it in their language from the
// kind, the entry's title and the kind's number; the core's own sentence for
// the transfer record is `finding_message`.
struct Finding {
  std::string title;
  std::optional<std::string> detail{};
  base::Uuid item_id{};
  // The kind's number: the strength score (weak), the other entries (reused),
  // the breaches (pwned), the HTTP websites (insecure), the days left
  // (expiring, not yet expired), the whole years unchanged (old).
  std::optional<std::int64_t> count{};
  Severity severity = Severity::info;
  FindingKind kind = FindingKind::weak_password;
  bool expired = false;  // expiring_soon only: its date has passed
  friend bool operator==(const Finding&, const Finding&) = default;
};

struct ScanReport {
  std::vector<Finding> findings;
  std::map<FindingKind, std::uint32_t> counts;  // kinds without findings have no entry
  std::int64_t scanned_at_ms = 0;
  std::uint32_t score = 100;
  std::uint32_t total_findings = 0;
  bool breach_check_incomplete = false;
};

}  // namespace watchtower_core::checks
