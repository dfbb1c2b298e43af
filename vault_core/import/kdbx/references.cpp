/*
 * Replaces KeePass field references in the collected entries by the values they point to. The tree
 * is first flattened into a search order, and a resolver then looks up targets in it and follows
 * references inside the found values down to a fixed depth. Entries holding the reference marker
 * are copied and changed in the copy, while the tree itself stays untouched. The collected entries
 * are pointed at their copies at the very end, so the result does not depend on the order in which
 * entries are handled.
 */
#include "vault_core/import/kdbx/references.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "base/secret.hpp"

namespace vault_core::import::kdbx {

// Named, not anonymous: the library compiles in unity batches.
namespace kdbx_references_impl {

constexpr std::string_view reference_start = "{REF:";
// KeePass gives up after a few levels too; a loop of references ends here.
constexpr int deepest_reference = 10;

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  return true;
}

std::optional<std::string_view> field_key(char code) {
  switch (code) {
    case 'T': return "Title";
    case 'U': return "UserName";
    case 'P': return "Password";
    case 'A': return "URL";
    case 'N': return "Notes";
    default: return std::nullopt;
  }
}

// "{REF:" wanted "@" search ":" text "}"
struct Reference {
  char wanted = 0;
  char search = 0;
  std::string_view text;
  std::size_t length = 0;  // of the whole reference
};

std::optional<Reference> parse_reference(std::string_view at) {
  // In "{REF:P@I:12AB}" the wanted letter is at 5, "@" at 6, the search letter at 7, ":" at 8 and
  // the text starts at 9. The brace is at 13, so the length is 14. The size test must come first,
  // as the others index up to 8.
  constexpr std::size_t text_start = reference_start.size() + 4;
  if (at.size() <= text_start || at[reference_start.size() + 1] != '@' || at[reference_start.size() + 3] != ':')
    return std::nullopt;
  const std::size_t close = at.find('}', text_start);
  if (close == std::string_view::npos) return std::nullopt;
  const char wanted = at[reference_start.size()];
  const char search = at[reference_start.size() + 2];
  if (wanted != 'I' && !field_key(wanted)) return std::nullopt;
  // O searches every field's value, custom fields included.
  if (search != 'I' && search != 'O' && !field_key(search)) return std::nullopt;
  return Reference{wanted, search, at.substr(text_start, close - text_start), close + 1};
}

// The entries in the order KeePassXC searches them: each group's own
// entries first, then its groups, each the same way.
void search_order(const Group& group, std::vector<const Entry*>& out) {
  // Two passes are needed: an entry listed after a subgroup still comes before that subgroup's
  // entries, which a single walk would reverse.
  for (const GroupChild& child : group.children)
    if (const auto* entry = std::get_if<Entry>(&child)) out.push_back(entry);
  for (const GroupChild& child : group.children)
    if (const auto* sub = std::get_if<std::unique_ptr<Group>>(&child)) search_order(**sub, out);
}

class Resolver {
 public:
  explicit Resolver(std::vector<const Entry*> order) : order_(std::move(order)) {}

  // The text with every reference replaced; none when one names no entry.
  std::optional<base::SecretString> resolve(std::string_view text, int depth) const {
    // The text itself is depth 0, so depths 0 to 10 are worked through and 11 gives up. An entry
    // whose password refers to itself ends here, and the nullopt passes up through all levels.
    if (depth > deepest_reference) return std::nullopt;
    base::SecretString out;
    std::size_t done = 0;
    for (std::size_t at = text.find(reference_start); at != std::string_view::npos;
         at = text.find(reference_start, done)) {
      out.append(text.substr(done, at - done));
      const auto reference = parse_reference(text.substr(at));
      if (!reference) {
        // Not a reference KeePass would read: its text stays as it is.
        out.append(text.substr(at, 1));
        // Moves on by one character, not past the whole marker text, so a proper reference that
        // begins inside a malformed one is still found.
        done = at + 1;
        continue;
      }
      const Entry* target = find(*reference);
      if (target == nullptr) return std::nullopt;
      // A target that lacks the wanted field yields empty text and not a failure; only a missing
      // target or too deep a chain does that.
      auto inner = resolve(wanted_value(*target, reference->wanted), depth + 1);
      if (!inner) return std::nullopt;
      out.append(inner->view());
      done = at + reference->length;
    }
    out.append(text.substr(done));
    return out;
  }

 private:
  const Entry* find(const Reference& reference) const {
    for (const Entry* candidate : order_) {
      const Entry& entry = *candidate;
      if (reference.search == 'I') {
        // Entries without a UUID are passed over, or the empty search text of "{REF:P@I:}" would
        // match the first of them.
        if (!entry.uuid_hex.empty() && equal_ignoring_case(entry.uuid_hex, reference.text)) return &entry;
        continue;
      }
      if (reference.search == 'O') {
        // The whole value must be equal, case included; a part of it is not enough.
        for (const EntryField& field : entry.fields)
          if (field.kind != FieldKind::attached_data && field.text.view() == reference.text) return &entry;
        continue;
      }
      // The letter was checked when the reference was parsed, so the key exists. An entry without
      // the field never matches, not even an empty search text.
      if (entry.text(*field_key(reference.search)) == reference.text) return &entry;
    }
    return nullptr;
  }

  static std::string_view wanted_value(const Entry& entry, char wanted) {
    if (wanted == 'I') return entry.uuid_hex;
    return entry.text(*field_key(wanted)).value_or(std::string_view());
  }

  std::vector<const Entry*> order_;
};

bool holds_reference(const Entry& entry) {
  for (const EntryField& field : entry.fields)
    if (field.kind != FieldKind::attached_data && field.text.view().find(reference_start) != std::string_view::npos)
      return true;
  return false;
}

}  // namespace kdbx_references_impl

// The collected entries must point into the tree under `root`, and `copies` must live as long as
// they are used, since changed entries point into it afterwards.
std::vector<std::size_t> resolve_references(const Group& root, std::vector<CollectedEntry>& entries,
                                            std::deque<Entry>& copies) {
  using kdbx_references_impl::holds_reference;
  std::vector<const Entry*> order;
  order.reserve(entries.size());
  kdbx_references_impl::search_order(root, order);
  const kdbx_references_impl::Resolver resolver(std::move(order));
  std::vector<std::pair<std::size_t, const Entry*>> changed;
  std::vector<std::size_t> unresolved;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!holds_reference(*entries[i].entry)) continue;
    Entry copy = *entries[i].entry;
    bool lost = false;
    for (EntryField& field : copy.fields) {
      if (field.kind == FieldKind::attached_data) continue;
      // Fields are resolved one by one: a field that fails keeps its text, while the entry's other
      // fields are still replaced.
      if (auto resolved = resolver.resolve(field.text.view(), 0))
        field.text = std::move(*resolved);
      else
        lost = true;
    }
    // A deque keeps its elements in place when it grows at the end, so the pointers taken here
    // stay valid; a vector would move them.
    copies.push_back(std::move(copy));
    changed.emplace_back(i, &copies.back());
    if (lost) unresolved.push_back(i);
  }
  // Only now: every reference was resolved against the entries as the file holds them.
  for (const auto& [index, entry] : changed) entries[index].entry = entry;
  return unresolved;
}

}  // namespace vault_core::import::kdbx
