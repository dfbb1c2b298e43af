/*
 * Turns an item's stored versions into timelines, differences and value runs. Loading gathers the
 * current item, the history entries and a snapshot for each entry, which are then joined and
 * sorted newest first. Comparisons first flatten an item into keyed fields and match those by key,
 * so differences, runs and the search for a restored version share one idea of what counts as
 * equal. Applying a field goes the other way: it takes such a key and carries the value from one
 * item into a copy of another.
 */
#include "vault_ui/vault/history/history_model.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

#include "app_core/async/future.hpp"
#include "vault_ui/vault/history/history_keys.hpp"
#include "vault_ui/vault/item_kind_fields.hpp"
#include "vault_ui/vault/logic/item_detail_logic.hpp"

namespace vault_ui::vault::history {

namespace {

namespace models = app_core::models;
namespace svc = app_core::services;
using design_system::SecureFieldMask;
using models::VaultItem;

constexpr std::string_view expiry_month_key = "expiry_month";
constexpr std::string_view expiry_year_key = "expiry_year";

// Decides monospace for extras that no field spec of the item's kind covers. The count in the type
// must follow the list: a larger one would leave empty entries at the end, which an empty key
// would match.
constexpr std::array<std::string_view, 21> technical_keys = {
    "number",     "license_key", "token",        "id_number",   "account_number", "routing_number",
    "iban",       "swift",       "pin",          "cvv",         "member_id",      "host",
    "ip",         "port",        "expiry_month", "expiry_year", "expiry",         "private_key",
    "public_key", "fingerprint", "key_type"};

bool is_technical(std::string_view key) noexcept {
  return std::find(technical_keys.begin(), technical_keys.end(), key) != technical_keys.end();
}

std::string_view extra_value(const VaultItem& item, std::string_view key) {
  const auto* value = models::find_extra(item.extra, key);
  return value ? value->view() : std::string_view{};
}

void add_if_present(std::vector<HistoryField>& out, std::string key, std::string label, std::string_view value,
                    bool monospace = false, bool secret = false) {
  // Blank values are left out altogether, so a field that was cleared later counts as removed in a
  // diff, not as changed to an empty value.
  if (models::blank_text(value)) return;
  out.push_back({std::move(key), std::move(label), base::SecretString(value), monospace, secret});
}

// Joins the trimmed parts that are present: month 04 and year 2030 give 04/2030, while a year
// alone gives 2030 without a slash.
std::string month_year_value(const VaultItem& item) {
  std::string joined;
  for (const auto key : {expiry_month_key, expiry_year_key}) {
    const auto part = models::trim_text(extra_value(item, key));
    if (part.empty()) continue;
    if (!joined.empty()) joined += "/";
    joined.append(part);
  }
  return joined;
}

void add_kind_fields(const app_core::l10n::AppLocalizations& table, const VaultItem& item,
                     std::vector<HistoryField>& out) {
  // Holds the storage keys the specs account for, so the loop over the remaining extras does not
  // list them a second time.
  std::vector<std::string_view> covered;
  for (const auto& spec : item_field_specs(item.kind)) {
    const bool month_year = spec.input == ItemFieldInput::month_year;
    for (const auto key : spec.storage_keys()) covered.push_back(key);
    // The month and year pair goes under the month's key alone; apply_extra knows that key and
    // restores both parts.
    const auto key = std::string(extra_key_prefix) + std::string(month_year ? expiry_month_key : spec.key);
    if (month_year) {
      add_if_present(out, key, spec.label_in(table), month_year_value(item), spec.monospace,
                     spec.mask != SecureFieldMask::none);
    } else {
      add_if_present(out, key, spec.label_in(table), extra_value(item, spec.key), spec.monospace,
                     spec.mask != SecureFieldMask::none);
    }
  }
  for (const auto& [key, value] : item.extra) {
    if (std::find(covered.begin(), covered.end(), key) != covered.end() || key.starts_with("passkey")) continue;
    add_if_present(out, std::string(extra_key_prefix) + key, logic::humanize_field_key(table, item.kind, key),
                   value.view(), is_technical(key), logic::mask_for_field_key(key) != SecureFieldMask::none);
  }
}

void add_custom_fields(const VaultItem& item, std::vector<HistoryField>& out) {
  using Type = models::CustomFieldType;
  const bool passkey = item.is_passkey();
  for (const auto& [index, key] : custom_field_keys(item)) {
    const auto& field = item.custom_fields[index];
    // The keys were numbered before this skip, so leaving a field out does not shift the ordinals
    // of its namesakes.
    if (passkey && field.label.starts_with("passkey")) continue;
    const bool secret = field.type == Type::Password || field.type == Type::Concealed;
    add_if_present(out, key, field.label, field.value.view(), secret || field.type == Type::Otp, secret);
  }
}

// Key -> field, at the key's first position with its last field.
std::vector<HistoryField> keyed(std::vector<HistoryField> fields) {
  std::vector<HistoryField> out;
  std::map<std::string, std::size_t> at;
  // The map remembers where each key landed in the result, so a repeat overwrites that place: keys
  // a, b, a give the third field followed by b.
  for (auto& field : fields) {
    if (auto found = at.find(field.key); found != at.end()) {
      out[found->second] = std::move(field);
    } else {
      at.emplace(field.key, out.size());
      out.push_back(std::move(field));
    }
  }
  return out;
}

const HistoryField* find_field(const std::vector<HistoryField>& fields, std::string_view key) {
  const auto found = std::find_if(fields.begin(), fields.end(), [&](const auto& field) { return field.key == key; });
  return found == fields.end() ? nullptr : &*found;
}

// Builds the full field list to read one value, so that blank and joined values follow the same
// rules as in a diff; nullopt means absent or blank.
std::optional<base::SecretString> field_value(const app_core::l10n::AppLocalizations& table, const VaultItem& item,
                                              std::string_view key) {
  const auto fields = keyed(history_fields(table, item));
  const auto* field = find_field(fields, key);
  return field ? std::optional<base::SecretString>(field->value) : std::nullopt;
}

// A null or blank value erases the entry; otherwise an existing entry is overwritten where it
// stands, and a new one goes to the end.
void set_extra(models::ExtraFields& extra, std::string_view key, const base::SecretString* value) {
  const auto found = std::find_if(extra.begin(), extra.end(), [&](const auto& entry) { return entry.first == key; });
  const bool keep = value != nullptr && !models::blank_text(value->view());
  if (!keep) {
    if (found != extra.end()) extra.erase(found);
  } else if (found != extra.end()) {
    found->second = *value;
  } else {
    extra.emplace_back(std::string(key), *value);
  }
}

// The expiry key stands for two stored entries, and both are taken from the source. With 04/2030
// now and only month 05 in the source, the result has month 05 and no year.
models::ExtraFields apply_extra(const VaultItem& current, const VaultItem& source, std::string_view key) {
  models::ExtraFields extra = current.extra;
  std::vector<std::string_view> affected = {key};
  if (key == expiry_month_key) affected = {expiry_month_key, expiry_year_key};
  for (const auto one : affected) set_extra(extra, one, models::find_extra(source.extra, one));
  return extra;
}

std::optional<std::size_t> custom_index(const VaultItem& item, std::string_view key) {
  for (const auto& entry : custom_field_keys(item))
    if (entry.key == key) return entry.index;
  return std::nullopt;
}

// Only the field under this key changes, in place, so that its namesakes and
// its own position (and with it its key, which the undo uses) stay as they are.
std::vector<models::CustomField> apply_custom(const VaultItem& current, const VaultItem& source, std::string_view key) {
  auto fields = current.custom_fields;
  const auto here = custom_index(current, key);
  // The same key can sit at different positions in the two versions, so it is looked up in each.
  const auto there = custom_index(source, key);
  if (here && there) {
    fields[*here] = source.custom_fields[*there].copy_with(fields[*here].order);
  } else if (here) {
    // The source version did not have this field, so restoring it means removing the field.
    fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(*here));
  } else if (there) {
    // Added at the end with the present count as its order: after three existing fields it gets
    // order 3.
    fields.push_back(source.custom_fields[*there].copy_with(static_cast<int>(fields.size())));
  }
  return fields;
}

}  // namespace

// Highest version first; within one version the applied node comes before its alt nodes, and then
// the later time wins. Nodes 4 alt, 5 and 4 become 5, 4, 4 alt.
void sort_timeline(Timeline& timeline) {
  std::stable_sort(timeline.begin(), timeline.end(), [](const HistoryNode& a, const HistoryNode& b) {
    if (a.version != b.version) return a.version > b.version;
    if (a.alt.has_value() != b.alt.has_value()) return !a.alt.has_value();
    return a.time > b.time;
  });
}

// snapshots[i] must belong to entries[i]. An entry without a snapshot is skipped, and without a
// current item the timeline consists of stored versions, none marked current.
Timeline build_timeline(const models::VaultItemPtr& current, const std::vector<models::ItemHistoryEntry>& entries,
                        const std::vector<models::VaultItemPtr>& snapshots) {
  Timeline timeline;
  if (current) timeline.push_back({current->version, current->updated_at, current, true, std::nullopt});
  for (std::size_t i = 0; i < entries.size() && i < snapshots.size(); ++i) {
    const auto& entry = entries[i];
    if (!snapshots[i]) continue;
    // The current item already stands for its version, so the stored copy would be a duplicate; an
    // alt entry with the same version number is kept.
    if (!entry.alt && current && entry.version == current->version) continue;
    timeline.push_back({entry.version, entry.at, snapshots[i], false, entry.alt});
  }
  sort_timeline(timeline);
  return timeline;
}

// Failures are turned into null items or an empty list on the way, so a version that cannot be
// read costs only that version. The later steps rely on this when they dereference their results.
svc::Task<Timeline> load_history_timeline(std::shared_ptr<svc::VaultService> vault, const std::string& item_id) {
  auto to_item = [](std::expected<models::VaultItemPtr, svc::ServiceError> item) {
    return item ? *item : models::VaultItemPtr{};
  };
  auto current = vault->fetch_detail(item_id).then(nullptr, to_item);
  auto entries = vault->list_history(item_id).then(
      nullptr, [](auto listed) { return listed ? std::move(*listed) : std::vector<models::ItemHistoryEntry>{}; });
  return entries.then(nullptr, [vault, item_id, current, to_item](auto listed) mutable {
    // Shared because the callbacks below still need the list after this one has returned.
    auto list = std::make_shared<std::vector<models::ItemHistoryEntry>>(std::move(*listed));
    std::vector<svc::Task<models::VaultItemPtr>> reads;
    // Reads are queued in list order, since build_timeline pairs entries and snapshots by
    // position.
    for (const auto& entry : *list)
      reads.push_back(vault->get_history_detail(item_id, entry.version, entry.alt).then(nullptr, to_item));
    return app_core::async::all(std::move(reads)).then(nullptr, [current, list](auto snapshots) mutable {
      return current.then(nullptr, [list, snapshots = std::move(*snapshots)](auto item) {
        return build_timeline(*item, *list, snapshots);
      });
    });
  });
}

// The order of the calls is the order in which the fields appear in a diff.
std::vector<HistoryField> history_fields(const app_core::l10n::AppLocalizations& table, const VaultItem& item) {
  std::vector<HistoryField> out;
  add_if_present(out, "title", std::string(table.history_field_title()), item.title);
  add_if_present(out, "username", item_username_label(table, item.kind), item.username.value_or(""));
  add_if_present(out, "password", item_password_label(table, item.kind),
                 item.password ? item.password->view() : std::string_view{}, true, true);
  add_if_present(out, "totp", std::string(table.history_field_one_time_password()),
                 item.totp ? item.totp->view() : std::string_view{}, true, true);
  if (!item.urls.empty()) add_if_present(out, "url", std::string(table.history_field_website()), item.urls.front());
  add_kind_fields(table, item, out);
  add_custom_fields(item, out);
  add_if_present(out, "notes", std::string(table.history_field_notes()), item.notes.value_or(""));
  return out;
}

// Changes follow the newer item's field order, with removed fields last. From title A and notes N
// to title B and url U, the result is title changed, url added, notes removed.
std::vector<HistoryChange> diff_history(const app_core::l10n::AppLocalizations& table, const VaultItem& older,
                                        const VaultItem& newer) {
  const auto before = keyed(history_fields(table, older));
  const auto after = keyed(history_fields(table, newer));
  std::vector<HistoryChange> changes;
  for (const auto& field : after) {
    const auto* was = find_field(before, field.key);
    if (was == nullptr) {
      changes.push_back(
          {HistoryChangeKind::added, field.key, field.label, std::nullopt, field.value, field.secret, field.monospace});
    } else if (was->value != field.value) {
      changes.push_back(
          {HistoryChangeKind::changed, field.key, field.label, was->value, field.value, field.secret, field.monospace});
    }
  }
  for (const auto& field : before) {
    if (find_field(after, field.key) != nullptr) continue;
    changes.push_back(
        {HistoryChangeKind::removed, field.key, field.label, field.value, std::nullopt, field.secret, field.monospace});
  }
  return changes;
}

// Finds the version a node was built on. An alt node of version 5 needs an applied version 4
// exactly; if that is not in the timeline, the result is null.
const HistoryNode* history_base_of(const Timeline& timeline, const HistoryNode& node) {
  if (node.alt) {
    const auto found = std::find_if(timeline.begin(), timeline.end(), [&](const HistoryNode& other) {
      return !other.alt && other.version == node.version - 1;
    });
    return found == timeline.end() ? nullptr : &*found;
  }
  // Compares addresses, so an applied node must be an element of this very timeline; a copy of it
  // is not found and gives null.
  const auto at =
      std::find_if(timeline.begin(), timeline.end(), [&](const HistoryNode& other) { return &other == &node; });
  if (at == timeline.end()) return nullptr;
  // Skips alt nodes and accepts gaps: in 5, 4 alt, 3 the base of 5 is 3.
  const auto next = std::find_if(std::next(at), timeline.end(), [](const HistoryNode& other) { return !other.alt; });
  return next == timeline.end() ? nullptr : &*next;
}

// Files are matched by id alone, so a new name under the same id is no change, while the same name
// under a new id counts as one added and one removed.
std::vector<HistoryFileChange> history_file_changes(const VaultItem& version, const VaultItem& now) {
  auto holds = [](const VaultItem& item, const std::string& id) {
    return std::ranges::any_of(item.attachments, [&](const auto& file) { return file.id == id; });
  };
  std::vector<HistoryFileChange> out;
  for (const auto& file : now.attachments)
    if (!holds(version, file.id)) out.push_back({HistoryFileChangeKind::added_since, file.id, file.name});
  for (const auto& file : version.attachments)
    if (!holds(now, file.id)) out.push_back({HistoryFileChangeKind::removed_since, file.id, file.name});
  return out;
}

const HistoryNode* history_restored_from(const app_core::l10n::AppLocalizations& table, const Timeline& timeline,
                                         const HistoryNode& node) {
  if (node.alt || !node.item) return nullptr;
  const auto* base = history_base_of(timeline, node);
  if (base == nullptr || !base->item) return nullptr;
  const auto content = keyed(history_fields(table, *node.item));
  // Content equal to its base means no compared field changed, so the node is not taken for a
  // restore.
  if (keyed(history_fields(table, *base->item)) == content) return nullptr;
  const auto at =
      std::find_if(timeline.begin(), timeline.end(), [&](const HistoryNode& other) { return &other == base; });
  const HistoryNode* found = nullptr;
  // Looks below the base for equal content and, once found, follows it down to the oldest version
  // of that unbroken stretch. With contents A, B, A, A, C for versions 5 to 1, the result for
  // version 5 is version 2.
  for (auto other = std::next(at); other != timeline.end(); ++other) {
    if (other->alt || !other->item) continue;
    if (keyed(history_fields(table, *other->item)) == content) {
      found = &*other;
    } else if (found != nullptr) {
      break;
    }
  }
  return found;
}

// Walks from newest to oldest and joins neighbours with equal values; absence counts as a value of
// its own. Versions 4 to 1 with x, x, y, x give three runs, since the two stretches of x are not
// adjacent.
std::vector<FieldHistoryRun> field_history(const app_core::l10n::AppLocalizations& table, const Timeline& timeline,
                                           std::string_view key) {
  std::vector<FieldHistoryRun> runs;
  bool first = true;
  for (const auto& node : timeline) {
    if (node.alt || !node.item) continue;
    auto value = field_value(table, *node.item, key);
    if (!runs.empty() && runs.back().value == value) {
      // Only the time moves back to the older version; the run keeps the item of its newest one.
      runs.back().time = node.time;
    } else {
      runs.push_back({std::move(value), node.time, node.item, first && node.is_current});
    }
    first = false;
  }
  return runs;
}

// Returns a changed copy and leaves both inputs alone. A text or secret that the source lacks is
// written as empty rather than skipped, and an unknown key gives back the current item unchanged.
VaultItem apply_history_field(const VaultItem& current, const VaultItem& source, std::string_view key) {
  models::ItemChanges changes;
  if (key == "title") {
    changes.title = source.title;
  } else if (key == "username") {
    changes.username = source.username.value_or("");
  } else if (key == "password") {
    changes.password = source.password.value_or(base::SecretString());
  } else if (key == "totp") {
    changes.totp = source.totp.value_or(base::SecretString());
  } else if (key == "url") {
    changes.urls = source.urls;
  } else if (key == "notes") {
    changes.notes = source.notes.value_or("");
  } else if (key.starts_with(extra_key_prefix)) {
    // Extras are stored under their bare key, so the prefix is cut off: extra:pin becomes pin.
    // Custom keys keep theirs, because custom_index compares whole keys.
    changes.extra = apply_extra(current, source, key.substr(extra_key_prefix.size()));
  } else if (key.starts_with(custom_key_prefix)) {
    changes.custom_fields = apply_custom(current, source, key);
  } else {
    return current;
  }
  return current.copy_with(changes);
}

}  // namespace vault_ui::vault::history
