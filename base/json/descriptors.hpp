// Record, enumeration and union descriptors, and the field descriptors they
// list. A type's header specialises these with this header alone; only the
// files that read or write the type include base/json/codec.hpp, whose
// templates are the costly part to compile.
#pragma once

#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace base::json {

// ---------------------------------------------------------------------------
// Descriptors, specialised by the types they describe.

// A record: `name` (used in errors as "struct <name>") and `fields`, a tuple
// of field descriptors in declaration order (the order of writing and of the
// positional form). Optionally `min_elements`: how many elements the
// positional form must hold at least, whatever the fields' presence.
template <class T>
struct Record;

// An enumeration whose values are 0..N-1 in member order: `name` and
// `members` (std::array of member texts). Read from the exact text, or from a
// one-entry object {"member": null} or {"member": {}}; set
// `static constexpr bool accepts_empty_object = false;` to refuse the {} value.
template <class T>
struct Enum;

// A tagged union over a std::variant: `name`, `tag` (the key, "type" or
// "kind"), `members` (std::array of tag texts, one per alternative in order),
// `accepts_position` (whether the tag may be given as the member's position
// integer). Each alternative is a record. When T wraps the variant instead of
// being one, add `static constexpr auto variant = &T::member;`. Set
// `static constexpr bool identifier_tag = true;` to report every tag of a
// wrong kind, a negative or a fractional position alike ("expected variant
// identifier") instead of naming the union.
template <class T>
struct Union;

// ---------------------------------------------------------------------------
// Field descriptors.

enum class Presence {
  required,   // absent: "missing field"; null: type error
  defaulted,  // absent: the member keeps its default; null: type error
  optional,   // std::optional member; absent or null: nullopt; written as null
};

template <class Owner, class M>
struct Field {
  using owner_type = Owner;
  using member_type = M;
  std::string_view key;
  M Owner::*member;
  Presence presence;
  // Written without the key when absent (optional) or empty (defaulted
  // containers), in text and value form alike.
  bool omit_when_empty = false;
  // Written without the key when the member (a boolean, number or
  // enumeration) equals its value-initialised form: a flag sent only when set.
  bool omit_when_default = false;
  // An optional field whose element the positional array form must still
  // carry (null when absent); others may be left off the array's end.
  bool needs_element = false;

  constexpr Field omitted_when_empty() const {
    Field f = *this;
    f.omit_when_empty = true;
    return f;
  }
  constexpr Field omitted_when_default() const {
    static_assert(std::is_scalar_v<M>, "omitted_when_default is for booleans, numbers and enumerations");
    Field f = *this;
    f.omit_when_default = true;
    return f;
  }
};

namespace detail {
template <class T>
struct is_std_optional : std::false_type {};
template <class T>
struct is_std_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

template <class Owner, class M>
constexpr Field<Owner, M> required(std::string_view key, M Owner::*member) {
  static_assert(!detail::is_std_optional<M>::value, "an optional member needs json::optional");
  return {key, member, Presence::required};
}
template <class Owner, class M>
constexpr Field<Owner, M> defaulted(std::string_view key, M Owner::*member) {
  static_assert(!detail::is_std_optional<M>::value, "an optional member needs json::optional");
  return {key, member, Presence::defaulted};
}
template <class Owner, class M>
constexpr Field<Owner, M> optional(std::string_view key, M Owner::*member) {
  static_assert(detail::is_std_optional<M>::value, "json::optional needs a std::optional member");
  return {key, member, Presence::optional};
}
// Optional in the object form, but the array form needs its element.
template <class Owner, class M>
constexpr Field<Owner, M> nullable(std::string_view key, M Owner::*member) {
  Field<Owner, M> f = optional(key, member);
  f.needs_element = true;
  return f;
}

}  // namespace base::json
