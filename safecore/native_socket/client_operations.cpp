/*
 * Answers listings, searches, single reads, password generation and the SSH key list for pipe
 * callers. The JSON replies are gathered first and returned as closures that write them later,
 * while refusals and failures come back as text before any closure is made. List and search share
 * listing_reply, which filters by visibility and cuts pages. Single reads ask open_entry what the
 * holding vault opens to the caller: an AI is then refused, masked or served, and a terminal may
 * have to wait for an approval.
 */
#include "safecore/native_socket/client_operations.hpp"

#include "base/json/writer.hpp"
#include "base/uuid.hpp"
#include "generated/safecore/api/crypto/functions.hpp"
#include "safecore/cli_confirm/registry.hpp"
#include "safecore/cli_confirm/summary.hpp"
#include "safecore/generator/password.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/l10n/request_language.hpp"
#include "safecore/native_socket/listing_page.hpp"
#include "safecore/native_socket/read_approval.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/ai_access_append.hpp"
#include "safecore/socket_requests/ai_grants.hpp"
#include "safecore/socket_requests/cli_listing.hpp"
#include "safecore/socket_requests/failure_reply.hpp"
#include "safecore/socket_requests/internal_error.hpp"
#include "safecore/socket_requests/item_selection.hpp"
#include "safecore/socket_requests/lookups.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/socket_requests/use_only_mask.hpp"

namespace safecore::native_socket {

namespace {

// A refusal of the options asked for is a code the client words in its
// language; a generator that cannot draw at all is a fault inside.
std::string generator_refusal(generator::GeneratorError error) {
  using generator::GeneratorError;
  // The default leaves the switch, so a further enumerator would be reported as the internal error
  // below until it gets a case of its own.
  switch (error) {
    case GeneratorError::length_out_of_range: return "length_out_of_range: length must be between 1 and 256";
    case GeneratorError::no_character_class:
      return "no_character_kind: at least one non-empty character category must be enabled";
    default: break;
  }
  return socket_requests::internal_error("the password generator failed");
}

using Summaries = std::vector<pipe_records::CliItemSummary>;

// A key without a passphrase has no `passphrase` member at all, rather than a null one. An empty
// list still gives an empty `keys` array and a count of 0.
void write_ssh_keys(base::json::Writer& writer, const std::vector<socket_requests::SshKeyEntry>& keys) {
  writer.begin_object();
  writer.key("keys");
  writer.begin_array();
  for (const auto& key : keys) {
    writer.begin_object();
    writer.key("item_id");
    writer.string(key.item_id);
    writer.key("comment");
    writer.string(key.comment);
    writer.key("private_key");
    writer.string(key.private_key.view());
    if (key.passphrase) {
      writer.key("passphrase");
      writer.string(key.passphrase->view());
    }
    writer.end_object();
  }
  writer.end_array();
  writer.key("count");
  writer.unsigned_integer(keys.size());
  writer.end_object();
}

}  // namespace

std::expected<std::string, std::string> ClientOperations::resolve_item_selector(std::string_view selector) {
  return socket_requests::resolve_item_selector(s_.state, s_.temp_grants, selector);
}

// Runs `make` unless a stamped page request finds its earlier snapshot. The visibility filter
// comes after `make` and before counting, stamping and cutting, so counts and pages cover just
// what this caller may see.
socket_requests::OperationResult ClientOperations::listing_reply(
    ListingAsk ask, const PageAsk& page, const std::optional<std::string>& stamp,
    const std::function<std::expected<std::vector<pipe_records::CliItemSummary>, std::string>()>& make) {
  const auto now = s_.state.clock().boot_now();
  // Must come before the lookup: the ask is what find() is given and what is kept with a new
  // snapshot. A terminal caller's ask keeps its empty grants.
  if (ask.as_ai) ask.granted = verified_caller_grants(s_.temp_grants);
  std::shared_ptr<const ListingSnapshot> snapshot;
  // A paged request without a stamp, or with one that find() does not know, falls through to a
  // fresh listing and gets its page from there, under that listing's stamp.
  if (page.paged() && stamp) snapshot = listings().find(ask, *stamp, now);
  if (snapshot) {
    auto listed = listing_page(snapshot->items, snapshot->served_stamp, page);
    // No next page means the reader has reached the end of this snapshot, which the store is told.
    if (!listed.next) listings().read_to_end(snapshot);
    return [listed = std::move(listed)](base::json::Writer& writer) {
      socket_requests::write_listing_page(writer, listed);
    };
  }
  count_listing_made();
  auto listed = make();
  if (!listed) return std::unexpected(std::move(listed.error()));
  auto visible = visible_items(s_.state, s_.temp_grants, std::move(*listed), ask.as_ai);
  if (!visible) return std::unexpected(std::move(visible.error()));
  if (!page.paged()) {
    // Counted before the reply is built: braces are evaluated left to right, so a size taken after
    // the move inside them would be that of a moved-from vector.
    const auto count = static_cast<std::uint32_t>(visible->size());
    return [listing = socket_requests::CliListReply{std::move(*visible), count}](base::json::Writer& writer) {
      socket_requests::write_listing(writer, listing);
    };
  }
  std::string served_stamp = listing_stamp(*visible);
  auto reply = listing_page(*visible, served_stamp, page);
  // A snapshot is kept just when there is more to read. The ask, the items and the stamp can be
  // moved into it because the page has been cut and nothing below uses them.
  if (reply.next) {
    auto kept = std::make_shared<ListingSnapshot>();
    kept->ask = std::move(ask);
    kept->items = std::move(*visible);
    kept->served_stamp = std::move(served_stamp);
    listings().keep(std::move(kept), now);
  }
  return
      [listed = std::move(reply)](base::json::Writer& writer) { socket_requests::write_listing_page(writer, listed); };
}

safecore::socket_requests::OperationResult ClientOperations::cli_list(const pipe_records::CliList& request,
                                                                      const socket_requests::Caller& caller) {
  // An absent kind and an empty one make the same ask, though the handler gets the optional as it
  // came. The empty grants are filled in by listing_reply.
  ListingAsk ask{ListingAsk::Kind::list, base::SecretString(request.kind.value_or("")), caller.as_ai, {}};
  // The lambda borrows `request`, which holds because listing_reply calls it before returning and
  // does not put it into the reply.
  return listing_reply(std::move(ask), PageAsk{request.offset, request.limit}, request.stamp,
                       [&] { return socket_requests::handle_cli_list(s_.state, request.kind); });
}

safecore::socket_requests::OperationResult ClientOperations::cli_search(const pipe_records::CliSearch& request,
                                                                        const socket_requests::Caller& caller) {
  // The search itself is told who is asking, and its hits still pass the visibility filter in
  // listing_reply.
  ListingAsk ask{ListingAsk::Kind::search, request.query, caller.as_ai, {}};
  return listing_reply(std::move(ask), PageAsk{request.offset, request.limit}, request.stamp,
                       [&] { return handle_cli_search(s_.state, s_.temp_grants, request.query, caller.as_ai); });
}

safecore::socket_requests::OperationResult ClientOperations::cli_get(std::string_view selector,
                                                                     const pipe_records::CliGet& request,
                                                                     const socket_requests::Caller& caller) {
  // Rendered before access is checked, since the check needs the id the selector resolves to. No
  // value from it is returned until one of the branches below has let it through.
  auto detail = socket_requests::render_item_text(s_.state, selector, request.field);
  // A selector that matches nothing reads to an AI client as any item closed to it.
  if (!detail && caller.as_ai && detail.error().kind == socket_requests::SelectionFailure::Kind::no_match)
    return std::unexpected(socket_requests::ai_item_not_found_text());
  if (!detail) return std::unexpected(std::move(detail.error().text));
  if (caller.as_ai) {
    auto entry = open_entry(detail->id, verified_caller_grants(s_.temp_grants));
    if (!entry) return std::unexpected(std::move(entry.error()));
    if (!*entry) return std::unexpected(socket_requests::ai_item_not_found_text());
    // The run flag is the client's word; only our own program's injection
    // into a child process may receive hidden values.
    const bool injecting = request.for_run && peer_runs_cli();
    // With values hidden, a run flag from a peer that is not our program still gets the masked
    // detail; the same flag from our program gets the whole one. With values shown, neither flag
    // nor peer matters.
    if (!(*entry)->show_secret && !injecting) socket_requests::mask_use_only_value(*detail);
  } else {
    // A read from a terminal is approved like any other, run flag or not.
    auto entry = open_entry(detail->id, socket_requests::GrantedItems{});
    if (!entry) return std::unexpected(std::move(entry.error()));
    // An item open to AI with its values shown is read without a question. One that is not open,
    // or is open with its values hidden, needs an approval. The question names the title of the
    // item found, not the selector typed.
    if (!*entry || !(*entry)->show_secret) {
      auto approved =
          s_.read_approvals.ask(terminal_key(socket_requests::current_connection_peer()), detail->title, request.field);
      if (!approved) return std::unexpected(std::move(approved.error()));
    }
  }
  return [read = std::move(*detail)](base::json::Writer& writer) { socket_requests::write_detail(writer, read); };
}

std::expected<safecore::socket_requests::GeneratedPasswordData, std::string> ClientOperations::generate_password(
    const socket_requests::GenerateOptions& options) {
  // The options are passed on unchecked; draw_password refuses those it cannot meet and
  // generator_refusal words the reason. No caller option reaches the custom character set.
  const generator::PasswordRequest wanted{
      .length = options.length,
      .lowercase = options.lowercase,
      .uppercase = options.uppercase,
      .digits = options.digits,
      .symbols = options.symbols,
      .exclude_ambiguous = options.exclude_ambiguous,
      .custom_charset = std::nullopt,
  };
  auto drawn = generator::draw_password(wanted);
  if (!drawn) return std::unexpected(generator_refusal(drawn.error()));
  return socket_requests::GeneratedPasswordData{std::move(drawn->text), drawn->entropy_bits};
}

safecore::socket_requests::OperationResult ClientOperations::agent_list_ssh_keys() {
  // Set only by an answer that both approves and asks to be remembered. A refusal returns before
  // the flag is touched, so the next request asks again.
  if (!s_.ssh_keys_remembered.load()) {
    const std::string title = std::string(l10n::desktop_texts().confirm_ssh_agent());
    auto answer = s_.confirmations.request_confirmation("read", cli_confirm::format_summary(title, {}));
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (!answer->approved) return std::unexpected(std::string(l10n::reply_texts().read_declined()));
    if (answer->remember) s_.ssh_keys_remembered.store(true);
  }
  // Fetched only once the user has agreed or an earlier yes still holds, so a declined request
  // reads no key.
  auto keys = socket_requests::handle_agent_list_ssh_keys(s_.state);
  if (!keys) return std::unexpected(std::move(keys.error()));
  return [listed = std::move(*keys)](base::json::Writer& writer) { write_ssh_keys(writer, listed); };
}

// Has three outcomes: an entry, none, or an error. An id that is not a UUID or an item no session
// holds gives none; a missing active vault gives an error. Callers must test the error before the
// optional.
std::expected<std::optional<safecore::socket_requests::AiOpenEntry>, std::string> ClientOperations::open_entry(
    std::string_view item_id, const socket_requests::GrantedItems& grants) {
  auto id = base::parse_uuid(item_id);
  if (!id) return std::optional<socket_requests::AiOpenEntry>();
  auto active = s_.state.current_vault_id();
  if (!active) return std::unexpected(std::move(active.error().message));
  // The entry is returned by value, so no session pointer leaves the callback.
  auto entry = s_.state.with_every_session(
      [&](session::SessionMap& sessions) -> std::expected<std::optional<socket_requests::AiOpenEntry>, FfiError> {
        const session::Session* session = socket_requests::holding_session(sessions, *id, *active);
        if (session == nullptr) return std::optional<socket_requests::AiOpenEntry>();
        return socket_requests::ai_open_entry_of(*session, *id, grants);
      });
  if (entry) return std::move(*entry);
  // Only an aborted lookup is reported. Other errors read as not open, which closes the item to an
  // AI and sends a terminal to the approval.
  if (entry.error().is_aborted()) return std::unexpected(socket_requests::failure_reply("find_item", entry.error()));
  return std::optional<socket_requests::AiOpenEntry>();
}

void ClientOperations::log_ai_reads(std::span<const socket_requests::AiReadEntry> entries) {
  append_ai_reads(s_.state, entries);
}

// False when the connection has no known peer or no program check was supplied, so without a check
// no AI caller gets hidden values through the run flag.
bool ClientOperations::peer_runs_cli() const {
  const auto peer = socket_requests::current_connection_peer();
  return peer && s_.is_cli_program && s_.is_cli_program(*peer);
}

}  // namespace safecore::native_socket
