/*
 * Merges JSON three ways by recursion. merge_json_values settles a value that at most one side
 * changed, and otherwise takes objects apart by member; merge_member then picks the rule for each
 * name and calls back into merge_json_values for ordinary ones. Arrays without an identity rule
 * are not merged by element: when both sides changed one differently, ours stands whole. The
 * inputs are only read, and the result is a new value.
 */
#include "vault_core/merge/merge_json.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace vault_core {

namespace json = base::json;

namespace {

// Static, so that lookups can return a reference for a missing member that outlives the call.
const json::Value& null_value() {
  static const json::Value null;
  return null;
}

const json::Value& member_or_null(const json::Object& object, std::string_view name) {
  const json::Value* found = object.find(name);
  return found ? *found : null_value();
}

const json::Array& array_or_empty(const json::Value& value) {
  static const json::Array empty;
  const json::Array* array = value.if_array();
  return array ? *array : empty;
}

const json::Value& identity_of(const json::Value& element, std::string_view identity_key) {
  if (identity_key.empty()) return element;
  const json::Value* id = element.find(identity_key);
  // Elements lacking the member all get the null identity, so the list merge treats them as the
  // same element.
  return id ? *id : null_value();
}

bool holds_identity(const json::Array& list, const json::Value& identity, std::string_view identity_key) {
  return std::any_of(list.begin(), list.end(),
                     [&](const json::Value& e) { return identity_of(e, identity_key) == identity; });
}

// Both lack "type", or both have it with equal values.
bool same_kind(const json::Object& ours, const json::Object& theirs) {
  const json::Value* a = ours.find("type");
  const json::Value* b = theirs.find("type");
  if (!a || !b) return !a && !b;
  return *a == *b;
}

json::Value merge_member(std::string_view name, const json::Value& base, const json::Value& ours,
                         const json::Value& theirs) {
  if (name == "attachments") return merge_lists_by_identity(base, ours, theirs, "id");
  if (name == "tags") return merge_lists_by_identity(base, ours, theirs, {});
  // A reminder is one schedule: mixing two of them would give a third nobody set.
  if (name == "reminder") return ours == base ? theirs : ours;
  return merge_json_values(base, ours, theirs);
}

json::Value merge_objects(const json::Object& base, const json::Object& ours, const json::Object& theirs) {
  std::vector<std::string> names;
  for (const json::Object* side : {&ours, &theirs, &base})
    for (const json::Member& m : *side)
      if (std::find(names.begin(), names.end(), m.key.view()) == names.end()) names.emplace_back(m.key.view());

  json::Object merged;
  for (const std::string& name : names) {
    json::Value value =
        merge_member(name, member_or_null(base, name), member_or_null(ours, name), member_or_null(theirs, name));
    // A member both sides dropped stays dropped; a null one side still has stays as null.
    if (value.is_null() && !ours.contains(name) && !theirs.contains(name)) continue;
    merged.insert_or_assign(name, std::move(value));
  }
  return json::Value(std::move(merged));
}

}  // namespace

json::Value merge_json_values(const json::Value& base, const json::Value& ours, const json::Value& theirs) {
  // With base 1, ours 1 and theirs 2 the result is 2; with ours 3 instead, neither test settles it
  // and the 3 at the end wins.
  if (theirs == base || ours == theirs) return ours;
  if (ours == base) return theirs;
  const json::Object* b = base.if_object();
  const json::Object* o = ours.if_object();
  const json::Object* t = theirs.if_object();
  // Base must be an object too: one that both sides added separately has no ancestor to compare
  // members with, so ours is kept.
  if (b && o && t && same_kind(*o, *t)) return merge_objects(*b, *o, *t);
  return ours;
}

json::Value merge_lists_by_identity(const json::Value& base, const json::Value& ours, const json::Value& theirs,
                                    std::string_view identity_key) {
  const json::Array& b = array_or_empty(base);
  const json::Array& o = array_or_empty(ours);
  const json::Array& t = array_or_empty(theirs);

  json::Array merged;
  for (const json::Value& element : o) {
    const json::Value& id = identity_of(element, identity_key);
    // Tags with base [a, b], ours [a, b, c] and theirs [b, d]: a is in base but gone from theirs,
    // so it is left out, and the second loop adds d, giving [b, c, d]. Only identities are
    // compared, so an element both sides hold is copied from ours.
    const bool removed_by_theirs = holds_identity(b, id, identity_key) && !holds_identity(t, id, identity_key);
    if (!removed_by_theirs) merged.push_back(element);
  }
  for (const json::Value& element : t) {
    const json::Value& id = identity_of(element, identity_key);
    // An identity in base is never new: either it is already merged or one side removed it.
    // Looking in merged instead of ours also keeps out a repeat within theirs.
    if (holds_identity(b, id, identity_key) || holds_identity(merged, id, identity_key)) continue;
    merged.push_back(element);
  }
  return json::Value(std::move(merged));
}

}  // namespace vault_core
