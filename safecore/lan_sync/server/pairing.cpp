/*
 * Pairs a client that knows the displayed code and keeps the list of paired devices. The start
 * step derives a shared key from the open code and parks it under a fresh pid; the finish step
 * takes it out, checks the client's confirmation, closes the window and registers the device,
 * whose token goes back with the server's own confirmation. The window, the parked exchanges and
 * the device list have separate locks, taken one after another and not nested. Expiry has no
 * timer: it is applied whenever the window is looked at.
 */
#include "safecore/lan_sync/server/pairing.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "base/encoding.hpp"
#include "base/json/value.hpp"
#include "base/utf8.hpp"
#include "safecore/lan_sync/identity.hpp"
#include "safecore/lan_sync/pairing_protocol.hpp"
#include "safecore/lan_sync/spake2.hpp"

namespace safecore::lan_sync::server {

namespace pairing_detail {

// One shared reply for a closed window, an unknown pid and a wrong confirmation, so the client
// cannot tell which of them it met.
const LanResponse& rejected() {
  static const LanResponse reply = LanResponse::text(403, "pairing rejected");
  return reply;
}

// The span borrows the text's bytes and must not outlive them.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string json_string(std::string_view text) {
  return std::string(base::json::write_value(base::json::Value(text)).view());
}

// The open code, copied out under the pairing lock; none when closed or expired.
std::optional<base::SecretString> current_code(LanServerState& state) {
  return state.pairing.with([&](PairingWindow& window) -> std::optional<base::SecretString> {
    if (!window_open(state, window)) return std::nullopt;
    return *window.code;
  });
}

// False (429) when 8 exchanges are still pending after the stale ones went.
bool add_pending(LanServerState& state, std::string pid, PendingPairing pending) {
  // Stale exchanges go before the count, so abandoned ones do not use up the limit. An entry dated
  // in the future, after the clock was set back, has age 0 and stays.
  const std::uint64_t now = state.unix_now();
  return state.pending.with([&](std::map<std::string, PendingPairing>& exchanges) {
    std::erase_if(exchanges, [&](const auto& entry) {
      const std::uint64_t created = entry.second.created_at;
      return (now > created ? now - created : 0) > pending_exchange_seconds;
    });
    if (exchanges.size() >= max_pending_exchanges) return false;
    exchanges.insert_or_assign(std::move(pid), std::move(pending));
    return true;
  });
}

// Finding and removing happen under one lock, so an exchange can be finished once. After a wrong
// confirmation the client has to start again with a new pid.
std::optional<PendingPairing> take_pending(LanServerState& state, const std::string& pid) {
  return state.pending.with([&](std::map<std::string, PendingPairing>& exchanges) -> std::optional<PendingPairing> {
    auto found = exchanges.find(pid);
    if (found == exchanges.end()) return std::nullopt;
    PendingPairing pending = std::move(found->second);
    exchanges.erase(found);
    return pending;
  });
}

enum class Verdict { rejected, mismatch, accepted };

// Checks the client's confirmation under the pairing lock; a match closes the window.
Verdict check_confirmation(LanServerState& state, const PendingPairing& pending,
                           std::span<const std::uint8_t> received) {
  // The window is checked again because it may have closed or expired since the start step.
  // Holding the lock over comparison and outcome means parallel finishes are counted one by one,
  // and after one match the next finds the window closed.
  return state.pairing.with([&](PairingWindow& window) {
    if (!window_open(state, window)) return Verdict::rejected;
    const auto expected = pair_confirmation(pending.shared_key, confirm_label_client, state.fingerprint);
    if (!base::constant_time_equal(expected, received)) {
      record_failed_attempt(window);
      return Verdict::mismatch;
    }
    window.code.reset();
    return Verdict::accepted;
  });
}

}  // namespace pairing_detail

// An attempt on a closed window is not counted. Clearing the code is what closes the window, so a
// new one has to be opened, which also sets the count back to zero.
void record_failed_attempt(PairingWindow& window) {
  if (!window.code) return;
  window.failed_attempts += 1;
  if (window.failed_attempts >= max_failed_attempts) window.code.reset();
}

bool window_open(const LanServerState& state, PairingWindow& window) {
  if (!window.code) return false;
  // Without a readable clock no age can be measured, so expiry is not applied and the code stays
  // until it is used, closed or used up by failures.
  if (!state.clock_readable()) return true;
  const std::uint64_t now = state.unix_now();
  // A clock set back to before the opening gives 0 instead of a huge unsigned difference. With an
  // opening at 1000, time 1300 gives 300 and is still open; 1301 gives 301 and clears the code.
  const std::uint64_t elapsed = now > window.opened_at ? now - window.opened_at : 0;
  if (elapsed > pairing_window_seconds) {
    window.code.reset();
    return false;
  }
  return true;
}

// Lowering makes "AB12" and "ab12" the same id, which register_device relies on to find a device's
// earlier record.
std::optional<std::string> normalize_device_id(std::string_view text) {
  if (text.empty() || text.size() > max_device_id_chars) return std::nullopt;
  std::string lowered;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    lowered.push_back(c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return lowered;
}

std::string clean_device_name(std::string_view name) {
  std::string cleaned;
  std::size_t kept = 0;
  // The limit counts whole UTF-8 characters, not bytes, so a cut cannot split one. Dropped bytes
  // and control characters do not count: "A", 0x01, "é" keeps two characters in three bytes.
  while (!name.empty() && kept < max_device_name_chars) {
    std::size_t length = base::utf8_sequence_length(name);
    if (length == 0) {
      name.remove_prefix(1);  // not UTF-8: dropped
      continue;
    }
    const auto lead = static_cast<unsigned char>(name[0]);
    const bool c0 = length == 1 && (lead < 0x20 || lead == 0x7F);
    // U+0080 to U+009F are encoded as C2 80 to C2 9F; from C2 A0 on the characters are printable
    // or spaces and stay.
    const bool c1 = length == 2 && lead == 0xC2 && static_cast<unsigned char>(name[1]) <= 0x9F;
    if (!c0 && !c1) {
      cleaned.append(name.substr(0, length));
      ++kept;
    }
    name.remove_prefix(length);
  }
  return cleaned;
}

LanResponse handle_pair2_start(LanServerState& state, std::string_view body) {
  using namespace pairing_detail;
  auto parsed = base::json::parse_value(body);
  if (!parsed) return LanResponse::text(400, "bad body");
  auto message = base64_member(*parsed, "msg");
  if (!message) return LanResponse::text(400, "missing msg");
  const base::SecretString* device = text_member(*parsed, "device");
  const base::SecretString* raw_id = text_member(*parsed, "device_id");
  // An unusable id is treated as none rather than refused; the device can still pair but will not
  // replace an earlier record.
  std::optional<std::string> device_id = raw_id != nullptr ? normalize_device_id(raw_id->view()) : std::nullopt;

  auto code = current_code(state);
  if (!code) return rejected();
  // A wrong code does not show here: both ends then simply hold different keys, and the finish
  // step finds the mismatch. This is why starting an exchange is not counted as a failed attempt.
  const Spake2 server_side(Spake2Side::b, bytes_of(pairing_password(code->view())), spake2_identity_client,
                           spake2_identity_server);
  auto key = server_side.finish(*message);
  if (!key) return LanResponse::text(400, "bad msg");

  std::string pid = random_hex_id();
  PendingPairing pending{std::move(*key), device != nullptr ? std::string(device->view()) : std::string(),
                         std::move(device_id), state.unix_now()};
  // The pid is passed as a copy because the reply below still needs it.
  if (!add_pending(state, pid, std::move(pending))) return LanResponse::text(429, "too many pairing attempts");
  const std::string reply_message = base::base64_encode(server_side.message(), base::Base64Form::standard_padded);
  return LanResponse::json("{\"pid\":" + json_string(pid) + ",\"msg\":" + json_string(reply_message) + "}");
}

LanResponse handle_pair2_finish(LanServerState& state, std::string_view body) {
  using namespace pairing_detail;
  auto parsed = base::json::parse_value(body);
  if (!parsed) return LanResponse::text(400, "bad body");
  const base::SecretString* pid_text = text_member(*parsed, "pid");
  const std::string pid = pid_text != nullptr ? std::string(pid_text->view()) : std::string();
  // Checked before the exchange is taken out, so a request without a usable confirmation does not
  // consume it.
  auto confirm = base64_member(*parsed, "confirm");
  if (!confirm) return LanResponse::text(400, "missing confirm");

  auto pending = take_pending(state, pid);
  if (!pending) return rejected();
  const Verdict verdict = check_confirmation(state, *pending, *confirm);
  if (verdict != Verdict::accepted) return rejected();
  // The other exchanges were started under the window just closed and are dropped with it.
  state.pending.with([](std::map<std::string, PendingPairing>& exchanges) { exchanges.clear(); });

  base::SecretString token = register_device(state, pending->device_name, pending->device_id);
  // The separate label makes this value differ from the client's confirmation for the same key, so
  // it shows that the server derived the key too and is no echo.
  const auto server_confirm = pair_confirmation(pending->shared_key, confirm_label_server, state.fingerprint);
  base::SecretString reply("{\"confirm\":");
  reply.append(json_string(base::base64_encode(server_confirm, base::Base64Form::standard_padded)));
  reply.append(",\"token\":\"").append(token.view()).append("\",\"cert_der_b64\":");
  reply.append(json_string(state.cert_der_b64)).append("}");
  return LanResponse::json(std::string(reply.view()));
}

base::SecretString register_device(LanServerState& state, std::string_view name,
                                   const std::optional<std::string>& device_id) {
  std::array<std::uint8_t, 32> secret{};
  randombytes_buf(secret.data(), secret.size());
  base::SecretString token;
  base::append_hex(token, secret);
  sodium_memzero(secret.data(), secret.size());
  const std::uint64_t now = state.unix_now();
  std::string cleaned = clean_device_name(name);
  // Taken over the 64 hex digits, not the 32 raw bytes, because the token checks hash the text as
  // the client sends it. The record holds this digest and not the token.
  std::string digest = sha256_hex(token.as_bytes());
  state.devices.with([&](std::vector<DeviceRecord>& devices) {
    // A device that pairs again replaces its earlier record, which ends its old token. Without an
    // id nothing is removed and a further record is added.
    if (device_id) std::erase_if(devices, [&](const DeviceRecord& record) { return record.device_id == device_id; });
    devices.push_back(DeviceRecord{random_hex_id(), std::move(cleaned), device_id, now, now, std::move(digest)});
    save_devices(state.state_dir, devices);
  });
  return token;
}

base::SecretString open_pairing_window(LanServerState& state) {
  base::SecretString code = new_random_pairing_code();
  const std::uint64_t now = state.unix_now();
  state.pairing.with([&](PairingWindow& window) { window = PairingWindow{code, now, 0}; });
  // Leftover exchanges hold keys from the previous code, and the finish step asks just whether a
  // window is open. Without this, one of them could finish against the new window.
  state.pending.with([](std::map<std::string, PendingPairing>& exchanges) { exchanges.clear(); });
  return code;
}

std::optional<std::uint64_t> pairing_age(LanServerState& state) {
  return state.pairing.with([&](PairingWindow& window) -> std::optional<std::uint64_t> {
    // Also applies expiry, so asking for the age can itself close an overdue window.
    if (!window_open(state, window)) return std::nullopt;
    const std::uint64_t now = state.unix_now();
    return now > window.opened_at ? now - window.opened_at : 0;
  });
}

void close_pairing(LanServerState& state) {
  state.pairing.with([](PairingWindow& window) { window.code.reset(); });
  state.pending.with([](std::map<std::string, PendingPairing>& exchanges) { exchanges.clear(); });
}

std::vector<PairedDevice> paired_devices(LanServerState& state) {
  // Copied without the token digests, and sorted after the lock is released.
  auto copy = state.devices.with([](std::vector<DeviceRecord>& devices) {
    std::vector<PairedDevice> out;
    for (const DeviceRecord& r : devices) out.push_back({r.id, r.name, r.device_id, r.paired_at, r.last_seen});
    return out;
  });
  // Latest seen first, then latest paired. Seen/paired times 50/10, 50/20 and 70/5 come out as
  // 70/5, 50/20, 50/10; full ties keep the list's order.
  std::stable_sort(copy.begin(), copy.end(), [](const PairedDevice& a, const PairedDevice& b) {
    if (a.last_seen != b.last_seen) return a.last_seen > b.last_seen;
    return a.paired_at > b.paired_at;
  });
  return copy;
}

// The digest goes with the record, so the next request with that token gets 401. An unknown id
// returns false and leaves the file alone.
bool revoke_device(LanServerState& state, std::string_view record_id) {
  return state.devices.with([&](std::vector<DeviceRecord>& devices) {
    if (std::erase_if(devices, [&](const DeviceRecord& record) { return record.id == record_id; }) == 0) return false;
    save_devices(state.state_dir, devices);
    return true;
  });
}

}  // namespace safecore::lan_sync::server
