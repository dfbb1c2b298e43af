/*
 * Finds the item a selector means, by id or by title, and picks one field of it for the reply. A
 * selector that parses as a UUID is taken as an id and never searched as a title; other selectors
 * are lower-cased and compared with lower-cased titles. The search runs in two stages: each vault
 * first settles on at most one match, then the vaults' matches are weighed against each other, an
 * exact title winning in both. Rendering then enters the one vault found, loads the item and
 * selects the field within that same session call. Callbacks on sessions can return only an
 * FfiError, so richer failures leave them through captured locals.
 */
#include "safecore/socket_requests/item_selection.hpp"
#include "safecore/socket_requests/failure_reply.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "base/uuid.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/internal_error.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "safecore/socket_requests/use_only_mask.hpp"
#include "safecore/totp/codes.hpp"
#include "vault_core/manager/search_text.hpp"
#include "vault_core/project/canonical_field.hpp"
#include "vault_core/resolve/lookup_field.hpp"

namespace safecore::socket_requests {

namespace {

using vault_core::ItemMetadata;
using vault_core::manager::ItemListFilter;
using vault_core::manager::lower_case;

// Escapes quotes and backslashes so that a title cannot end its own quotation: a"b becomes "a\"b".
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A title that several candidates bear tells them apart by nothing, so
// those carry their id, which the caller can address them by.
std::string ambiguity_text(const std::vector<const ItemMetadata*>& candidates) {
  // Each entry counts itself, hence more than one. Titles are compared as written, so "Mail" and
  // "mail" are not shared and get no id, though one selector matches both. For two items "Mail"
  // and one "Mail old" the list reads "Mail" (id), "Mail" (id), "Mail old".
  const auto shared = [&](const ItemMetadata* entry) {
    return std::count_if(candidates.begin(), candidates.end(),
                         [&](const ItemMetadata* other) { return other->title.view() == entry->title.view(); }) > 1;
  };
  std::string titles;
  for (const auto* entry : candidates) {
    if (!titles.empty()) titles += ", ";
    titles += quoted(entry->title.view());
    if (shared(entry)) titles += " (" + entry->id.to_string() + ")";
  }
  return fmt::format("ambiguous: {} matches: [{}]", candidates.size(), titles);
}

// The entries a title selector is resolved among. A title named in full
// that one item bears is that item, whatever else contains it (the rule of
// resolve_unique_match), so it alone is handed on; only otherwise is every
// title that contains it listed.
vault_core::VaultResult<std::vector<ItemMetadata>> titled_candidates(const session::Session& session,
                                                                     const ItemListFilter& filter,
                                                                     std::string_view lowered) {
  // An error is returned as it is. No exact title, or two and more, goes on to the wider listing,
  // so that an ambiguity names every containing title and not just the equal ones.
  auto exact = session.manager.listing().entries_titled_exactly(session.keys, filter, lowered);
  if (!exact || exact->size() == 1) return exact;
  return session.manager.listing().entries_titled(session.keys, filter, lowered);
}

// The single match of one vault. The flag tells a title equal to the selector from one that merely
// contains it, which decides between vaults later.
struct VaultMatch {
  std::string vault_id;
  bool exact = false;
  base::Uuid id{};
};

// Gives at most one match per vault; the selector must already be lower-cased. A failed listing or
// an ambiguity inside one vault ends the whole search, even if another vault would match, while a
// vault without a match is passed over.
std::expected<std::vector<VaultMatch>, std::string> title_matches(session::SessionMap& sessions,
                                                                  std::string_view lowered) {
  std::vector<VaultMatch> matches;
  for (auto& [vault_id, session] : sessions) {
    auto listed = titled_candidates(session, ItemListFilter{}, lowered);
    if (!listed) return std::unexpected(failure_reply("list_items", listed.error()));
    auto match = resolve_unique_match(*listed, lowered);
    if (!match) {
      if (match.error().kind == SelectionFailure::Kind::ambiguous)
        return std::unexpected(std::move(match.error().text));
      continue;
    }
    // Equality is tested again because resolve_unique_match also returns a lone title that only
    // contains the selector.
    matches.push_back(VaultMatch{vault_id, lower_case(match->title.view()).view() == lowered, match->id});
  }
  return matches;
}

std::string several_vaults_text(std::size_t count, std::string_view selector) {
  return l10n::reply_texts().ambiguous_across_vaults(quoted(selector), static_cast<std::int64_t>(count), selector);
}

std::string active_vault_or_default(session::CoreState& state) {
  auto active = state.current_vault_id();
  return active ? std::move(*active) : std::string("default");
}

std::string unknown_field_text(std::string_view name) { return l10n::reply_texts().unknown_field(name); }

// One of the names every item answers to, but this item holds no value there.
std::string empty_field_text(std::string_view name) { return l10n::reply_texts().empty_field(name); }

// A body field is judged by its name, a custom field by its type alone, and a value from any other
// source counts as not secret. A text field that a user called "password" is therefore not secret
// here; select_field adds that case from the requested name.
bool found_secret(const vault_core::resolve::FoundField& found) {
  using namespace vault_core::resolve;
  if (const auto* body = std::get_if<FromBodyField>(&found.source)) return is_secret_body_field(body->key);
  if (const auto* custom = std::get_if<FromCustomField>(&found.source)) {
    using T = vault_core::CustomFieldType;
    return custom->field_type == T::Password || custom->field_type == T::Otp || custom->field_type == T::Concealed;
  }
  return false;
}

enum class Meant { url, totp, username, password, title, notes, other };

// Canonical names are tried first, then "title" and "notes" without regard to ASCII case. A
// canonical name outside the four listed falls through to those two checks and may end as other.
Meant meant_field(std::string_view requested) {
  if (auto canonical = vault_core::project::canonical_field(requested)) {
    if (*canonical == "url") return Meant::url;
    if (*canonical == "totp") return Meant::totp;
    if (*canonical == "username") return Meant::username;
    if (*canonical == "password") return Meant::password;
  }
  if (vault_core::equals_ignoring_ascii_case(requested, "title")) return Meant::title;
  if (vault_core::equals_ignoring_ascii_case(requested, "notes")) return Meant::notes;
  return Meant::other;
}

// Empty when the seed does not parse or no code can be made from it. The time is held at zero or
// above before the cast, since -1 would turn into a huge unsigned number.
std::optional<base::SecretString> current_code(std::string_view seed, std::int64_t unix_seconds) {
  auto secret = totp::parse_secret_text(seed);
  if (!secret) return std::nullopt;
  auto code = totp::code_at_time(*secret, static_cast<std::uint64_t>(std::max<std::int64_t>(unix_seconds, 0)));
  if (!code) return std::nullopt;
  return std::move(code->code);
}

}  // namespace

bool is_secret_body_field(std::string_view name) noexcept { return is_secret_field_name(name); }

std::string no_item_matches_text() { return std::string(l10n::reply_texts().item_no_match()); }

// The needle must be lower-cased by the caller; only the titles are lowered here. An empty needle
// is contained in every title. With "Mail" and "Mail old", "old" finds its single candidate,
// "mail" has two candidates but one exact title and gives "Mail", and "ma" is ambiguous.
std::expected<ItemMetadata, SelectionFailure> resolve_unique_match(const std::vector<ItemMetadata>& entries,
                                                                   std::string_view needle) {
  std::vector<const ItemMetadata*> candidates;
  std::vector<const ItemMetadata*> exact;
  for (const auto& entry : entries) {
    const auto lowered = lower_case(entry.title.view());
    if (lowered.view().find(needle) == std::string_view::npos) continue;
    candidates.push_back(&entry);
    if (lowered.view() == needle) exact.push_back(&entry);
  }
  if (candidates.empty())
    return std::unexpected(SelectionFailure{SelectionFailure::Kind::no_match, no_item_matches_text()});
  // A lone candidate is accepted without being exact, so the exact titles matter only when several
  // contain the needle.
  if (candidates.size() == 1) return *candidates.front();
  if (exact.size() == 1) return *exact.front();
  return std::unexpected(SelectionFailure{SelectionFailure::Kind::ambiguous, ambiguity_text(candidates)});
}

namespace {

// The vault a selector names and, when a title named it, the item matched
// there (a read then goes straight to it).
struct Located {
  std::string vault_id;
  // Empty only when no vault had a matching title; an id selector fills it even if no vault held
  // that id.
  std::optional<base::Uuid> item;
};

// Both kinds of selector yield a vault even when nothing was found, leaving it to the caller's
// read in that vault to report the missing item. Errors are kept for failed title searches and
// ambiguity.
std::expected<Located, std::string> locate(session::CoreState& state, std::string_view selector) {
  if (auto id = base::parse_uuid(selector)) {
    auto holder = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<std::string, FfiError> {
      for (auto& [vault_id, session] : sessions) {
        auto found = session.manager.listing().find_entry(session.keys, *id);
        if (!found) return std::unexpected(FfiError::from_core_error(std::move(found.error())));
        if (*found) return vault_id;
      }
      return std::unexpected(FfiError::NotFound{});
    });
    if (holder) return Located{std::move(*holder), *id};
    // The id is kept although the search gave no holder, so the read in the active vault decides
    // what the caller hears.
    return Located{active_vault_or_default(state), *id};
  }

  // Copied into a string of its own, because the view of the temporary would dangle after this
  // statement.
  const std::string lowered(lower_case(selector).view());
  // Filled from inside the callback, since title_matches fails with finished reply text and the
  // callback can only return an FfiError.
  std::expected<std::vector<VaultMatch>, std::string> matches;
  auto searched = state.with_every_session([&](session::SessionMap& sessions) -> std::expected<void, FfiError> {
    matches = title_matches(sessions, lowered);
    return {};
  });
  // Must come before matches is looked at: if the callback did not run, matches still holds its
  // initial empty list and would read as no match.
  if (!searched) return std::unexpected(failure_reply("list_items", searched.error()));
  if (!matches) return std::unexpected(std::move(matches.error()));
  if (matches->empty()) return Located{std::string("default"), std::nullopt};
  if (matches->size() == 1) return Located{std::move(matches->front().vault_id), matches->front().id};
  // Exact titles outrank containing ones across vaults too: "Mail" in one vault and "Mail old" in
  // another resolve "mail" to the first. With no exact title, or two, the selector is refused with
  // the number of matching vaults.
  const auto exact = std::count_if(matches->begin(), matches->end(), [](const VaultMatch& m) { return m.exact; });
  if (exact == 1) {
    auto& match = *std::find_if(matches->begin(), matches->end(), [](const VaultMatch& m) { return m.exact; });
    return Located{std::move(match.vault_id), match.id};
  }
  return std::unexpected(several_vaults_text(matches->size(), selector));
}

}  // namespace

std::expected<std::string, std::string> vault_for_selector(session::CoreState& state, std::string_view selector) {
  auto located = locate(state, selector);
  if (!located) return std::unexpected(std::move(located.error()));
  return std::move(located->vault_id);
}

// Works within the one session given and reads only the listing, not the item's payload. Title and
// id selectors fail with the same text when nothing matches.
std::expected<ListedItem, std::string> find_listed_item(const session::Session& session, std::string_view selector) {
  std::optional<ItemMetadata> found;
  if (auto id = base::parse_uuid(selector)) {
    auto entry = session.manager.listing().find_entry(session.keys, *id);
    if (!entry) return std::unexpected(failure_reply("list_items", entry.error()));
    // Live and archived items only, as the listing the selector names.
    if (*entry && !(*entry)->is_trashed()) found = std::move(*entry);
    if (!found) return std::unexpected(no_item_matches_text());
  } else {
    const auto lowered = lower_case(selector);
    auto listed = titled_candidates(session, ItemListFilter::live_and_archived(), lowered.view());
    if (!listed) return std::unexpected(failure_reply("list_items", listed.error()));
    auto match = resolve_unique_match(*listed, lowered.view());
    if (!match) return std::unexpected(std::move(match.error().text));
    found = std::move(*match);
  }
  return ListedItem{found->id, found->version, std::string(found->title.view())};
}

// Writes the requested name, the value and its secrecy into the detail. Names with a known meaning
// are answered from the detail when it has a value; a break from the switch means it had none, and
// the payload is then searched by the name itself. The name is recorded even if the selection
// fails.
std::expected<void, std::string> select_field(CliItemDetail& detail, const vault_core::ItemPayload& payload,
                                              std::string_view requested, std::int64_t unix_seconds) {
  detail.selected_field = std::string(requested);
  const Meant meant = meant_field(requested);
  auto take = [&](const std::optional<base::SecretString>& value, bool secret) -> std::expected<void, std::string> {
    detail.selected_field_value = value;
    detail.selected_value_secret = secret;
    return {};
  };
  switch (meant) {
    case Meant::url:
      // Only a login answers with its first URL; for other kinds the name goes on to the payload
      // lookup.
      if (payload.body.kind() == vault_core::ItemKind::Login && !detail.urls.empty())
        return take(detail.urls.front(), false);
      break;
    case Meant::totp:
      // Hands out the current code, not the seed. A seed that gives no code still ends here, as a
      // success with an empty value marked secret.
      if (detail.totp_seed) return take(current_code(detail.totp_seed->view(), unix_seconds), true);
      break;
    case Meant::title: return take(base::SecretString(detail.title), false);
    case Meant::notes:
      // The notes of a secure note are marked secret, those of other kinds are not.
      if (detail.notes) return take(detail.notes, payload.body.kind() == vault_core::ItemKind::SecureNote);
      break;
    case Meant::username:
      if (detail.username) return take(detail.username, false);
      break;
    case Meant::password:
      if (detail.password) return take(detail.password, true);
      break;
    case Meant::other: break;
  }
  auto found = vault_core::resolve::lookup_field(payload, requested);
  // A field every item answers to but this one leaves empty is no fault of
  // the core: its code lets a client say so in its own words.
  if (!found)
    return std::unexpected(meant == Meant::other ? internal_error(unknown_field_text(requested))
                                                 : empty_field_text(requested));
  // A one-time seed looked up by another route is still a secret.
  return take(base::SecretString(found->text.view()),
              meant == Meant::totp || meant == Meant::password || found_secret(*found));
}

std::expected<CliItemDetail, SelectionFailure> render_item_text(session::CoreState& state, std::string_view selector,
                                                                const std::optional<std::string>& field) {
  using Kind = SelectionFailure::Kind;
  auto located = locate(state, selector);
  if (!located) return std::unexpected(SelectionFailure{Kind::failed, std::move(located.error())});
  const std::int64_t unix_seconds = state.clock().unix_ms() / 1000;
  // Carries the real failure out of the callback. The FfiError that fail returns is only a
  // placeholder to end the session call and holds no text.
  std::optional<SelectionFailure> failed;
  auto rendered =
      state.with_session(located->vault_id, [&](session::Session& session) -> std::expected<CliItemDetail, FfiError> {
        auto fail = [&](SelectionFailure failure) {
          failed = std::move(failure);
          return std::unexpected(FfiError(FfiError::Internal{}));
        };
        base::Uuid id;
        // An item already located is read directly. Otherwise no vault's title matched, and the
        // title is resolved once more in the vault locate named, which normally yields the
        // no-match failure.
        if (located->item) {
          id = *located->item;
        } else {
          const auto lowered = lower_case(selector);
          auto listed = titled_candidates(session, ItemListFilter{}, lowered.view());
          if (!listed) return fail({Kind::failed, failure_reply("list_items", listed.error())});
          auto match = resolve_unique_match(*listed, lowered.view());
          if (!match) return fail(std::move(match.error()));
          id = match->id;
        }
        auto payload = session.manager.get_item(session.keys, id);
        // An id that names no item matches nothing, as a title would.
        if (!payload && payload.error().kind() == vault_core::VaultError::Kind::NotFound)
          return fail({Kind::no_match, no_item_matches_text()});
        if (!payload) return fail({Kind::failed, failure_reply("get_item", payload.error())});
        CliItemDetail detail = detail_of(id, *payload);
        if (field) {
          auto selected = select_field(detail, *payload, *field, unix_seconds);
          if (!selected) return fail({Kind::failed, std::move(selected.error())});
        }
        return detail;
      });
  // Checked before rendered, as otherwise the placeholder error would be logged and worded as the
  // reply, and the failure's kind would be lost.
  if (failed) return std::unexpected(std::move(*failed));
  if (!rendered) return std::unexpected(SelectionFailure{Kind::failed, failure_reply("get_item", rendered.error())});
  return std::move(*rendered);
}

}  // namespace safecore::socket_requests
