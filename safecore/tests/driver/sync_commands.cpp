/*
 * Runs the "sync-" lines against the core that state() returns: choosing a sync target, making and
 * editing logins, running sync rounds and steering the LAN server. sync_command splits the line
 * and picks a helper, which makes the call and prints the result through answer, or stops when
 * failed() reports an error. Lines feed each other: the ids printed by sync-item and sync-attach
 * are the ones later edit, show and attachment lines take, and the token and certificate printed
 * by sync-lan-pair go into sync-lan-join.
 */
#include "safecore/tests/driver/sync_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "generated/safecore/api/sync/functions.hpp"
#include "safecore/api/sync/configure.hpp"
#include "safecore/api/sync/lan_pairing.hpp"
#include "safecore/api/sync/lan_server_control.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/lan_sync/server/lan_server.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/driver/command_line.hpp"
#include "vault_core/payloads/item_payload.hpp"
#include "vault_core/types/login_bodies.hpp"

namespace safecore::test::driver {

namespace {

namespace sync = safecore::api::sync;
using vault_core::ItemPayload;
using vault_core::LoginBody;

// The item commands and sync_twice name this vault outright; sync_now passes std::nullopt in its
// place and leaves the choice to the core.
constexpr std::string_view vault_id = "default";

// Here and in optional_time a missing value prints as "-", so a line has the same number of fields
// whatever is known.
std::string optional_text(const std::optional<std::string>& text) { return text.value_or("-"); }
std::string optional_time(const std::optional<std::int64_t>& at) { return at ? std::to_string(*at) : "-"; }

// "up=1 down=0 resolved=0 conflicts=0 changes=1 elsewhere=0"
std::string log_line(const sync::SyncLogDto& log) {
  // The log holds no_changes and the line shows its opposite, so no_changes = true prints
  // changes=0. The conflicts field is the length of the log's list, while resolved is a count the
  // log already has.
  return fmt::format("up={} down={} resolved={} conflicts={} changes={} elsewhere={}", log.uploaded, log.downloaded,
                     log.conflicts_resolved, log.conflicts.size(), log.no_changes ? 0 : 1,
                     log.master_password_changed_elsewhere ? 1 : 0);
}

// "configured=1 provider=webdav success=<ms>|- attempt=<ms>|- pending=0 error=<text>|-",
// the error last because it has blanks.
std::string status_line(const sync::SyncStatusDto& status) {
  return fmt::format("configured={} provider={} success={} attempt={} pending={} error={}", status.enabled ? 1 : 0,
                     optional_text(status.provider), optional_time(status.last_success_at),
                     optional_time(status.last_attempt_at), status.pending_conflicts, optional_text(status.last_error));
}

// The words from the fourth on, joined: a password that may hold blanks.
base::SecretString password_words(const std::vector<std::string>& w) {
  // Needs at least four words, which configure checks first. With w[3] = "my" and w[4] = "pass"
  // the result is "my pass".
  std::string password = w[3];
  for (std::size_t n = 4; n < w.size(); ++n) password += " " + w[n];
  base::SecretString secret(password);
  // The wipe has to follow the building of the secret; the other way round the secret would be
  // made from wiped bytes.
  base::secure_wipe(password.data(), password.size());
  return secret;
}

// The word count matters as much as the name: both WebDAV forms take four words or more, because
// everything from the fourth on is password, while the folder and S3 forms need an exact count.
void configure(const std::vector<std::string>& w) {
  if (w[0] == "sync-folder" && w.size() == 2) {
    if (!failed(sync::configure_local_folder(state(), w[1], {}))) answer("configured");
  } else if (w[0] == "sync-webdav" && w.size() >= 4) {
    sync::WebDavArguments arguments{w[1], w[2], password_words(w), std::nullopt};
    if (!failed(sync::configure_webdav(state(), std::move(arguments), {}))) answer("configured");
  } else if (w[0] == "sync-s3" && w.size() == 5) {
    // sync-s3 <endpoint> <bucket> <access key> <secret key>
    sync::S3Arguments arguments{w[2], "us-east-1", w[3], base::SecretString(w[4]), w[1]};
    // The struct takes the bucket first and the endpoint last, unlike the command, which has the
    // endpoint first. Both are plain text, so swapping w[1] and w[2] would still compile.
    if (!failed(sync::configure_s3(state(), std::move(arguments), {}))) answer("configured");
  } else if (w[0] == "sync-webdav-test" && w.size() >= 4) {
    auto tested = sync::test_webdav_connection(w[1], w[2], password_words(w), std::nullopt);
    // The kind's name too: the UI tells a refused password by it.
    answer(tested ? std::string("tested")
                  : fmt::format("error {} {}", tested.error().kind_name(), tested.error().display()));
  } else {
    answer("error usage");
  }
}

// The vault picks the id and the answer prints it, since the other item commands find the item by
// id and not by title.
void create(const std::string& title, const std::string& username, const std::string& password) {
  auto created = state().with_session(vault_id, [&](session::Session& s) {
    LoginBody body;
    body.username = base::SecretString(username);
    body.password = base::SecretString(password);
    ItemPayload payload;
    payload.title = title;
    payload.body = std::move(body);
    return s.manager.edits().create_item(s.keys, std::move(payload));
  });
  if (!failed(created)) answer("item " + created->id.to_string());
}

// A title fits an item of any type, but username and password exist only in a login body. For
// other combinations the payload stays as it was.
void set_field(ItemPayload& payload, const std::string& field, const std::string& value) {
  // Points into the caller's payload, so writing through it changes that item; null when the body
  // is not a login.
  auto* login = std::get_if<LoginBody>(&payload.body.value);
  if (field == "title")
    payload.title = base::SecretString(value);
  else if (field == "username" && login != nullptr)
    login->username = base::SecretString(value);
  else if (field == "password" && login != nullptr)
    login->password = base::SecretString(value);
}

void edit(const std::string& id_text, const std::string& field, const std::string& value) {
  const auto id = base::parse_uuid(id_text);
  if (!id) return answer("error usage");
  // The return type is spelled out because the lambda returns both std::unexpected and an empty
  // {}, from which none could be deduced. The manager's errors are turned into FfiError by hand to
  // fit it.
  auto edited = state().with_session(vault_id, [&](session::Session& s) -> CoreResult<void> {
    auto payload = s.manager.get_item(s.keys, *id);
    if (!payload) return std::unexpected(FfiError::from_core_error(std::move(payload.error())));
    // The version that update_item needs is taken from the item's entry in the listing.
    auto listed = s.manager.listing().list_items(s.keys, vault_core::manager::ItemListFilter::everything());
    if (!listed) return std::unexpected(FfiError::from_core_error(std::move(listed.error())));
    // Stays 1 if no entry has the id. For an item listed at version 3, update_item is given 3, the
    // version this edit started from.
    std::uint32_t version = 1;
    for (const auto& entry : *listed)
      if (entry.id == *id) version = entry.version;
    set_field(*payload, field, value);
    auto updated = s.manager.edits().update_item(s.keys, *id, std::move(*payload), version);
    if (!updated) return std::unexpected(FfiError::from_core_error(std::move(updated.error())));
    return {};
  });
  if (!failed(edited)) answer("edited");
}

// An absent text prints as "-" and a present but empty one as nothing, so the two can be told
// apart.
std::string text_of(const std::optional<base::SecretString>& text) {
  return text ? std::string(text->view()) : std::string("-");
}

void show(const std::string& id_text) {
  const auto id = base::parse_uuid(id_text);
  if (!id) return answer("error usage");
  auto payload = state().with_session(vault_id, [&](session::Session& s) { return s.manager.get_item(s.keys, *id); });
  if (failed(payload)) return;
  // Points into payload, which must stay alive until the answer is printed. Items of other types
  // have no username or password to show and get their own error.
  const auto* login = std::get_if<LoginBody>(&payload->body.value);
  if (login == nullptr) return answer("error not a login");
  answer(fmt::format("shows {} {} {}", payload->title.view(), text_of(login->username), text_of(login->password)));
}

void attach(const std::string& id_text, const std::string& text) {
  const auto id = base::parse_uuid(id_text);
  if (!id) return answer("error usage");
  auto added = state().with_session(vault_id, [&](session::Session& s) {
    // Name and type are fixed; the contents are the bytes of the word without a closing zero, so
    // "hello" is stored as 5 bytes. The span borrows from text, which outlives the call.
    return s.manager.attachments().add_attachment(s.keys, *id, "note.txt", "text/plain",
                                                  {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  });
  if (!failed(added)) answer("attached " + added->id.to_string());
}

void read_attachment(const std::string& item_text, const std::string& attachment_text) {
  const auto item = base::parse_uuid(item_text);
  const auto attachment = base::parse_uuid(attachment_text);
  // Both ids must parse before the session is asked for, so a malformed one is a usage error and
  // not a failed lookup.
  if (!item || !attachment) return answer("error usage");
  auto bytes = state().with_session(vault_id, [&](session::Session& s) {
    return s.manager.attachments().read_attachment(s.keys, *item, *attachment);
  });
  // Built with an explicit size, so a zero byte in the contents does not cut the answer short.
  if (!failed(bytes)) answer("attachment " + std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

void sync_now(const std::vector<std::string>& w) {
  sync::ConflictDecisions decisions;
  for (std::size_t n = 1; n < w.size(); ++n) {
    // Splits at the first "=": "<id>=local" becomes the pair of the id and "local". A word without
    // "=" ends the command before any round has run, even if the words before it were well formed.
    // With no words the round gets an empty list.
    const auto equals = w[n].find('=');
    if (equals == std::string::npos) return answer("error usage");
    decisions.emplace_back(w[n].substr(0, equals), w[n].substr(equals + 1));
  }
  auto log = sync::sync_now_with_decisions(state(), std::nullopt, decisions);
  if (!failed(log)) answer("synced " + log_line(*log));
}

// Two rounds of the vault asked for at the same moment, as the UI's poll and
// a manual sync may: the second waits for the first, so between them the
// vault's changes go up once.
void sync_twice() {
  // Each thread fills its own optional, so the two need no lock between them, and after the joins
  // both hold a result.
  std::optional<CoreResult<sync::SyncLogDto>> first, second;
  auto run = [](std::optional<CoreResult<sync::SyncLogDto>>& into) {
    into.emplace(sync::sync_now_with_decisions(state(), std::string(vault_id), {}));
  };
  // std::thread copies its arguments, so std::ref is needed for the result to land in the local
  // variable.
  std::thread one(run, std::ref(first));
  std::thread two(run, std::ref(second));
  // Both joins must come before the results are read, and before the optionals the threads write
  // to go out of scope.
  one.join();
  two.join();
  // If the first round failed, the second is not looked at, so at most one failure is reported.
  if (failed(*first) || failed(*second)) return;
  // The numbers follow the order in which the threads were started, not the order of the rounds:
  // with one upload due, "twice 0 1" is as possible as "twice 1 0".
  answer(fmt::format("twice {} {}", (*first)->uploaded, (*second)->uploaded));
}

void status() {
  auto got = sync::get_sync_status(state(), std::nullopt);
  if (!failed(got)) answer("status " + status_line(*got));
}

// "running=1 port=<n> code=<digits>|- host=<address>|- fingerprint=<hex>|- cert=<base64>|-"
std::string lan_line(const sync::LanServerInfoDto& info) {
  std::string fingerprint;
  if (info.running) {
    // info carries no fingerprint, so it is read from the server itself while slot keeps hold of
    // the lock. Either the lock or the server inside it may be missing; the fingerprint then stays
    // empty and prints as "-".
    auto slot = lan_sync::server::lan_server_slot().lock();
    if (slot && **slot) fingerprint = (**slot)->fingerprint();
  }
  auto or_dash = [](std::string_view text) { return text.empty() ? std::string("-") : std::string(text); };
  return fmt::format("running={} port={} code={} host={} fingerprint={} cert={}", info.running ? 1 : 0, info.port,
                     or_dash(info.pairing_code.view()), or_dash(info.host), or_dash(fingerprint),
                     or_dash(info.cert_der_b64));
}

// Gives a port from 1 to 65535 or nothing. std::stoi throws when the text has no number or one too
// big for an int, and the catch turns both into nullopt.
std::optional<std::uint16_t> port_of(const std::string& text) {
  try {
    const int port = std::stoi(text);
    // The range is tested on the int, because the cast to 16 bits would turn 65536 into 0.
    if (port > 0 && port < 65536) return static_cast<std::uint16_t>(port);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

void lan(const std::vector<std::string>& w) {
  const std::string& command = w[0];
  if (command == "sync-lan-serve" && w.size() == 1) {
    auto started = sync::start_lan_sync_server(state(), std::nullopt, std::nullopt);
    if (!failed(started)) answer("lan " + lan_line(*started));
  } else if (command == "sync-lan-status" && w.size() == 1) {
    auto info = sync::lan_sync_server_status(state());
    if (!failed(info)) answer("lan " + lan_line(*info));
  } else if (command == "sync-lan-stop" && w.size() == 1) {
    if (!failed(sync::stop_lan_sync_server(state(), std::nullopt))) answer("ok");
  } else if (command == "sync-lan-close" && w.size() == 1) {
    if (!failed(sync::close_lan_pairing_now())) answer("ok");
  } else if (command == "sync-lan-open" && w.size() == 1) {
    auto open = sync::lan_pairing_open_now();
    // failed() covers a question that could not be answered; a closed pairing is a proper answer,
    // "open 0".
    if (!failed(open)) answer(*open ? "open 1" : "open 0");
  } else if (command == "sync-lan-devices" && w.size() == 1) {
    auto devices = sync::lan_paired_devices_now();
    if (failed(devices)) return;
    std::string ids;
    for (const auto& device : *devices) ids += (ids.empty() ? "" : ",") + device.id;
    // With no devices the loop leaves ids empty, and "-" stands in so that the answer still has a
    // second word.
    answer("devices " + (ids.empty() ? std::string("-") : ids));
  } else if (command == "sync-lan-pair" && w.size() == 5) {
    const auto port = port_of(w[2]);
    if (!port) return answer("error usage");
    auto paired = sync::lan_pair_by_code_now(w[1], *port, w[3], w[4]);
    // sync-lan-join takes these two values in the opposite order, the certificate before the
    // token.
    if (!failed(paired)) answer(fmt::format("paired {} {}", paired->token.view(), paired->cert_der_b64));
  } else if (command == "sync-lan-join" && w.size() == 5) {
    const auto port = port_of(w[2]);
    if (!port) return answer("error usage");
    sync::LanArguments arguments{w[1], *port, w[3], base::SecretString(w[4])};
    if (!failed(sync::configure_lan_paired(state(), std::move(arguments), {}))) answer("configured");
  } else {
    answer("error usage");
  }
}

}  // namespace

// Claims each line that starts with "sync-": an unknown name or a wrong word count is answered
// with "error usage" and still gives true.
bool sync_command(std::string_view line) {
  if (!line.starts_with("sync-")) return false;
  const auto w = words_of(line);
  // The whole LAN group is handed over by prefix, so lan checks names and word counts and prints
  // its own usage error.
  if (w[0].starts_with("sync-lan-")) {
    lan(w);
  } else if (w[0] == "sync-folder" || w[0] == "sync-webdav" || w[0] == "sync-webdav-test" || w[0] == "sync-s3") {
    // Only names are compared here, since the word counts differ by target and configure checks
    // them.
    configure(w);
  } else if (w[0] == "sync-item" && w.size() == 4) {
    create(w[1], w[2], w[3]);
  } else if (w[0] == "sync-edit" && w.size() == 4) {
    edit(w[1], w[2], w[3]);
  } else if (w[0] == "sync-show" && w.size() == 2) {
    show(w[1]);
  } else if (w[0] == "sync-attach" && w.size() == 3) {
    attach(w[1], w[2]);
  } else if (w[0] == "sync-read-attachment" && w.size() == 3) {
    read_attachment(w[1], w[2]);
  } else if (w[0] == "sync-now") {
    // Takes any number of decisions, so no word count is tested here.
    sync_now(w);
  } else if (w[0] == "sync-twice" && w.size() == 1) {
    sync_twice();
  } else if (w[0] == "sync-status" && w.size() == 1) {
    status();
  } else {
    answer("error usage");
  }
  return true;
}

}  // namespace safecore::test::driver
