/*
 * Turns one "sv-" line into a call of the shared-vault, sync or session code and prints the
 * outcome through answer. shared_vault_command splits the line, picks a branch by the first word
 * and usually the word count, and leaves the longer jobs to the helpers above it. Results are
 * tested before they are used, so a success line is printed only with a value at hand. The
 * commands work on the core that state() returns, so a line builds on what earlier lines left
 * there.
 */
#include "safecore/tests/driver/shared_vault_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "safecore/account_store/files.hpp"
#include "safecore/api/shared_vault/identity.hpp"
#include "safecore/api/shared_vault/invites.hpp"
#include "safecore/api/shared_vault/members.hpp"
#include "safecore/api/shared_vault/removal.hpp"
#include "safecore/api/shared_vault/storage.hpp"
#include "safecore/api/shared_vault/vaults.hpp"
#include "safecore/api/sync/sync_now.hpp"
#include "safecore/data_dir.hpp"
#include "safecore/session/state.hpp"
#include "safecore/tests/driver/command_line.hpp"
#include "vault_core/payloads/item_payload.hpp"
#include "vault_core/types/login_bodies.hpp"

namespace safecore::test::driver {

namespace {

namespace api = safecore::api::shared_vault;

// Makes a fingerprint one word of the answer line: "ab12 cd34" becomes "ab12cd34". Only the space
// character is dropped.
std::string compact(std::string text) {
  std::erase(text, ' ');
  return text;
}

void connect(const std::vector<std::string>& w) {
  // Only the fields of the chosen kind are filled; the others keep their defaults.
  api::StorageArguments arguments;
  std::string kind = "local_folder";
  if (w[0] == "sv-connect-folder" && w.size() == 2) {
    arguments.folder_path = w[1];
  } else if (w.size() == 5) {
    kind = "webdav";
    arguments.webdav_url = w[1];
    arguments.webdav_username = w[2];
    arguments.webdav_password = base::SecretString(w[3]);
    arguments.webdav_cert_sha256 = w[4];
  } else {
    // answer yields no value, so returning its call prints the line and leaves in one statement.
    return answer("error usage");
  }
  auto info = api::connect_shared_storage(state(), kind, std::move(arguments));
  if (!failed(info)) answer("connected " + info->location);
}

void invites() {
  auto listed = api::list_shared_invites(state());
  if (failed(listed)) return;
  // The name stands last because it may hold blanks. A missing pin state prints as "-", so the
  // fields after it keep their places.
  for (const auto& i : *listed)
    answer(fmt::format("invite {} {} {} {} {} {}", i.shared_vault_id, i.invited_by, i.pin_state.value_or("-"),
                       i.self_created ? 1 : 0, compact(i.inviter_fingerprint), i.name));
  // Printed even without invites, so a reader can tell an empty list from one still coming.
  answer("end");
}

void titles(const std::string& vault_id) {
  // The lambda gets the vault's session from with_session; only the listing leaves it.
  auto listed = state().with_session(vault_id, [](session::Session& s) {
    return s.manager.listing().list_items(s.keys, vault_core::manager::ItemListFilter::live_and_archived());
  });
  if (failed(listed)) return;
  std::vector<std::string> names;
  for (const auto& entry : *listed) names.emplace_back(entry.title.view());
  // Sorting makes the answer independent of the listing's order: titles "b" and "a" give "titles
  // a,b".
  std::ranges::sort(names);
  std::string joined;
  for (const auto& name : names) joined += (joined.empty() ? "" : ",") + name;
  answer("titles " + joined);
}

// The item is a login with a title and an empty body. The title is a single word, since the
// command takes exactly three.
void add_item(const std::string& vault_id, const std::string& title) {
  auto created = state().with_session(vault_id, [&](session::Session& s) {
    vault_core::ItemPayload payload;
    payload.title = title;
    payload.body = vault_core::LoginBody{};
    return s.manager.edits().create_item(s.keys, std::move(payload));
  });
  if (!failed(created)) answer("item");
}

// The active vault and how many vaults the account file lists.
void account_state() {
  auto active = state().current_vault_id();
  if (!active) return answer("error core state");
  auto data = data_dir();
  if (!data) return answer("error " + data.error().display());
  // The count comes from the account file, loaded anew on each call, while the active vault comes
  // from the running core.
  auto account = account_store::load_account(*data);
  if (!account) return answer("error " + account.error().display());
  answer(fmt::format("state {} {}", *active, account->vaults.size()));
}

}  // namespace

// True means the line was dealt with, even if only by "error usage" for an unknown name or a wrong
// word count. On false nothing has been printed, so the caller can offer the line to another
// handler.
bool shared_vault_command(std::string_view line, const base::SecretString& password) {
  if (!line.starts_with("sv-")) return false;
  // The prefix check above ensures a first word, so w[0] exists.
  const auto w = words_of(line);
  // A view into the caller's secret, which outlives the calls below.
  const std::string_view pw = password.view();
  if (w[0] == "sv-connect-folder" || w[0] == "sv-connect-webdav") {
    connect(w);
  } else if (w[0] == "sv-enable" && w.size() == 2) {
    auto info = api::enable_sharing(state(), w[1], pw, w[1], std::nullopt);
    if (!failed(info)) answer("enabled " + compact(info->fingerprint));
  } else if (w[0] == "sv-create" && w.size() == 2) {
    auto created = api::create_shared_vault(state(), pw, w[1]);
    if (!failed(created)) answer("created " + created->shared_vault_id + " " + created->local_vault_id.value_or("-"));
  } else if (w[0] == "sv-fetch" && w.size() == 2) {
    auto info = api::fetch_remote_identity(state(), w[1], std::nullopt);
    if (!failed(info))
      answer(fmt::format("identity {} {} {} {}", info->pin_state.value_or("-"), compact(info->fingerprint),
                         info->x25519_public_key, info->ed25519_public_key));
  } else if (w[0] == "sv-add" && w.size() == 6) {
    auto added = api::add_shared_member(state(), pw, w[1], {w[2], w[3], w[4], w[5], true});
    if (!failed(added)) answer("added " + added->role);
  } else if (w[0] == "sv-invites") {
    invites();
  } else if (w[0] == "sv-join" && w.size() == 3) {
    // Only the exact word "1" confirms; "0", "yes" or "true" are passed on as false.
    auto joined = api::accept_shared_invite(state(), pw, w[1], "", w[2] == "1");
    if (!failed(joined)) answer("joined " + joined->local_vault_id.value_or("-") + " " + joined->role);
  } else if (w[0] == "sv-item" && w.size() == 3) {
    add_item(w[1], w[2]);
  } else if (w[0] == "sv-sync" && w.size() == 2) {
    auto synced = safecore::api::sync::sync_now_with_decisions(state(), w[1], {});
    if (!failed(synced)) answer("synced");
  } else if (w[0] == "sv-remove" && w.size() == 3) {
    auto removed = api::remove_shared_member(state(), pw, w[1], w[2]);
    if (!failed(removed)) answer("removed");
  } else if (w[0] == "sv-state") {
    account_state();
  } else if (w[0] == "sv-titles" && w.size() == 2) {
    titles(w[1]);
  } else {
    answer("error usage");
  }
  return true;
}

}  // namespace safecore::test::driver
