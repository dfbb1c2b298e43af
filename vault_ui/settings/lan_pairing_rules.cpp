#include "vault_ui/settings/lan_pairing_rules.hpp"

#include <algorithm>
#include <cmath>

#include "app_core/text/ui_space.hpp"
#include "base/json/json.hpp"
#include "base/utf8.hpp"
#include "vault_ui/l10n/labels.hpp"
#include "vault_ui/settings/bilingual.hpp"
#include "vault_ui/settings/sync_page_rules.hpp"

namespace vault_ui::settings {

namespace core = app_core::services;
namespace json = base::json;

namespace {

constexpr std::string_view payload_tag = "orbalen-lan";

const base::SecretString* payload_text(const json::Value& object, std::string_view key) {
  const auto* value = object.find(key);
  const auto* text = value ? value->if_string() : nullptr;
  return text && !text->empty() ? text : nullptr;
}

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
  if (const auto* u = value->if_unsigned(); u && *u >= 1 && *u <= 65535) return static_cast<int>(*u);
  return std::nullopt;
}

QDateTime device_sort_time(const core::LanPairedDevice& device) {
  if (device.last_seen_at) return *device.last_seen_at;
  if (device.paired_at) return *device.paired_at;
  return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

}  // namespace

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
  writer.flush();
  return out;
}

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
  return LanPairingPayload{std::string(host->view()), *port, *code, std::string(cert->view())};
}

std::string reduce_code_input(std::string_view typed) {
  std::string digits;
  for (const char c : typed) {
    if (c >= '0' && c <= '9') digits.push_back(c);
    if (digits.size() == 6) break;
  }
  return digits;
}

std::string grouped_code(std::string_view code) {
  if (code.size() <= 3) return std::string(code);
  return std::string(code.substr(0, 3)) + " " + std::string(code.substr(3));
}

std::vector<core::LanPairedDevice> devices_newest_first(std::vector<core::LanPairedDevice> devices) {
  std::stable_sort(devices.begin(), devices.end(),
                   [](const auto& a, const auto& b) { return device_sort_time(a) > device_sort_time(b); });
  return devices;
}

std::string device_name(const l10n::AppLocalizations& texts, std::string_view name) {
  return name.empty() ? pick(texts, {"Unnamed device", "未命名设备"}) : std::string(name);
}

PairedDeviceList paired_device_list(const l10n::AppLocalizations& texts,
                                    const std::vector<core::LanPairedDevice>& devices, const QDateTime& now) {
  constexpr std::size_t shown = 3;
  PairedDeviceList list;
  const auto ordered = devices_newest_first(devices);
  for (std::size_t i = 0; i < ordered.size() && i < shown; ++i) {
    const auto& device = ordered[i];
    PairedDeviceRow row{device.id, device_name(texts, device.name), std::nullopt};
    if (device.last_seen_at) {
      const auto since = std::chrono::milliseconds(std::max<std::int64_t>(0, device.last_seen_at->msecsTo(now)));
      if (auto ago = l10n::sync_ago_label(texts, std::chrono::duration_cast<std::chrono::microseconds>(since)))
        row.last_connected = pick(texts, {"Last connected ", "上次连接:"}) + *ago;
    }
    list.rows.push_back(std::move(row));
  }
  if (ordered.size() > shown) {
    const auto more = std::to_string(ordered.size() - shown);
    list.more = is_chinese(texts) ? "还有 " + more + " 台更早连过的设备" : more + " more devices connected earlier";
  }
  return list;
}

CountdownText countdown_text(const l10n::AppLocalizations& texts, const QDateTime& expires_at, const QDateTime& now) {
  const std::int64_t seconds = now.msecsTo(expires_at) / 1000;  // truncated toward zero
  if (seconds <= 0) return {pick(texts, {"Getting a new code…", "正在换新码…"}), true};
  const std::int64_t rest = seconds % 60;
  const std::string clock = std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
  return {is_chinese(texts) ? clock + " 后自动换新码" : "New code in " + clock, seconds <= 30};
}

std::optional<std::string> replacing_notice(const l10n::AppLocalizations& texts, const core::SyncStatus* status) {
  if (!status || !status->enabled) return std::nullopt;
  const std::string provider = status->provider.value_or("");
  if (provider == "lan")
    return pick(texts, {"This device already syncs with another device — connect the new device to that one directly.",
                        "这台设备正在和另一台设备同步 —— 让新设备直接连那一台就行。"});
  if (provider == "lan_share" || provider == "icloud") return std::nullopt;
  const std::string label = provider.empty() ? std::string() : target_label(texts, provider);
  if (is_chinese(texts))
    return "这台设备正在用 " + label + " 同步 —— 新设备上直接选同一个 " + label + " 就行,不需要连这台。";
  return "This device syncs with " + label + " — just choose the same " + label +
         " on the new device; no need to connect to this one.";
}

std::optional<std::string> icloud_hint(const l10n::AppLocalizations& texts, const core::SyncStatus* status) {
  if (!status || !status->enabled || status->provider != "icloud") return std::nullopt;
  return pick(texts, {"This Mac syncs with iCloud Drive: iPhone, iPad and other Macs just pick iCloud Drive. Android "
                      "phones can’t use iCloud — turn this on so they connect to this Mac on the same Wi-Fi and sync "
                      "the same vault.",
                      "这台电脑在用 iCloud Drive 同步:iPhone、iPad、其他 Mac 直接选 iCloud Drive "
                      "就行。安卓手机用不了 iCloud,打开下面的开关,让它在同一个 Wi-Fi 下连这台电脑,同步的是同一份。"});
}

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
  ++ticks_;
  if (!server_running || renewing_) return {};
  if (ticks_ % 3 == 0) return {true, false};
  return {false, renewal_due(now)};
}

void PairingRefresh::pairing_checked(bool open, const QDateTime& now) {
  if (!open) expires_at_ = now;
}

void PairingRefresh::renewal_succeeded(const core::LanServerInfo* current, const core::LanServerInfo& next,
                                       const QDateTime& now) {
  expires_at_.reset();
  note_code(current, next, now);
  renewing_ = false;
}

void PairingRefresh::renewal_failed(const QDateTime& now) {
  expires_at_ = now.addSecs(retry_after.count());
  renewing_ = false;
}

// ---- nearby devices

NearbyDevices::NearbyDevices(std::optional<std::string_view> current_fingerprint) {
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

void NearbyDevices::search_failed(std::string worded) {
  peers_.clear();
  error_ = std::move(worded);
  searching_ = false;
}

void NearbyDevices::select(const core::LanPeer& peer) {
  selected_ = peer;
  error_.reset();
  code_ = base::SecretString();
}

void NearbyDevices::unselect() { selected_.reset(); }

std::string NearbyDevices::code_typed(std::string_view typed) {
  std::string digits = reduce_code_input(typed);
  code_ = base::SecretString(digits);
  return digits;
}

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

std::string NearbyDevices::title(const l10n::AppLocalizations& texts) const {
  if (!selected_) return pick(texts, {"Computers waiting nearby", "附近正在等待连接的电脑"});
  if (is_chinese(texts)) return "输入「" + selected_->name + "」屏幕上的 6 位码";
  return "Enter the 6-digit code shown on “" + selected_->name + "”";
}

std::optional<std::string> NearbyDevices::list_notice(const l10n::AppLocalizations& texts) const {
  if (searching_) return pick(texts, {"Looking…", "正在查找…"});
  if (peers_.empty() && !error_)
    return pick(texts, {"No computers found — only a computer can be connected to; between phones, use iCloud / "
                        "Dropbox / WebDAV instead. Make sure the computer has “Let a phone or another computer "
                        "connect here” turned on and both are on the same Wi-Fi.",
                        "没找到电脑 —— 只有电脑能被连接,手机之间请改用 iCloud / Dropbox / "
                        "WebDAV。确认电脑上已打开「让手机或另一台电脑连过来」,并且两台设备连着同一个 WiFi。"});
  return std::nullopt;
}

}  // namespace vault_ui::settings
