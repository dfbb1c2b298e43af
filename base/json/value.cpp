/*
 * Keeps an object's members in one vector sorted by key, so lookups are binary searches and two
 * objects compare equal whatever order their keys arrived in. Single edits keep the order by
 * inserting at the searched position, while from_entries sorts a whole batch once and drops
 * duplicates. The functions at the end join values to text: parsing runs a TextSource over the
 * input, and writing runs a Writer into a SecretString.
 */
#include "base/json/value.hpp"

#include <algorithm>

#include "base/json/source.hpp"
#include "base/json/writer.hpp"

namespace base::json {

namespace {

// Gives the first member whose key is not less than `key`, which need not be a match: among "a"
// and "c", a search for "b" lands on "c". Callers therefore check for the end and for equality.
// The members must already be sorted.
auto lower_bound_key(std::vector<Member>& members, std::string_view key) {
  return std::lower_bound(members.begin(), members.end(), key,
                          [](const Member& m, std::string_view k) { return m.key.view() < k; });
}
auto lower_bound_key(const std::vector<Member>& members, std::string_view key) {
  return std::lower_bound(members.begin(), members.end(), key,
                          [](const Member& m, std::string_view k) { return m.key.view() < k; });
}

// Exact comparison of any two numbers: long double holds every 64-bit
// integer and every double without rounding.
long double as_long_double(const Value& v) noexcept {
  if (auto p = v.if_signed()) return static_cast<long double>(*p);
  if (auto p = v.if_unsigned()) return static_cast<long double>(*p);
  // Dereferenced without a check, so the caller must pass a number.
  return static_cast<long double>(*v.if_double());
}

}  // namespace

Object::Object() = default;
Object::Object(const Object&) = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(const Object&) = default;
Object& Object::operator=(Object&&) noexcept = default;
Object::~Object() = default;

std::size_t Object::size() const noexcept { return members_.size(); }
bool Object::empty() const noexcept { return members_.empty(); }
Object::const_iterator Object::begin() const noexcept { return members_.begin(); }
Object::const_iterator Object::end() const noexcept { return members_.end(); }
// Values may be changed through these iterators, but changing a key could break the sort order
// that every lookup relies on.
Object::iterator Object::begin() noexcept { return members_.begin(); }
Object::iterator Object::end() noexcept { return members_.end(); }

const Value* Object::find(std::string_view key) const noexcept {
  auto it = lower_bound_key(members_, key);
  return it != members_.end() && it->key.view() == key ? &it->value : nullptr;
}

Value* Object::find(std::string_view key) noexcept {
  auto it = lower_bound_key(members_, key);
  return it != members_.end() && it->key.view() == key ? &it->value : nullptr;
}

Value& Object::insert_or_assign(std::string_view key, Value value) {
  auto it = lower_bound_key(members_, key);
  if (it != members_.end() && it->key.view() == key) {
    it->value = std::move(value);
    return it->value;
  }
  // Inserting at the searched position keeps the vector sorted. It shifts later members and may
  // reallocate, so references and pointers from earlier lookups must not be kept across it.
  return members_.insert(it, Member{SecretString(key), std::move(value)})->value;
}

Value& Object::operator[](std::string_view key) {
  if (Value* v = find(key)) return *v;
  return insert_or_assign(key, Value());
}

bool Object::erase(std::string_view key) noexcept {
  auto it = lower_bound_key(members_, key);
  if (it == members_.end() || it->key.view() != key) return false;
  members_.erase(it);
  return true;
}

void Object::clear() noexcept { members_.clear(); }

// Entries may come in any order and with repeated keys. Both sorts are stable, which the step
// after them needs: b=1, a=2, b=3 becomes a=2, b=1, b=3, so the last of a run is also the latest
// given.
Object Object::from_entries(std::vector<Member> entries) {
  const auto less = [](const Member& a, const Member& b) { return a.key.view() < b.key.view(); };
  if (entries.size() <= 32) {
    // Small objects (nearly all of them): a stable insertion sort needs no
    // scratch buffer.
    for (std::size_t i = 1; i < entries.size(); ++i)
      for (std::size_t k = i; k > 0 && less(entries[k], entries[k - 1]); --k) std::swap(entries[k], entries[k - 1]);
  } else {
    std::stable_sort(entries.begin(), entries.end(), less);
  }
  // Of each run of equal keys keep the last (the latest in input order).
  std::size_t out = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // With a=2, b=1, b=3, the entry b=1 is passed over and b=3 moves into slot 1, leaving two
    // entries and a tail to erase. `out` never passes `i`, so the keys compared here have not been
    // moved from.
    if (i + 1 < entries.size() && entries[i + 1].key.view() == entries[i].key.view()) continue;
    // The test avoids moving an entry onto itself while no duplicate has yet been dropped.
    if (out != i) entries[out] = std::move(entries[i]);
    ++out;
  }
  entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(out), entries.end());
  Object o;
  o.members_ = std::move(entries);
  return o;
}

bool operator==(const Object& a, const Object& b) noexcept { return a.members_ == b.members_; }

const Value* Value::find(std::string_view key) const noexcept {
  const Object* o = if_object();
  return o ? o->find(key) : nullptr;
}

bool operator==(const Value& a, const Value& b) noexcept {
  if (a.is_number() && b.is_number()) {
    if (a.type() == b.type()) return a.data_ == b.data_;
    // Numbers held in different forms compare by value, so an integer 1 equals a double 1.0.
    return as_long_double(a) == as_long_double(b);
  }
  return a.data_ == b.data_;
}

// Recurses through arrays and objects and clears string values in place. Containers keep their
// elements and member keys stay as they are, so the sort order holds.
void wipe_strings(Value& value) noexcept {
  if (SecretString* s = value.if_string()) {
    s->clear();
  } else if (Array* a = value.if_array()) {
    for (Value& v : *a) wipe_strings(v);
  } else if (Object* o = value.if_object()) {
    for (Member& m : *o) wipe_strings(m.value);
  }
}

std::expected<Value, JsonError> parse_value(std::string_view text) {
  TextSource source(text);
  Value out;
  if (auto r = source.read_value(out); !r) return std::unexpected(std::move(r.error()));
  // Without this check, text such as "1 2" would be accepted as 1, since a TextSource may read
  // several top-level values in turn.
  if (auto r = source.finish(); !r) return std::unexpected(std::move(r.error()));
  return out;
}

// Does not report a writer error; try_write_value is the form that returns it.
SecretString write_value(const Value& value, Layout layout) {
  SecretString out;
  {
    Writer w(out, layout);
    w.value(value);
  }
  return out;
}

std::expected<SecretString, JsonError> try_write_value(const Value& value, Layout layout) {
  SecretString out;
  Writer w(out, layout);
  w.value(value);
  if (w.error()) return std::unexpected(*w.error());
  return out;
}

}  // namespace base::json
