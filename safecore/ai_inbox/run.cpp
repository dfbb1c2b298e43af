/*
 * Runs the stored inbox entries once the account is unlocked. process_inbox publishes the key,
 * takes the inbox secret from the account and lets InboxRun go through the queued writes and then,
 * if the user unlocked in person, the parked saves. Each entry is opened, parsed by queued_request
 * or parked_save, stripped of peer claims by as_stored_ai_request and sent through the dispatch
 * function; judge_reply then decides whether its file is deleted, moved to "failed" or kept. A
 * stored entry's caller counts as verified only with a tag that matches the entry's id, and is
 * then passed beside the request, not in it.
 */
#include "safecore/ai_inbox/run.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <string>
#include <utility>

#include "base/json/value.hpp"
#include "base/log.hpp"
#include "crypto_core/recovery.hpp"
#include "crypto_core/sealing.hpp"
#include "pipe_records/reply_code.hpp"
#include "safecore/ai_inbox/vouch.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/files.hpp"
#include "safecore/l10n/desktop_texts.hpp"
#include "safecore/session/state.hpp"

namespace safecore::ai_inbox {

namespace fs = std::filesystem;

namespace {

// The report follows the desktop's language.
std::string unopenable_text() { return std::string(l10n::desktop_texts().inbox_unopenable()); }
std::string not_queueable_text() { return std::string(l10n::desktop_texts().inbox_not_queueable()); }
std::string waits_for_decision_text() { return std::string(l10n::desktop_texts().inbox_waits_for_decision()); }
std::string saved_text() { return std::string(l10n::desktop_texts().inbox_saved()); }
std::string unknown_error_text() { return std::string(l10n::desktop_texts().inbox_unknown_error()); }

const base::json::Value* inbox_member(const base::json::Value& value, std::string_view key) {
  const base::json::Object* object = value.if_object();
  return object != nullptr ? object->find(key) : nullptr;
}

std::optional<std::string> inbox_string_member(const base::json::Value& value, std::string_view key) {
  const base::json::Value* found = inbox_member(value, key);
  const base::SecretString* text = found != nullptr ? found->if_string() : nullptr;
  return text != nullptr ? std::optional<std::string>(std::string(text->view())) : std::nullopt;
}

// What one reply of the connection handler means for its entry.
struct Judged {
  // Locked carries no detail, since such an entry is not reported. Pending deletes a queued
  // entry's file but leaves a parked one in place.
  enum class Kind { done, pending, failed, locked } kind = Kind::failed;
  std::string detail;
};

std::string reply_detail(const base::json::Value& data) {
  for (const char* key : {"warning", "title"}) {
    const base::json::Value* found = inbox_member(data, key);
    if (found == nullptr) continue;
    // The first key present decides, even when its value is not text: a null "warning" beside the
    // title "Mail" gives the general saved text, not "Mail".
    const base::SecretString* text = found->if_string();
    return text != nullptr ? std::string(text->view()) : saved_text();
  }
  return saved_text();
}

// Success needs "ok" to be the boolean true; a missing "ok" or the string "true" goes to the error
// path. {"ok":true,"data":{"action":"needs_decision"}} is pending, and the same without an action
// is done.
Judged judge_reply(std::string_view reply_text) {
  auto reply = base::json::parse_value(reply_text);
  if (!reply) return {Judged::Kind::failed, unknown_error_text()};
  const base::json::Value* ok = inbox_member(*reply, "ok");
  if (ok != nullptr && ok->if_bool() != nullptr && *ok->if_bool()) {
    static const base::json::Value no_data = base::json::Object();
    const base::json::Value* data = inbox_member(*reply, "data");
    const base::json::Value& body = data != nullptr ? *data : no_data;
    const std::string action = inbox_string_member(body, "action").value_or("");
    if (action == "pending_decision" || action == "needs_decision")
      return {Judged::Kind::pending, waits_for_decision_text()};
    return {Judged::Kind::done, reply_detail(body)};
  }
  const std::optional<std::string> error = inbox_string_member(*reply, "error");
  // Locked again meanwhile: by the reply's code, whatever its words.
  if (error && pipe_records::read_reply_code(*error).code == "vault_locked") return {Judged::Kind::locked, {}};
  return {Judged::Kind::failed, error.value_or(unknown_error_text())};
}

// An unreadable file and one the secret does not open look the same to callers: queued_write moves
// it to "failed", parked leaves it where it is.
std::optional<base::SecretBytes> open_entry(const fs::path& file, const base::SecretKey32& secret) {
  auto bytes = read_file(file);
  if (!bytes) return std::nullopt;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
  auto opened = crypto_core::open_sealed({data, bytes->size()}, secret);
  if (!opened) return std::nullopt;
  return std::move(*opened);
}

std::string_view plaintext_view(const base::SecretBytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void move_to_failed(const fs::path& inbox, const fs::path& file) {
  // With no "failed" folder the file stays where it is, so the next run tries it again.
  if (!make_private_folder(inbox / "failed")) return;
  (void)rename_path(file, inbox / "failed" / file.filename());
}

void log_outcome(const fs::path& file, std::string_view status) {
  // The entry's name only: its description and the reply may quote what the client sent.
  base::log_line(fmt::format("[Orbalen] ai-inbox: {} → {}", file.filename().string(), status));
}

}  // namespace

std::optional<QueuedRequest> queued_request(std::string_view plaintext, std::string_view entry_id,
                                            const VouchKey& vouch) {
  if (!is_queueable_write(plaintext)) return std::nullopt;
  auto parsed = base::json::parse_value(plaintext);
  if (!parsed) return std::nullopt;
  std::optional<std::string> peer = inbox_string_member(*parsed, peer_member);
  if (peer && peer->empty()) peer.reset();
  // An empty peer was turned into none above. The entry must then either carry "id" "mcp" or name
  // a peer; with neither, the handler would take it for a terminal's request, so it is refused.
  if (inbox_string_member(*parsed, "id") != "mcp" && !peer) return std::nullopt;
  const std::optional<std::string> tag = inbox_string_member(*parsed, peer_tag_member);
  const bool vouched = peer && tag && vouch.vouches(entry_id, *peer, *tag);
  // A peer without a matching tag is not lost: it goes into the request as an unverified client,
  // and out.peer stays empty. The peer is still needed here, so it is moved out only afterwards.
  QueuedRequest out{as_stored_ai_request(plaintext, vouched ? std::nullopt : peer), std::nullopt};
  if (vouched) out.peer = std::move(peer);
  return out;
}

std::optional<ParkedSave> parked_save(std::string_view plaintext, std::string_view entry_id, const VouchKey& vouch) {
  auto parsed = base::json::parse_value(plaintext);
  if (!parsed) return std::nullopt;
  std::optional<std::string> client = inbox_string_member(*parsed, "client");
  const base::json::Value* verified = inbox_member(*parsed, "verified");
  const base::json::Value* request = inbox_member(*parsed, "request");
  // The request must be JSON text inside a string, as park_for_decision writes it; a nested object
  // is refused.
  if (!client || verified == nullptr || verified->if_bool() == nullptr || request == nullptr ||
      request->if_string() == nullptr)
    return std::nullopt;
  const std::optional<std::string> tag = inbox_string_member(*parsed, parked_tag_member);
  // The "verified" flag alone is not enough: without a tag matching this entry id and client, the
  // client goes into the request as unverified.
  const bool vouched = *verified->if_bool() && tag && vouch.vouches(entry_id, *client, *tag);
  base::SecretString runnable = as_stored_ai_request(request->if_string()->view(),
                                                     vouched ? std::nullopt : std::optional<std::string_view>(*client));
  return ParkedSave{std::move(*client), vouched, std::move(runnable)};
}

namespace {

// One pass over the inbox. It keeps a reference to the services, so it must not outlive them;
// take_entries comes last, as it moves the collected report out.
class InboxRun {
 public:
  InboxRun(const RunServices& s, fs::path inbox, base::SecretKey32 secret)
      : s_(s), inbox_(std::move(inbox)), secret_(std::move(secret)) {}

  void queued_writes() {
    // The file list is complete before the first dispatch, so entries stored in this folder during
    // the loop wait for the next run.
    for (const fs::path& file : list_sealed(inbox_)) queued_write(file);
  }

  void parked_saves() {
    for (const fs::path& file : list_sealed(inbox_ / "decide")) parked(file);
  }

  std::vector<ReportEntry> take_entries() { return std::move(entries_); }

 private:
  std::int64_t now() const { return s_.state.clock().unix_ms(); }

  void queued_write(const fs::path& file) {
    const std::string entry_id = file.stem().string();
    // Starts as a failure named by the file, which is what the report shows if the entry can't be
    // opened.
    ReportEntry entry{now(), file.filename().string(), false, unopenable_text(), false};
    const std::optional<base::SecretBytes> plaintext = open_entry(file, secret_);
    std::optional<Judged> judged;
    if (plaintext) {
      entry.summary = describe_request(plaintext_view(*plaintext));
      if (auto queued = queued_request(plaintext_view(*plaintext), entry_id, s_.vouch)) {
        const base::SecretString reply = s_.dispatch(queued->request.view(), queued->peer, {});
        judged = judge_reply(reply.view());
      } else {
        entry.detail = not_queueable_text();
      }
    }
    // Must come before the file is touched: a locked reply is neither ok nor pending and would
    // send the entry to "failed". It adds no report line, as the entry runs again later.
    if (judged && judged->kind == Judged::Kind::locked) {
      log_outcome(file, "locked again, kept for next unlock");
      return;
    }
    if (judged) {
      entry.ok = judged->kind == Judged::Kind::done;
      entry.pending = judged->kind == Judged::Kind::pending;
      entry.detail = std::move(judged->detail);
    }
    // A pending write goes too: it now waits for the user's decision, and a file left here would
    // send it again at the next run.
    if (entry.ok || entry.pending)
      (void)remove_path(file);
    else
      move_to_failed(inbox_, file);
    log_outcome(file, entry.ok ? "ok" : entry.pending ? "PENDING" : "FAILED");
    entries_.push_back(std::move(entry));
  }

  void parked(const fs::path& file) {
    const std::string entry_id = file.stem().string();
    const std::optional<base::SecretBytes> plaintext = open_entry(file, secret_);
    // An entry that can't be opened or parsed stays in "decide" without a report line, unlike a
    // queued one.
    if (!plaintext) return;
    std::optional<ParkedSave> save = parked_save(plaintext_view(*plaintext), entry_id, s_.vouch);
    if (!save) return;
    socket_requests::InProcessContext context;
    context.inbox_entry_id = entry_id;
    // A view into save->client, so save must live until dispatch returns.
    const std::optional<std::string_view> peer =
        save->vouched ? std::optional<std::string_view>(save->client) : std::nullopt;
    const base::SecretString reply = s_.dispatch(save->request.view(), peer, std::move(context));
    Judged judged = judge_reply(reply.view());
    // Waiting again, or the vault locked meanwhile: the copy stays for the next unlock.
    if (judged.kind == Judged::Kind::pending || judged.kind == Judged::Kind::locked) return;
    const bool done = judged.kind == Judged::Kind::done;
    if (done)
      (void)remove_path(file);
    else
      move_to_failed(inbox_, file);
    log_outcome(file, done ? "ok" : "FAILED");
    entries_.push_back(
        ReportEntry{now(), describe_request(save->request.view()), done, std::move(judged.detail), false});
  }

  const RunServices& s_;
  fs::path inbox_;
  base::SecretKey32 secret_;
  std::vector<ReportEntry> entries_;
};

}  // namespace

// The peer members are cut from the object, so a request can't vouch for itself; a verified peer
// travels as a dispatch argument instead. Text that is no object comes back as it was. With the
// unverified client "helper", {"type":"cli_create","id":"7"} gets "id" "mcp" and "client"
// "helper"; a "client" the request already has is kept.
base::SecretString as_stored_ai_request(std::string_view request, std::optional<std::string_view> unverified_client) {
  auto parsed = base::json::parse_value(request);
  base::json::Object* members = parsed ? parsed->if_object() : nullptr;
  if (members == nullptr) return base::SecretString(request);
  members->erase(peer_member);
  members->erase(peer_tag_member);
  if (unverified_client) {
    // Without "id" "mcp" or a peer the handler would take it for a terminal's request.
    members->insert_or_assign("id", base::json::Value("mcp"));
    if (!members->contains("client")) members->insert_or_assign("client", base::json::Value(*unverified_client));
  }
  return base::json::write_value(*parsed);
}

ai_open_request::SaveReplay replay_through(StoredDispatch dispatch) {
  return [dispatch = std::move(dispatch)](const ai_open_request::AiRequestRecord& record,
                                          ai_open_request::ReplayMode mode, const base::Uuid& existing) {
    // Throws std::bad_variant_access for a record with another payload, so only duplicates may be
    // replayed this way.
    const auto& duplicate = std::get<ai_open_request::DuplicatePayload>(record.payload);
    socket_requests::InProcessContext context;
    // The mode travels as its bare number, so the enum's values must match what the handler
    // expects in kind.
    context.prior_decision.kind = static_cast<std::uint8_t>(mode);
    context.prior_decision.value = existing.bytes;
    const std::optional<std::string_view> client(record.client);
    const base::SecretString request =
        as_stored_ai_request(duplicate.body_json, record.verified ? std::nullopt : client);
    return dispatch(request.view(), record.verified ? client : std::nullopt, std::move(context));
  };
}

std::vector<ReportEntry> process_inbox(const RunServices& s) {
  auto data = data_dir();
  if (!data) return {};
  const fs::path inbox = ai_inbox_folder(*data);
  // Comes first on each run, so that clients can seal to the current key after the next lock;
  // without an account or access it fails and nothing runs.
  if (auto published = publish_pubkey(s.state, inbox); !published) {
    base::log_line("[Orbalen] ai-inbox: publish pubkey failed: " + published.error().display());
    return {};
  }
  clean_failed(inbox, fs::file_time_type::clock::now());

  auto allowed = s.state.gate().access_allowed();
  if (!allowed || !*allowed) return {};
  base::SecretKey32 secret;
  auto used = s.state.use_account([&](const crypto_core::UnlockedAccount& unlocked) {
    // Only the secret leaves the callback, so the entries are dispatched after use_account has
    // returned.
    secret = std::move(crypto_core::account::ai_inbox_keypair(unlocked).secret);
  });
  if (!used) {
    base::log_line("[Orbalen] ai-inbox: " + used.error().message);
    return {};
  }
  // The account can be locked between the publish above and this call.
  if (!*used) return {};

  InboxRun run(s, inbox, std::move(secret));
  run.queued_writes();
  // Parked saves wait for the user at the keyboard, not for a remote grant.
  if (auto by_user = s.state.unlocked_by_user(); by_user && *by_user) run.parked_saves();
  return run.take_entries();
}

}  // namespace safecore::ai_inbox
