/*
 * Stores sealed entries for the inbox and describes them for the report. publish_pubkey must have
 * written the public key before anything can be stored, since sealing reads it back from the inbox
 * folder. Queued writes land in the inbox folder itself and parked saves in its "decide"
 * subfolder, both through store_sealed_entry, which picks the entry id first so that the plaintext
 * can carry a tag made for it. The id is also the file's stem, and remove_decide_entry finds an
 * entry by it. The report is kept apart from the files, in memory behind a mutex.
 */
#include "safecore/ai_inbox/inbox.hpp"

#include "safecore/ai_inbox/vouch.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "base/encoding.hpp"
#include "base/io_error.hpp"
#include "base/io_fault.hpp"
#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "base/uuid.hpp"
#include "crypto_core/recovery.hpp"
#include "crypto_core/sealing.hpp"
#include "safecore/files.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/request_context.hpp"

namespace safecore::ai_inbox {

namespace fs = std::filesystem;

namespace {

// describe_request has a branch for each of these; a type added here without one is described by
// its bare name.
constexpr std::array<std::string_view, 5> queueable_types = {"cli_create", "project_set_var", "project_set_env",
                                                             "project_capture", "project_link"};

std::string no_key_text() { return std::string(l10n::reply_texts().inbox_not_created()); }
std::string damaged_key_text() { return std::string(l10n::reply_texts().inbox_key_damaged()); }
std::string queue_full_text() { return std::string(l10n::reply_texts().inbox_full()); }
std::string decide_full_text() { return std::string(l10n::reply_texts().inbox_decisions_full()); }

// A failed read is told as a key not yet created; text that doesn't decode to exactly 32 bytes
// after trimming is told as a damaged key.
std::expected<crypto_core::X25519PublicKey, std::string> published_key(const fs::path& inbox) {
  auto text = read_file(inbox / "pubkey.hex");
  if (!text) return std::unexpected(no_key_text());
  std::string_view hex = *text;
  while (!hex.empty() && std::isspace(static_cast<unsigned char>(hex.back()))) hex.remove_suffix(1);
  while (!hex.empty() && std::isspace(static_cast<unsigned char>(hex.front()))) hex.remove_prefix(1);
  auto bytes = base::hex_decode(hex);
  if (!bytes || bytes->size() != 32) return std::unexpected(damaged_key_text());
  crypto_core::X25519PublicKey key{};
  std::ranges::copy(*bytes, key.begin());
  return key;
}

// With now_ms 5000 and a UUID starting 1a2b3c4d the id is "5000-1a2b3c4d". The time comes first,
// so list_sealed's sort by name puts entries in time order while the times have the same number of
// digits; the UUID part tells entries of one millisecond apart.
std::expected<std::string, std::string> new_entry_id(std::int64_t now_ms) {
  auto uuid = base::generate_uuid_v4();
  if (!uuid) return std::unexpected(std::string("inbox_write_failed: no random bytes"));
  return fmt::format("{}-{}", now_ms, uuid->to_string().substr(0, 8));
}

// The request's members, or none when it is not a JSON object.
std::optional<base::json::Object> request_members(std::string_view request) {
  auto parsed = base::json::parse_value(request);
  if (!parsed) return std::nullopt;
  base::json::Object* members = parsed->if_object();
  if (members == nullptr) return std::nullopt;
  return std::move(*members);
}

// A missing member and one that is not a string both give an empty text, so callers cannot tell
// them apart.
std::string member_text(const base::json::Object& request, const char* key) {
  const base::json::Value* found = request.find(key);
  const base::SecretString* text = found != nullptr ? found->if_string() : nullptr;
  return text != nullptr ? std::string(text->view()) : std::string();
}

// The report and descriptions follow the desktop's language, not a client's.
const l10n::CoreLocalizations& report_texts() { return l10n::desktop_texts(); }

}  // namespace

void InboxReport::add(std::vector<ReportEntry> entries) {
  lock::MutexLock lock(mutex_);
  entries_.insert(entries_.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
  // Drops from the front, where the oldest are: 195 held and 10 added make 205, so the first 5 go.
  if (entries_.size() > max_entries) entries_.erase(entries_.begin(), entries_.end() - max_entries);
}

std::vector<ReportEntry> InboxReport::take() {
  lock::MutexLock lock(mutex_);
  // Emptied under the same lock, so no entry is handed out twice or lost to an add running beside
  // it.
  return std::exchange(entries_, {});
}

std::expected<void, FfiError> publish_pubkey(session::CoreState& state, const fs::path& inbox) {
  crypto_core::X25519PublicKey public_key{};
  auto used = state.use_account([&](const crypto_core::UnlockedAccount& unlocked) {
    public_key = crypto_core::account::ai_inbox_keypair(unlocked).public_key;
  });
  if (!used) return std::unexpected(FfiError(FfiError::Internal{std::move(used.error().message)}));
  // False means there was no account to derive from, so public_key is still all zero and must not
  // be written.
  if (!*used) return std::unexpected(FfiError(FfiError::NotUnlocked{}));
  if (auto folder = make_private_folder(inbox); !folder)
    return std::unexpected(FfiError(FfiError::Io{folder.error().describe()}));
  auto written = write_file_atomic(inbox / "pubkey.hex", base::hex_encode(public_key));
  if (!written) return std::unexpected(FfiError::from_io_error(std::move(written.error())));
  return {};
}

std::expected<std::string, std::string> store_sealed_entry(const fs::path& inbox, const fs::path& target,
                                                           std::string_view plaintext, std::int64_t now_ms) {
  return store_sealed_entry(inbox, target, now_ms, [&](std::string_view) { return base::SecretString(plaintext); });
}

std::expected<std::string, std::string> store_sealed_entry(const fs::path& inbox, const fs::path& target,
                                                           std::int64_t now_ms, const PlaintextFor& plaintext_for) {
  auto key = published_key(inbox);
  if (!key) return std::unexpected(std::move(key.error()));
  auto id = new_entry_id(now_ms);
  if (!id) return id;
  // Asked for only now, since the id may go into the text or its tag.
  const base::SecretString plaintext = plaintext_for(*id);
  auto sealed = crypto_core::seal_to_public_key(plaintext.as_bytes(), *key);
  if (!sealed) return std::unexpected("inbox_seal_failed: " + sealed.error().describe());
  // The folders are made only once sealing has worked. The inbox comes first because target may
  // lie inside it; for a queued write the two are the same path.
  for (const fs::path& folder : {inbox, target}) {
    if (auto made = make_private_folder(folder); !made)
      return std::unexpected("inbox_write_failed: " + made.error().describe());
  }
  auto written = write_file_atomic(target / (*id + ".sealed"), *sealed);
  if (!written) return std::unexpected("inbox_write_failed: " + written.error().describe());
  return id;
}

std::vector<fs::path> list_sealed(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code error;
  // A folder that can't be opened gives an empty list, and a failure midway gives the files found
  // so far. The walk does not go into subfolders, so parked and failed entries are not listed with
  // the queued ones.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".sealed") out.push_back(it->path());
  }
  std::ranges::sort(out);
  return out;
}

bool is_queueable_write(std::string_view request) {
  const auto members = request_members(request);
  if (!members) return false;
  const std::string type = member_text(*members, "type");
  return std::ranges::find(queueable_types, type) != queueable_types.end();
}

std::string stage_label(std::string_view stage) {
  return std::string(stage.empty() ? report_texts().inbox_shared_stage() : stage);
}

// Text that does not parse gives the unknown-request text, JSON without a string "type" gives an
// empty one, and a type not handled here gives its own name.
std::string describe_request(std::string_view request) {
  auto parsed = base::json::parse_value(request);
  if (!parsed) return std::string(report_texts().inbox_unknown_request());
  const base::json::Object* members = parsed->if_object();
  const base::json::Value* type_member = members != nullptr ? members->find("type") : nullptr;
  if (type_member == nullptr || type_member->if_string() == nullptr) return {};
  const std::string type(type_member->if_string()->view());
  // members can't be null from here on: a null one left type_member null, which returned above.
  const auto m = [&](const char* key) { return member_text(*members, key); };
  if (type == "cli_create") return report_texts().inbox_describe_create(m("title"));
  if (type == "project_set_var") {
    // Name "shop", an empty stage and key "PORT" give "shop/", the shared stage's label, then
    // "/PORT".
    const std::string path = fmt::format("{}/{}/{}", m("name"), stage_label(m("stage")), m("key"));
    return report_texts().inbox_describe_variable(path);
  }
  if (type == "project_set_env") {
    const std::string path = m("name") + "/" + m("stage");
    return report_texts().inbox_describe_environment(path);
  }
  if (type == "project_capture") return fmt::format("{} → {}/{}", m("title"), m("name"), m("stage"));
  if (type == "project_link") {
    const std::string link = fmt::format("{} → {}/{}", m("item"), m("name"), m("stage"));
    return report_texts().inbox_describe_link(link);
  }
  return type;
}

std::expected<std::string, std::string> queue_write(const fs::path& inbox, std::string_view plaintext,
                                                    std::int64_t now_ms) {
  // The limit counts queued files alone: the 200th is stored, the next refused. Parked saves have
  // their own 200.
  if (list_sealed(inbox).size() >= max_entries) return std::unexpected(queue_full_text());
  auto id = store_sealed_entry(inbox, inbox, plaintext, now_ms);
  if (!id) return id;
  return "queued:" + *id;
}

std::expected<std::string, std::string> store_queued_request(const fs::path& inbox, std::string_view request,
                                                             std::optional<std::string_view> verified_peer,
                                                             const VouchKey& vouch, std::int64_t now_ms) {
  if (list_sealed(inbox).size() >= max_entries) return std::unexpected(queue_full_text());
  return store_sealed_entry(inbox, inbox, now_ms, [&](std::string_view id) {
    auto parsed = base::json::parse_value(request);
    base::json::Object* members = parsed ? parsed->if_object() : nullptr;
    if (members == nullptr) return base::SecretString(request);
    // Only the server names a peer; whatever the text carried goes.
    members->erase(peer_member);
    members->erase(peer_tag_member);
    // The tag is made from the entry id and the peer. queued_request checks it with the id taken
    // from the file name, so the file must keep its name.
    if (verified_peer) {
      members->insert_or_assign(peer_member, base::json::Value(*verified_peer));
      members->insert_or_assign(peer_tag_member, base::json::Value(vouch.tag(id, *verified_peer)));
    }
    return base::json::write_value(*parsed);
  });
}

std::expected<std::string, std::string> park_for_decision(session::CoreState& state, const fs::path& inbox,
                                                          std::string_view client, bool verified,
                                                          std::string_view request, std::int64_t now_ms,
                                                          const VouchKey* vouch) {
  std::error_code error;
  // The publish result is dropped because a key still missing makes store_sealed_entry below fail
  // with its own text for the client.
  if (!fs::exists(inbox / "pubkey.hex", error)) (void)publish_pubkey(state, inbox);
  if (list_sealed(inbox / "decide").size() >= max_entries) return std::unexpected(decide_full_text());
  return store_sealed_entry(inbox, inbox / "decide", now_ms, [&](std::string_view id) {
    // Written in this key order, which a parsed object would not keep.
    base::SecretString plaintext;
    {
      base::json::Writer writer(plaintext, base::json::Layout::compact);
      writer.begin_object();
      writer.key("client");
      writer.string(client);
      writer.key("verified");
      writer.boolean(verified);
      writer.key("request");
      writer.string(request);
      // Without the tag, parked_save treats the client as unverified even though "verified" says
      // true.
      if (verified && vouch != nullptr) {
        writer.key(parked_tag_member);
        writer.string(vouch->tag(id, client));
      }
      writer.end_object();
      writer.flush();
    }
    return plaintext;
  });
}

void remove_decide_entry(const fs::path& inbox, std::string_view entry_id) {
  // Keeps the joined path to one name directly under "decide"; "../x" would otherwise lead out of
  // it. Ids made by new_entry_id need neither separators nor dots.
  if (entry_id.empty() || entry_id.find_first_of("\\/.") != std::string_view::npos) return;
  std::error_code error;
  fs::remove(inbox / "decide" / (std::string(entry_id) + ".sealed"), error);
}

void clean_failed(const fs::path& inbox, fs::file_time_type now) {
  std::error_code error;
  const auto keep = std::chrono::milliseconds(failed_keep_ms);
  for (fs::directory_iterator it(inbox / "failed", error), end; !error && it != end; it.increment(error)) {
    // Each file gets its own error codes: the loop's condition tests error, so one file that can't
    // be read or removed must not set it. A file whose time can't be read is kept.
    std::error_code time_error;
    const auto changed = it->last_write_time(time_error);
    if (!time_error && now - changed >= keep) {
      std::error_code removed;
      fs::remove(it->path(), removed);
    }
  }
}

std::size_t stored_entry_count(const fs::path& inbox) {
  // Entries under "failed" are not counted.
  return list_sealed(inbox).size() + list_sealed(inbox / "decide").size();
}

ReportEntry dropped_by_key_change(std::size_t count, std::int64_t now_ms) {
  return ReportEntry{now_ms, std::string(report_texts().inbox_key_change()), false,
                     report_texts().inbox_dropped_by_key_change(static_cast<std::int64_t>(count)), false};
}

}  // namespace safecore::ai_inbox
