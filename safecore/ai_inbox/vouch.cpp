/*
 * Makes and checks an HMAC-SHA256 tag over a fixed label, an entry id and a client name. Checking
 * computes the tag again from the same parts and compares the two.
 */
#include "safecore/ai_inbox/vouch.hpp"

#include <vector>

#include "base/random.hpp"
#include "safecore/relay/keys.hpp"

namespace safecore::ai_inbox {

namespace {

constexpr std::string_view vouch_label = "orbalen ai-inbox verified caller";

// The zero bytes keep the parts apart: id "ab" with client "c" gives other bytes than id "a" with
// client "bc".
std::vector<std::uint8_t> vouch_message(std::string_view entry_id, std::string_view client) {
  std::vector<std::uint8_t> message;
  message.reserve(vouch_label.size() + entry_id.size() + client.size() + 2);
  const auto append = [&](std::string_view part) { message.insert(message.end(), part.begin(), part.end()); };
  append(vouch_label);
  message.push_back(0);
  append(entry_id);
  message.push_back(0);
  append(client);
  return message;
}

}  // namespace

VouchKey::VouchKey() { usable_ = base::fill_random(key_.mutable_bytes()).has_value(); }

std::string VouchKey::tag(std::string_view entry_id, std::string_view client) const {
  if (!usable_) return {};
  return relay::hmac_sha256_hex(key_.bytes(), vouch_message(entry_id, client));
}

bool VouchKey::vouches(std::string_view entry_id, std::string_view client, std::string_view given) const {
  const std::string expected = tag(entry_id, client);
  // A key without random bytes yields an empty tag, which must be refused here, or an empty given
  // tag would match it.
  if (expected.empty() || given.size() != expected.size()) return false;
  const auto* a = reinterpret_cast<const std::uint8_t*>(expected.data());
  const auto* b = reinterpret_cast<const std::uint8_t*>(given.data());
  return base::constant_time_equal({a, expected.size()}, {b, given.size()});
}

}  // namespace safecore::ai_inbox
