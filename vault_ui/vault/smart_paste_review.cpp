/*
 * Holds the accounts found in one paste as editable drafts, and saves the ticked ones to the
 * vault. Each parsed group is checked against the vault's items and becomes a draft, which can be
 * removed or merged into the one above before saving. A save turns the ticked drafts into items,
 * creates them in order, and drops from the list those that were stored. Each draft carries a
 * serial, which ties the answers of a running save back to the list. The running total lasts
 * across saves, so a retry after a failure adds to it.
 */
#include "vault_ui/vault/smart_paste_review.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "app_core/async/future.hpp"
#include "app_core/text/ui_space.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::vault {

namespace {

namespace models = app_core::models;
namespace svc = app_core::services;
using app_core::text::trim_ui_space;

// Gives the trimmed text, or none when nothing but space is left, so callers treat missing and
// blank alike.
std::optional<std::string> present(std::string_view text) {
  const auto cut = trim_ui_space(text);
  return cut.empty() ? std::nullopt : std::optional<std::string>(cut);
}

std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Judges blankness on trimmed text but copies the other value as it stands; to_item does the
// trimming.
void take_if_blank(std::string& mine, const std::string& theirs) {
  if (trim_ui_space(mine).empty() && !trim_ui_space(theirs).empty()) mine = theirs;
}

void take_if_blank(base::SecretString& mine, const base::SecretString& theirs) {
  if (trim_ui_space(mine.view()).empty() && !trim_ui_space(theirs.view()).empty()) mine = theirs;
}

// One save's creates, alive until the last answer even when the review is gone.
struct SaveRun {
  std::size_t stored = 0;
  std::optional<std::string> first_id;
  std::optional<svc::ServiceError> failure;
};

}  // namespace

// Compares trimmed and without regard to case, so " Bob " equals "bob". Missing or blank values
// never match, not even each other; otherwise two accounts without a user name would pass for the
// same one.
bool smart_paste_same(const std::optional<std::string_view>& a, const std::optional<std::string_view>& b) {
  if (!a || !b) return false;
  const auto left = trim_ui_space(*a);
  if (left.empty()) return false;
  return models::lower_text(left) == models::lower_text(trim_ui_space(*b));
}

// Wi-Fi is matched on the SSID alone. A login needs the same user name, held in the item's
// subtitle, plus the same host, or the same title when the group yields no host. A group without a
// user name is therefore never reported as present. Items in the trash do not count.
bool smart_paste_already_in_vault(const svc::SmartPastePrefill& group, const models::ItemList& items) {
  if (!items) return false;
  const bool wifi = group.ssid && !group.ssid->empty();
  const auto host = group.url ? svc::smart_paste_host_of(*group.url) : std::nullopt;
  for (const auto& item : *items) {
    if (item->in_trash()) continue;
    if (wifi) {
      if (item->kind == models::ItemKind::Wifi && smart_paste_same(view_of(item->subtitle), view_of(group.ssid)))
        return true;
      continue;
    }
    if (item->kind != models::ItemKind::Login) continue;
    if (!smart_paste_same(view_of(item->subtitle), view_of(group.username))) continue;
    if (host ? smart_paste_same(view_of(item->host), std::string_view(*host))
             : smart_paste_same(std::string_view(item->title), view_of(group.title)))
      return true;
  }
  return false;
}

SmartPasteDraft SmartPasteDraft::from_group(const svc::SmartPastePrefill& group, bool already_in_vault,
                                            std::uint64_t serial) {
  SmartPasteDraft draft;
  draft.serial = serial;
  draft.is_wifi = group.ssid && !group.ssid->empty();
  draft.password_guessed = group.password_guessed;
  draft.already_in_vault = already_in_vault;
  // A duplicate starts unticked, so saving it takes a deliberate choice.
  draft.ticked = !already_in_vault;
  draft.title = group.title.value_or("");
  draft.url = group.url.value_or("");
  draft.username = group.username.value_or("");
  if (group.password) draft.password = *group.password;
  draft.ssid = group.ssid.value_or("");
  if (group.notes) draft.notes = *group.notes;
  return draft;
}

void SmartPasteDraft::absorb(const SmartPasteDraft& other) {
  take_if_blank(title, other.title);
  take_if_blank(url, other.url);
  take_if_blank(username, other.username);
  take_if_blank(password, other.password);
  take_if_blank(ssid, other.ssid);
  const auto theirs = trim_ui_space(other.notes.view());
  // Returning here leaves this draft's own notes exactly as they were, untrimmed.
  if (theirs.empty()) return;
  const auto mine = trim_ui_space(notes.view());
  // Built apart from notes because mine is a view into it. Notes "PIN 12" and "branch 3" join as
  // "PIN 12", a line break, then "branch 3".
  base::SecretString joined;
  if (!mine.empty()) {
    joined.append(mine);
    joined.push_back('\n');
  }
  joined.append(theirs);
  notes = std::move(joined);
}

models::VaultItem SmartPasteDraft::to_item(std::int64_t time_us, std::size_t position) const {
  models::VaultItem item;
  // All items of one save share the time, so the position is what keeps their ids apart.
  item.id = fmt::format("paste_{}_{}", time_us, position);
  item.kind = is_wifi ? models::ItemKind::Wifi : models::ItemKind::Login;
  const auto kept_ssid = present(ssid);
  const auto kept_url = present(url);
  const auto kept_user = present(username);
  // The host comes from the trimmed address and is also the first fallback for a login's title,
  // then the user name. With none of these the title stays empty.
  const auto host = !is_wifi && kept_url ? svc::smart_paste_host_of(*kept_url) : std::nullopt;
  if (auto kept_title = present(title)) {
    item.title = *kept_title;
  } else if (is_wifi) {
    item.title = kept_ssid.value_or("");
  } else {
    item.title = host ? *host : kept_user.value_or("");
  }
  if (!is_wifi) item.username = kept_user;
  if (const auto secret = trim_ui_space(password.view()); !secret.empty()) item.password = base::SecretString(secret);
  if (const auto text = trim_ui_space(notes.view()); !text.empty()) item.notes = std::string(text);
  if (!is_wifi && kept_url) item.urls = {*kept_url};
  if (!is_wifi) item.host = host;
  if (is_wifi && kept_ssid) item.extra.emplace_back("ssid", base::SecretString(*kept_ssid));
  // The time arrives in microseconds and is stored in milliseconds: 1700000000000000 becomes
  // 1700000000000.
  item.created_at = time_us / 1000;
  item.updated_at = item.created_at;
  item.version = 1;
  return item;
}

// The SSID or user name moves up to the first line when there is no title; second_line then gives
// none, so it is not shown twice.
std::string SmartPasteDraft::first_line(const app_core::l10n::AppLocalizations& texts) const {
  if (auto kept = present(title)) return *kept;
  if (auto second = present(is_wifi ? ssid : username)) return *second;
  return std::string(texts.smart_paste_review_untitled());
}

std::optional<std::string> SmartPasteDraft::second_line() const {
  if (!present(title)) return std::nullopt;
  return present(is_wifi ? ssid : username);
}

SmartPasteDraftBadge SmartPasteDraft::badge() const noexcept {
  // A duplicate outranks a guessed password, as only one badge is given.
  if (already_in_vault) return SmartPasteDraftBadge::already_saved;
  if (password_guessed) return SmartPasteDraftBadge::check;
  return SmartPasteDraftBadge::none;
}

SmartPasteReviewModel::SmartPasteReviewModel(const std::vector<svc::SmartPastePrefill>& groups,
                                             const models::ItemList& items) {
  drafts_.reserve(groups.size());
  // Serials start at 1 and stay with their draft when removals or merges shift the indexes.
  std::uint64_t serial = 0;
  for (const auto& group : groups)
    drafts_.push_back(SmartPasteDraft::from_group(group, smart_paste_already_in_vault(group, items), ++serial));
}

std::size_t SmartPasteReviewModel::ticked_count() const noexcept {
  return static_cast<std::size_t>(std::count_if(drafts_.begin(), drafts_.end(), [](auto& d) { return d.ticked; }));
}

// None when nothing was stored; otherwise the sum over every save of this review.
std::optional<int> SmartPasteReviewModel::result_on_close() const noexcept {
  return total_saved_ > 0 ? std::optional<int>(total_saved_) : std::nullopt;
}

// An index past the end removes nothing. The result tells whether any drafts are left.
bool SmartPasteReviewModel::remove(std::size_t index) {
  if (index < drafts_.size()) drafts_.erase(drafts_.begin() + static_cast<std::ptrdiff_t>(index));
  return !drafts_.empty();
}

// The upper draft keeps its serial, tick and kind, and its filled fields win over the lower one's.
// The first draft has nothing above it and is left alone.
void SmartPasteReviewModel::merge_up(std::size_t index) {
  if (index == 0 || index >= drafts_.size()) return;
  drafts_[index - 1].absorb(drafts_[index]);
  drafts_.erase(drafts_.begin() + static_cast<std::ptrdiff_t>(index));
}

app_core::services::Task<SmartPasteSaveOutcome> SmartPasteReviewModel::save(svc::VaultService& vault) {
  using Kind = SmartPasteSaveOutcome::Kind;
  if (saving_) return Task<SmartPasteSaveOutcome>::ready(SmartPasteSaveOutcome{Kind::busy, total_saved_, {}, {}});
  // Noted in list order, the same order as the items below, so that the first n answers belong to
  // the first n serials.
  std::vector<std::uint64_t> serials;
  for (const auto& draft : drafts_)
    if (draft.ticked) serials.push_back(draft.serial);
  if (serials.empty())
    return Task<SmartPasteSaveOutcome>::ready(SmartPasteSaveOutcome{Kind::nothing_ticked, total_saved_, {}, {}});
  saving_ = true;
  // One time stamps every item of this save.
  const std::int64_t time_us = vault.clock().unix_ms() * 1000;
  std::vector<models::VaultItemPtr> items;
  // items.size() is the count so far, which numbers the ticked drafts 0, 1, 2 without gaps.
  for (const auto& draft : drafts_)
    if (draft.ticked) items.push_back(models::share(draft.to_item(time_us, items.size())));
  auto run = std::make_shared<SaveRun>();
  // One after another, stopping at the first refusal so the rest stay as
  // drafts; the list is reloaded once, not after every account.
  auto created = vault.create_each_and_wait(
      std::move(items),
      [run](std::size_t, svc::VaultService::CreateOutcome outcome) {
        if (!outcome) {
          run->failure = outcome.error();
          return;
        }
        // Only the first success sets the id; the count goes up on each one.
        if (run->stored++ == 0) run->first_id = *outcome;
      },
      svc::VaultService::AfterRefusal::stop);
  return created.then(
      guard_.get(), [this, run, serials = std::move(serials)](Task<void>::Result done) -> SmartPasteSaveOutcome {
        // Cleared on success and failure alike, since a save is answered as busy while it is set.
        saving_ = false;
        // A refusal already recorded for an account is kept over the error of the task as a whole.
        if (!done && !run->failure) run->failure = done.error();
        const std::size_t saved = run->stored;
        total_saved_ += static_cast<int>(saved);
        // Relies on creation stopping at the first refusal, which makes the stored ones a prefix.
        // With serials 1, 3 and 4 ticked and 4 refused, saved is 2, so 1 and 3 leave the list and
        // 4 stays for another try.
        const std::set<std::uint64_t> gone(serials.begin(), serials.begin() + static_cast<std::ptrdiff_t>(saved));
        std::erase_if(drafts_, [&](const SmartPasteDraft& draft) { return gone.contains(draft.serial); });
        // A failed outcome still carries the total and the first id, because earlier accounts of
        // this save may have been stored.
        if (run->failure) return {Kind::failed, total_saved_, run->first_id, run->failure};
        return {Kind::saved, total_saved_, run->first_id, {}};
      });
}

}  // namespace vault_ui::vault
