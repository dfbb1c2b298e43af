/*
 * Holds the rules behind LAN pairing apart from any widget: the payload's JSON form, the code and
 * device texts, the timing of code renewal, and the state of the nearby-devices dialog. Times are
 * passed in as arguments, so the rules read no clock. PairingRefresh is driven by ticks and told
 * how each renewal ended, while NearbyDevices is told of each step of a search or pairing and
 * answers what the dialog may show and allow.
 */
#include "vault_ui/settings/lan_pairing_rules.hpp"

#include <algorithm>
#include <cmath>

#include "app_core/text/ui_space.hpp"
#include "base/json/json.hpp"
#include "base/utf8.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/sync_page_rules.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
namespace json = base::json;

namespace {

// encode writes this tag and try_decode demands it, so changing it makes codes from the two sides
// unreadable to each other.
constexpr std::string_view payload_tag = "orbalen-lan";

// Gives null for a key that is missing, not a string or empty. The pointer leads into the parsed
// object and is good only while that lives.
const base::SecretString* payload_text(const json::Value& object, std::string_view key) {
  const auto* value = object.find(key);
  const auto* text = value ? value->if_string() : nullptr;
  return text && !text->empty() ? text : nullptr;
}

// Accepts the number one in each form the parser may give it, so 1.0 passes here, while the string
// "1" does not.
bool payload_version_one(const json::Value* value) {
  if (!value) return false;
  if (const auto* u = value->if_unsigned()) return *u == 1;
  if (const auto* s = value->if_signed()) return *s == 1;
  if (const auto* d = value->if_double()) return *d == 1.0;
  return false;
}

// Integers only: 8443.0 is refused.
std::optional<int> payload_port(const json::Value* value) {
  if (!value) return std::nullopt;
  // Only the unsigned form is accepted, and the range is checked before the cast, so 0 and 65536
  // are refused and the value fits an int.
  if (const auto* u = value->if_unsigned(); u && *u >= 1 && *u <= 65535) return static_cast<int>(*u);
  return std::nullopt;
}

// Falls back from last seen to paired; a device with neither gets the epoch and so sorts behind
// those with later dates.
QDateTime device_sort_time(const core::LanPairedDevice& device) {
  if (device.last_seen_at) return *device.last_seen_at;
  if (device.paired_at) return *device.paired_at;
  return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

}  // namespace

// Builds the text in a SecretString because it contains the pairing code. The keys here must match
// those try_decode looks up.
base::SecretString LanPairingPayload::encode() const {
  base::SecretString out;
  json::Writer writer(out, json::Layout::compact);
  writer.begin_object();
  writer.key("t");
  writer.string(payload_tag);
  writer.key("v");
  writer.integer(1);
  writer.key("h");
  writer.string(host);
  writer.key("p");
  writer.integer(port);
  writer.key("c");
  writer.string(code);
  writer.key("k");
  writer.string(cert);
  writer.end_object();
  // The writer fills out by reference, so it is flushed before out is returned.
  writer.flush();
  return out;
}

// Any text may come in, such as whatever is on the clipboard: all that is not a complete payload
// gives none. Keys it does not know are ignored.
std::optional<LanPairingPayload> LanPairingPayload::try_decode(std::string_view text) {
  auto parsed = json::parse_value(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto& object = *parsed;
  const auto* tag = object.find("t");
  if (!tag || !tag->if_string() || tag->if_string()->view() != payload_tag) return std::nullopt;
  if (!payload_version_one(object.find("v"))) return std::nullopt;
  const auto* host = payload_text(object, "h");
  const auto port = payload_port(object.find("p"));
  const auto* code = payload_text(object, "c");
  const auto* cert = payload_text(object, "k");
  if (!host || !port || !code || !cert) return std::nullopt;
  // The values are copied out because the parsed object ends with this function.
  return LanPairingPayload{std::string(host->view()), *port, *code, std::string(cert->view())};
}

// Keeps the first six ASCII digits and drops the rest: 12-34 5678 becomes 123456.
std::string reduce_code_input(std::string_view typed) {
  std::string digits;
  for (const char c : typed) {
    if (c >= '0' && c <= '9') digits.push_back(c);
    if (digits.size() == 6) break;
  }
  return digits;
}

std::string grouped_code(std::string_view code) {
  // Short codes stay as they are, which avoids a trailing space after three digits and keeps
  // substr in range. 123456 becomes 123 456.
  if (code.size() <= 3) return std::string(code);
  return std::string(code.substr(0, 3)) + " " + std::string(code.substr(3));
}

std::vector<core::LanPairedDevice> devices_newest_first(std::vector<core::LanPairedDevice> devices) {
  // Stable, so devices with equal times keep the order they came in.
  std::stable_sort(devices.begin(), devices.end(),
                   [](const auto& a, const auto& b) { return device_sort_time(a) > device_sort_time(b); });
  return devices;
}

std::string device_name(const app_core::l10n::AppLocalizations& texts, std::string_view name) {
  return name.empty() ? std::string(texts.lan_pairing_unnamed_device()) : std::string(name);
}

// Lists the three newest and counts the rest: five devices give three rows and a line for 2 more.
PairedDeviceList paired_device_list(const app_core::l10n::AppLocalizations& texts,
                                    const std::vector<core::LanPairedDevice>& devices, const QDateTime& now) {
  constexpr std::size_t shown = 3;
  PairedDeviceList list;
  const auto ordered = devices_newest_first(devices);
  for (std::size_t i = 0; i < ordered.size() && i < shown; ++i) {
    const auto& device = ordered[i];
    PairedDeviceRow row{device.id, device_name(texts, device.name), std::nullopt};
    if (device.last_seen_at) {
      // A last-seen time ahead of now, as when two clocks differ, counts as zero and not as a
      // negative age.
      const auto since = std::chrono::milliseconds(std::max<std::int64_t>(0, device.last_seen_at->msecsTo(now)));
      if (auto ago = l10n::sync_ago_label(texts, std::chrono::duration_cast<std::chrono::microseconds>(since)))
        row.last_connected = texts.lan_pairing_last_connected(*ago);
    }
    list.rows.push_back(std::move(row));
  }
  if (ordered.size() > shown) {
    list.more = texts.lan_pairing_more_devices(static_cast<std::int64_t>(ordered.size() - shown));
  }
  return list;
}

CountdownText countdown_text(const app_core::l10n::AppLocalizations& texts, const QDateTime& expires_at,
                             const QDateTime& now) {
  // 125,400 ms left is 125 seconds and shows as 2:05. Below one second the result is 0, so the
  // new-code text already appears.
  const std::int64_t seconds = now.msecsTo(expires_at) / 1000;  // truncated toward zero
  if (seconds <= 0) return {std::string(texts.lan_pairing_new_code_coming()), true};
  const std::int64_t rest = seconds % 60;
  const std::string clock = std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
  return {texts.lan_pairing_new_code_in(clock), seconds <= 30};
}

// Tells what the device syncs with now. With iCloud it stays silent and icloud_hint speaks
// instead.
std::optional<std::string> replacing_notice(const app_core::l10n::AppLocalizations& texts,
                                            const core::SyncStatus* status) {
  if (!status || !status->enabled) return std::nullopt;
  const std::string provider = status->provider.value_or("");
  if (provider == "lan") return std::string(texts.lan_pairing_synced_with_device());
  if (provider == "lan_share" || provider == "icloud") return std::nullopt;
  const std::string label = provider.empty() ? std::string() : target_label(texts, provider);
  return texts.lan_pairing_synced_with_target(label);
}

std::optional<std::string> icloud_hint(const app_core::l10n::AppLocalizations& texts, const core::SyncStatus* status) {
  if (!status || !status->enabled || status->provider != "icloud") return std::nullopt;
  return std::string(texts.lan_pairing_icloud_hint());
}

// Seeing the same code again leaves its running deadline alone; only a new code or a missing
// deadline starts a full period. A stopped server has no deadline.
void PairingRefresh::note_code(const core::LanServerInfo* current, const core::LanServerInfo& next,
                               const QDateTime& now) {
  if (!next.running) {
    expires_at_.reset();
    return;
  }
  const bool new_code = current == nullptr || current->code.view() != next.code.view();
  if (new_code || !expires_at_) expires_at_ = now.addSecs(renew_after.count());
}

PairingRefresh::TickWork PairingRefresh::tick(bool server_running, const QDateTime& now) {
  // Counts even while stopped or renewing. Every third tick gives the first kind of work and does
  // not look at renewal, so a renewal due on tick 6 is given on tick 7.
  ++ticks_;
  if (!server_running || renewing_) return {};
  if (ticks_ % 3 == 0) return {true, false};
  return {false, renewal_due(now)};
}

void PairingRefresh::pairing_checked(bool open, const QDateTime& now) {
  // A closed pairing makes its code due now, without waiting for the deadline.
  if (!open) expires_at_ = now;
}

void PairingRefresh::renewal_succeeded(const core::LanServerInfo* current, const core::LanServerInfo& next,
                                       const QDateTime& now) {
  // Cleared first, so that note_code starts a full period even if the server returned the same
  // code.
  expires_at_.reset();
  note_code(current, next, now);
  renewing_ = false;
}

void PairingRefresh::renewal_failed(const QDateTime& now) {
  // Sets a new deadline, so the next try waits for retry_after and does not come with the next
  // tick.
  expires_at_ = now.addSecs(retry_after.count());
  renewing_ = false;
}

// ---- nearby devices

NearbyDevices::NearbyDevices(std::optional<std::string_view> current_fingerprint) {
  // Lowered once here, so is_current has just the other side to lower and letter case makes no
  // difference.
  if (current_fingerprint) current_ = base::ascii_lower(*current_fingerprint);
}

void NearbyDevices::search_started() {
  searching_ = true;
  error_.reset();
}

void NearbyDevices::search_found(std::vector<core::LanPeer> peers) {
  peers_ = std::move(peers);
  searching_ = false;
}

// Drops the computers of the earlier search. With the error set, list_notice does not claim that
// none were found.
void NearbyDevices::search_failed(std::string worded) {
  peers_.clear();
  error_ = std::move(worded);
  searching_ = false;
}

// Forgets the code as well, so one typed for another computer is not sent to this one.
void NearbyDevices::select(const core::LanPeer& peer) {
  selected_ = peer;
  error_.reset();
  code_ = base::SecretString();
}

// Leaves the code and any error in place; the next select clears both.
void NearbyDevices::unselect() { selected_.reset(); }

std::string NearbyDevices::code_typed(std::string_view typed) {
  std::string digits = reduce_code_input(typed);
  code_ = base::SecretString(digits);
  return digits;
}

// The digits come from code_typed, so counting six characters is enough.
bool NearbyDevices::can_connect() const {
  return selected_ && !pairing_ && app_core::text::trim_ui_space(code_.view()).size() == 6;
}

void NearbyDevices::pair_started() {
  pairing_ = true;
  error_.reset();
}

void NearbyDevices::pair_failed(std::string worded) {
  error_ = std::move(worded);
  pairing_ = false;
}

bool NearbyDevices::is_current(const core::LanPeer& peer) const {
  return current_ && base::ascii_lower(peer.fingerprint) == *current_;
}

std::string NearbyDevices::title(const app_core::l10n::AppLocalizations& texts) const {
  if (!selected_) return std::string(texts.lan_pairing_nearby_title());
  return texts.lan_pairing_enter_code(selected_->name);
}

std::optional<std::string> NearbyDevices::list_notice(const app_core::l10n::AppLocalizations& texts) const {
  // Comes first, so the computers of an earlier search, still kept at this point, stay hidden
  // until the new result is in.
  if (searching_) return std::string(texts.lan_pairing_looking());
  if (peers_.empty() && !error_) return std::string(texts.lan_pairing_no_computers());
  return std::nullopt;
}

}  // namespace vault_ui::settings
