// The three plaintext records the relay carries between the devices of one
// user (request, answer, grant summary), the pending request a request is
// built from, their JSON text and the authenticated text of each, over which
// the auth code is computed. The phone reads and writes the same records, so
// every byte here is part of the relay protocol.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.hpp"
#include "base/secret.hpp"
#include "safecore/session/clock.hpp"

namespace safecore::relay {

struct RequestPlain {
  std::uint8_t v = 0;
  std::string request_id;
  std::string client;
  std::string kind = "get";
  std::string selector;
  std::optional<std::string> field;
  std::optional<std::string> detail;
  std::optional<std::string> project;
  bool verified = false;
  std::string requester_pubkey;
  std::int64_t expires_at = 0;
  std::optional<std::string> auth;

  friend bool operator==(const RequestPlain&, const RequestPlain&) = default;
};

// Move-only: `ark` is the approving device's account root key.
struct AnswerPlain {
  std::uint8_t v = 0;
  std::string request_id;
  std::string decision;
  std::optional<base::json::Value> item;  // its texts live in wiping storage
  std::optional<std::string> grant;
  std::optional<std::uint32_t> minutes;
  std::optional<base::SecretKey32> ark;
  std::optional<std::string> auth;

  AnswerPlain clone() const;
};

struct SummaryPlain {
  std::uint8_t v = 1;
  std::string request_id;
  std::string client;
  std::vector<std::string> reads;
  std::string ended;
  std::optional<std::string> auth;

  friend bool operator==(const SummaryPlain&, const SummaryPlain&) = default;
};

// What a caller hands in to open a pending request.
struct RelayRequestSpec {
  std::string kind;
  std::string selector;
  std::string client;
  std::optional<std::string> field;
  std::optional<std::string> detail;
  std::optional<std::string> project;
  std::optional<std::string> host;  // the caller's host; the phone shows it before the client
  bool verified = false;

  friend bool operator==(const RelayRequestSpec&, const RelayRequestSpec&) = default;
};

// One request waiting on this desktop for the phone's answer.
struct RelayPending {
  std::string id;  // version 7 UUID as 32 lower-case hexadecimal digits
  std::string kind;
  std::string selector;
  std::string client;
  std::optional<std::string> field;
  std::optional<std::string> detail;
  std::optional<std::string> project;
  std::optional<std::string> host;
  session::BootTime created;
  bool verified = false;

  friend bool operator==(const RelayPending&, const RelayPending&) = default;
};

// ---- Versions.

// The version a request is written with: 1 for a plain unverified get
// without project, 3 for the AI pick and timed-access kinds, else 2.
std::uint8_t request_version(std::string_view kind, bool has_project, bool verified) noexcept;
bool is_ai_pick_or_access_kind(std::string_view kind) noexcept;

// A request below version 2 is a plain unverified get whatever it holds:
// its authenticated text covers none of kind, detail, project or verified.
void apply_version_rule(RequestPlain& request);

// ---- JSON text: compact, members in field order, absent values as null,
// `item` with the members of every object in ascending byte order.

base::SecretString write_request(const RequestPlain& request);
base::SecretString write_answer(const AnswerPlain& answer);
base::SecretString write_summary(const SummaryPlain& summary);

// Strict readers: a member twice, a missing required member, a value of the
// wrong type, nesting beyond 127 levels or anything but white space after
// the object fail with the JSON reader's message (kind and position, never
// input text).
std::expected<RequestPlain, std::string> read_request(std::string_view text);
std::expected<AnswerPlain, std::string> read_answer(std::string_view text);
std::expected<SummaryPlain, std::string> read_summary(std::string_view text);

// ---- Authenticated texts, rebuilt from a record as read (never from the
// bytes received). `auth` is never part of them.

std::string request_auth_text(const RequestPlain& request);
base::SecretString answer_auth_text(const AnswerPlain& answer);
std::string summary_auth_text(const SummaryPlain& summary);

}  // namespace safecore::relay
