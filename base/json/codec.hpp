// Strict record codec: a descriptor written once per record drives reading
// (object and positional array forms, from text or from a value) and writing
// (compact text, pretty text, value form).
//
//   struct UrlEntry { base::SecretString url; MatchMode match = MatchMode::base_domain; };
//   template <> struct base::json::Record<UrlEntry> {
//     static constexpr std::string_view name = "UrlEntry";
//     static constexpr auto fields = std::make_tuple(
//         base::json::required("url", &UrlEntry::url),
//         base::json::defaulted("match", &UrlEntry::match));
//   };
//
// Value kinds: SecretString, std::string (non-secret texts only), bool, every
// integer width, double, base::Uuid, enumerations (Enum<T>), std::vector of
// any kind (std::vector<std::uint8_t> and SecretBytes are byte strings, arrays
// of 0-255), std::optional of any kind, nested records (Record<T>), tagged
// unions (Union<T>) and raw Value.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/descriptors.hpp"
#include "base/json/error.hpp"
#include "base/json/source.hpp"
#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "base/secret.hpp"
#include "base/uuid.hpp"

namespace base::json {

// ---------------------------------------------------------------------------
// Codec<T>: read / write / to_value for one value kind.
//   static std::expected<void, JsonError> read(Source&, T&);
//   static void write(Writer&, const T&);
//   static Value to_value(const T&);
//   static std::string expected();   // what errors say was expected

template <class T>
struct Codec;

// Holds when a Record specialization supplies fields and a name, and so selects the record codec
// below. A type meeting two of these three concepts would match two Codec specializations and fail
// to compile as ambiguous.
template <class T>
concept HasRecord = requires {
  Record<T>::fields;
  Record<T>::name;
};
// The is_enum_v test matters because the codec casts between T and a position in members.
template <class T>
concept HasEnum = requires {
  Enum<T>::members;
  Enum<T>::name;
}
&&std::is_enum_v<T>;
template <class T>
concept HasUnion = requires {
  Union<T>::members;
  Union<T>::tag;
  Union<T>::name;
};

// Non-template primitives (codec.cpp).
namespace detail {
std::expected<void, JsonError> read_text(Source& s, SecretString& out);
std::expected<bool, JsonError> read_boolean(Source& s);
// Both limits are inclusive. width serves the error text alone and does not restrict the range by
// itself.
std::expected<std::int64_t, JsonError> read_signed(Source& s, std::int64_t min, std::int64_t max,
                                                   std::string_view width);
std::expected<std::uint64_t, JsonError> read_unsigned(Source& s, std::uint64_t max, std::string_view width);
std::expected<double, JsonError> read_double(Source& s);
std::expected<Uuid, JsonError> read_uuid(Source& s);
std::expected<std::size_t, JsonError> read_enum(Source& s, std::string_view name,
                                                std::span<const std::string_view> members, bool accepts_empty_object);
// Opens an array, or fails with a type error naming `expected`.
std::expected<void, JsonError> open_array(Source& s, std::string_view expected);
JsonError missing_field(const Source& s, std::string_view key);
JsonError duplicate_field(const Source& s, std::string_view key);
// "invalid length <n>, expected struct <name> with <count> element(s)"
JsonError invalid_length(const Source& s, std::size_t n, std::string_view name, std::size_t count);
// Counts the remaining elements of an open array (skipping them) for the
// too-long error.
std::expected<std::size_t, JsonError> count_rest(Source& s);
std::string struct_expected(std::string_view name);
std::string enum_expected(std::string_view name);
}  // namespace detail

template <>
struct Codec<SecretString> {
  static std::expected<void, JsonError> read(Source& s, SecretString& out) { return detail::read_text(s, out); }
  static void write(Writer& w, const SecretString& v) { w.string(v.view()); }
  static Value to_value(const SecretString& v) { return Value(v); }
  static std::string expected() { return "a string"; }
};

template <>
struct Codec<std::string> {
  static std::expected<void, JsonError> read(Source& s, std::string& out) {
    // Text is read into a SecretString first and copied out on success, so a failed read leaves
    // out unchanged.
    SecretString text;
    auto r = detail::read_text(s, text);
    if (r) out.assign(text.view());
    return r;
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
  static Value to_value(const std::string& v) { return Value(std::string_view(v)); }
  static std::string expected() { return "a string"; }
};

template <>
struct Codec<bool> {
  static std::expected<void, JsonError> read(Source& s, bool& out) {
    auto r = detail::read_boolean(s);
    if (!r) return std::unexpected(std::move(r.error()));
    out = *r;
    return {};
  }
  static void write(Writer& w, bool v) { w.boolean(v); }
  static Value to_value(bool v) { return Value(v); }
  static std::string expected() { return "a boolean"; }
};

namespace detail {
// Names the type by its size in bytes and its signedness: a two-byte unsigned type gives u16.
// Eight-byte integers take the default branch, so long and long long share a name where both have
// that size.
template <class I>
constexpr std::string_view width_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}
}  // namespace detail

// bool counts as integral in C++, so it is shut out here and keeps its own codec, which takes true
// and false and not numbers.
template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct Codec<I> {
  static std::expected<void, JsonError> read(Source& s, I& out) {
    if constexpr (std::is_signed_v<I>) {
      auto r =
          detail::read_signed(s, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), detail::width_name<I>());
      if (!r) return std::unexpected(std::move(r.error()));
      out = static_cast<I>(*r);
    } else {
      auto r = detail::read_unsigned(s, std::numeric_limits<I>::max(), detail::width_name<I>());
      if (!r) return std::unexpected(std::move(r.error()));
      // The limit passed above is that of I, so the cast cannot lose bits: 300 read into a u8
      // field has already failed against 255.
      out = static_cast<I>(*r);
    }
    return {};
  }
  static void write(Writer& w, I v) {
    if constexpr (std::is_signed_v<I>)
      w.integer(v);
    else
      w.unsigned_integer(v);
  }
  static Value to_value(I v) { return Value(v); }
  static std::string expected() { return std::string(detail::width_name<I>()); }
};

template <>
struct Codec<double> {
  static std::expected<void, JsonError> read(Source& s, double& out) {
    auto r = detail::read_double(s);
    if (!r) return std::unexpected(std::move(r.error()));
    out = *r;
    return {};
  }
  static void write(Writer& w, double v) { w.number(v); }
  static Value to_value(double v) { return Value(v); }
  static std::string expected() { return "f64"; }
};

// Read from any of the four text forms; written lower-case hyphenated.
template <>
struct Codec<Uuid> {
  static std::expected<void, JsonError> read(Source& s, Uuid& out) {
    auto r = detail::read_uuid(s);
    if (!r) return std::unexpected(std::move(r.error()));
    out = *r;
    return {};
  }
  static void write(Writer& w, const Uuid& v) { w.string(v.to_string()); }
  // The string from to_string() is a temporary that lives until the end of the full expression, so
  // the view stays valid while the Value is built.
  static Value to_value(const Uuid& v) { return Value(std::string_view(v.to_string())); }
  static std::string expected() { return "a UUID string"; }
};

template <>
struct Codec<Value> {
  static std::expected<void, JsonError> read(Source& s, Value& out) { return s.read_value(out); }
  static void write(Writer& w, const Value& v) { w.value(v); }
  static Value to_value(const Value& v) { return v; }
  static std::string expected() { return "any value"; }
};

// null and an empty optional stand for each other. An optional Value that holds a null therefore
// writes null and reads back as an empty optional.
template <class T>
struct Codec<std::optional<T>> {
  static std::expected<void, JsonError> read(Source& s, std::optional<T>& out) {
    auto kind = s.peek();
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (*kind == ValueKind::null) {
      out.reset();
      return s.read_null();
    }
    // The value is created in place and then read into. The reset on failure keeps a half-read
    // value from being taken as present.
    out.emplace();
    auto r = Codec<T>::read(s, *out);
    if (!r) out.reset();
    return r;
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v)
      Codec<T>::write(w, *v);
    else
      w.null();
  }
  static Value to_value(const std::optional<T>& v) { return v ? Codec<T>::to_value(*v) : Value(); }
  static std::string expected() { return Codec<T>::expected(); }
};

namespace detail {

// A sequence read element by element (for byte strings, the path of any
// text the one-step reader does not take).
template <class T, class A>
std::expected<void, JsonError> read_elements(Source& s, std::vector<T, A>& out) {
  // Old contents go before the array is even opened, so reading replaces and does not append, and
  // a type error leaves out empty. A failure further on leaves the elements read so far.
  out.clear();
  if (auto r = open_array(s, "a sequence"); !r) return r;
  for (;;) {
    auto more = s.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) return {};
    // A default element is appended and then filled in place, so T must be default-constructible.
    out.emplace_back();
    if (auto r = Codec<T>::read(s, out.back()); !r) return r;
  }
}

}  // namespace detail

template <class T, class A>
struct Codec<std::vector<T, A>> {
  static std::expected<void, JsonError> read(Source& s, std::vector<T, A>& out) {
    return detail::read_elements(s, out);
  }
  static void write(Writer& w, const std::vector<T, A>& v) {
    w.begin_array();
    for (const auto& e : v) Codec<T>::write(w, e);
    w.end_array();
  }
  static Value to_value(const std::vector<T, A>& v) {
    Array a;
    a.reserve(v.size());
    for (const auto& e : v) a.push_back(Codec<T>::to_value(e));
    return Value(std::move(a));
  }
  static std::string expected() { return "a sequence"; }
};

// Byte strings: read and written in one step where the text allows it; the
// form on disk is the same array of numbers.
template <class A>
struct Codec<std::vector<std::uint8_t, A>> {
  // Lets the source choose the vector's size and write bytes straight into its storage. The
  // pointer handed out is good until the vector is next resized, and the vector has to outlive the
  // Room that refers to it.
  class Room final : public Source::ByteRoom {
   public:
    explicit Room(std::vector<std::uint8_t, A>& out) : out_(out) {}
    std::uint8_t* room(std::size_t count) override {
      out_.resize(count);
      return out_.data();
    }

   private:
    std::vector<std::uint8_t, A>& out_;
  };
  static std::expected<void, JsonError> read(Source& s, std::vector<std::uint8_t, A>& out) {
    Room room(out);
    // On false the array is read again element by element, which relies on the reader still
    // standing at the start of the value. read_elements clears out first, so bytes already placed
    // by the Room do not remain.
    if (s.take_byte_array(room)) return {};
    return detail::read_elements(s, out);
  }
  static void write(Writer& w, const std::vector<std::uint8_t, A>& v) { w.byte_array(v); }
  static Value to_value(const std::vector<std::uint8_t, A>& v) {
    Array a;
    a.reserve(v.size());
    // Built in place: GCC 12 takes a moved temporary Value's variant as unset (a false positive), and a pragma
    // here would not reach the precompiled header's users.
    for (const auto b : v) a.emplace_back(b);
    return Value(std::move(a));
  }
  static std::string expected() { return "a sequence"; }
};

// Enumerators double as positions in members, so they must run 0, 1, 2 and so on in the same
// order. read casts the found position to T, and text indexes members with the enumerator; a gap
// or a reordering would pair values with the wrong names.
template <class T>
requires HasEnum<T>
struct Codec<T> {
  // An Enum specialization that says nothing gets true, so {"name": {}} is accepted by default
  // next to {"name": null}.
  static constexpr bool accepts_empty_object() {
    if constexpr (requires { Enum<T>::accepts_empty_object; })
      return Enum<T>::accepts_empty_object;
    else
      return true;
  }
  static std::expected<void, JsonError> read(Source& s, T& out) {
    auto r = detail::read_enum(s, Enum<T>::name, Enum<T>::members, accepts_empty_object());
    if (!r) return std::unexpected(std::move(r.error()));
    out = static_cast<T>(*r);
    return {};
  }
  static std::string_view text(T v) { return Enum<T>::members[static_cast<std::size_t>(v)]; }
  static void write(Writer& w, T v) { w.string(text(v)); }
  static Value to_value(T v) { return Value(text(v)); }
  static std::string expected() { return detail::enum_expected(Enum<T>::name); }
};

// ---------------------------------------------------------------------------
// Records.

namespace detail {

template <class T>
constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;

// Smallest array length a record accepts. Without a min_elements of its own a Record gets 0, which
// leaves field_needs_element as the lone check on short arrays.
template <class T>
constexpr std::size_t min_elements() {
  if constexpr (requires { Record<T>::min_elements; })
    return Record<T>::min_elements;
  else
    return 0;
}

// Keys stand in the order of the fields tuple, so the same index means the same field here, in
// seen and in read_field_at.
template <class T>
constexpr auto field_keys() {
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
                    Record<T>::fields);
}

template <class F, class T>
std::expected<void, JsonError> read_field(const F& field, Source& s, T& obj) {
  return Codec<typename F::member_type>::read(s, obj.*(field.member));
}

template <class T, std::size_t... I>
std::expected<void, JsonError> read_field_at(std::size_t index, Source& s, T& obj, std::index_sequence<I...>) {
  std::expected<void, JsonError> result;
  (void)((index == I ? (result = read_field(std::get<I>(Record<T>::fields), s, obj), true) : false) || ...);
  return result;
}

// The fold visits each field while i counts up, and r changes only at the wanted position. An
// index past the end gives false.
template <class T>
constexpr bool field_required(std::size_t index) {
  bool r = false;
  std::size_t i = 0;
  std::apply([&](const auto&... f) { ((r = (i++ == index) ? f.presence == Presence::required : r), ...); },
             Record<T>::fields);
  return r;
}

// Array counterpart of field_required. A field with a default may be left out of an object and
// yet, with needs_element set, has to be given in an array.
template <class T>
constexpr bool field_needs_element(std::size_t index) {
  bool r = false;
  std::size_t i = 0;
  std::apply(
      [&](const auto&... f) {
        ((r = (i++ == index) ? (f.presence == Presence::required || f.needs_element) : r), ...);
      },
      Record<T>::fields);
  return r;
}

template <class F, class T>
bool field_omitted(const F& field, const T& obj) {
  const auto& m = obj.*(field.member);
  using M = typename F::member_type;
  // For scalars with omit_when_default this settles the matter, and omit_when_empty is not looked
  // at. The comparison is with M{}, meaning 0, false or the enumerator of value 0, and not with
  // the initializer the record gives the member.
  if constexpr (std::is_scalar_v<M>)
    if (field.omit_when_default) return m == M{};
  if (!field.omit_when_empty) return false;
  // The optional is tested before empty(), and only for having a value, so an optional that holds
  // an empty string is still written.
  if constexpr (is_std_optional<M>::value)
    return !m.has_value();
  else if constexpr (requires { m.empty(); })
    return m.empty();
  else
    return false;
}

// Reads the entries of an open object (or the kept entries of a tagged one).
template <class T>
std::expected<void, JsonError> read_entries(Source& s, T& obj) {
  constexpr std::size_t n = field_count<T>;
  static constexpr auto keys = field_keys<T>();
  std::array<bool, n> seen{};
  // The key text lives in room lent by the source, so it is matched at once and turned into an
  // index. From there on the code uses keys[index] and not this buffer.
  SecretString& key = s.key_room();
  for (;;) {
    auto more = s.next_key(key);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    std::size_t index = n;
    for (std::size_t i = 0; i < n; ++i)
      if (keys[i] == key.view()) {
        index = i;
        break;
      }
    // An unknown key is stepped over together with its value, which leaves the reader ready for
    // the next key. Such keys are not tracked, so one given twice is no error here.
    if (index == n) {
      if (auto r = s.skip(); !r) return r;
      continue;
    }
    // Tested before the value is read, so the first value stays in obj and the second is not
    // parsed.
    if (seen[index]) return std::unexpected(duplicate_field(s, keys[index]));
    seen[index] = true;
    if (auto r = read_field_at(index, s, obj, std::make_index_sequence<n>{}); !r) return r;
  }
  // Absent fields that are not required keep what obj held on entry, which is the record's own
  // initializers when the caller starts from T{}. If several required fields are missing, the
  // first in tuple order is reported.
  for (std::size_t i = 0; i < n; ++i)
    if (!seen[i] && field_required<T>(i)) return std::unexpected(missing_field(s, keys[i]));
  return {};
}

// Reads the remaining elements of an open array as fields in order.
template <class T>
std::expected<void, JsonError> read_elements(Source& s, T& obj) {
  constexpr std::size_t n = field_count<T>;
  // Counts the fields filled so far. In a tagged union the tag has been consumed before this call,
  // so the lengths reported below leave it out.
  std::size_t index = 0;
  for (;;) {
    auto more = s.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    if (index == n) {
      // Reported at the first surplus element, with the number given.
      JsonError error = invalid_length(s, n + 1, Record<T>::name, n);
      auto rest = count_rest(s);
      // A read failure among the surplus elements takes precedence over the length error.
      if (!rest) return std::unexpected(std::move(rest.error()));
      // Only the message is replaced; the rest of the error stays as it was made at the first
      // surplus element. With two fields and five elements given, count_rest returns 3 and the
      // message says length 5.
      error.message = invalid_length(s, n + *rest, Record<T>::name, n).message;
      return std::unexpected(std::move(error));
    }
    if (auto r = read_field_at(index, s, obj, std::make_index_sequence<n>{}); !r) return r;
    ++index;
  }
  if (index < min_elements<T>()) return std::unexpected(invalid_length(s, index, Record<T>::name, n));
  // Fields without an element pass unless they need one, and the length reported is the position
  // of the first that does. With one element given for a required, a freely defaulted and a
  // required field, position 1 passes and position 2 is reported.
  for (std::size_t i = index; i < n; ++i)
    if (field_needs_element<T>(i)) return std::unexpected(invalid_length(s, i, Record<T>::name, n));
  return {};
}

template <class T>
void write_fields(Writer& w, const T& obj) {
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              // A writer that asks for every field overrides the omission flags, so field_omitted
              // is not consulted then.
              if (!w.every_field() && field_omitted(f, obj)) return;
              w.key(f.key);
              Codec<typename std::remove_cvref_t<decltype(f)>::member_type>::write(w, obj.*(f.member));
            }(),
            ...);
      },
      Record<T>::fields);
}

template <class T>
void fields_to_value(Object& out, const T& obj) {
  std::apply(
      [&](const auto&... f) {
        (
            [&] {
              // The value form follows the omission flags alone. It can therefore lack keys that
              // appear in text from a writer with every_field set.
              if (field_omitted(f, obj)) return;
              out.insert_or_assign(
                  f.key, Codec<typename std::remove_cvref_t<decltype(f)>::member_type>::to_value(obj.*(f.member)));
            }(),
            ...);
      },
      Record<T>::fields);
}

}  // namespace detail

// Reads two shapes into the same members: for fields a and b, {"b": 2, "a": 1} and [1, 2] give the
// same record. Keys may come in any order, while array elements follow the tuple. Members are
// overwritten one by one, so a failed read can leave out partly filled.
template <class T>
requires HasRecord<T>
struct Codec<T> {
  static std::expected<void, JsonError> read(Source& s, T& out) {
    auto kind = s.peek();
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (*kind == ValueKind::object) {
      if (auto r = s.begin_object(); !r) return r;
      return detail::read_entries(s, out);
    }
    if (*kind == ValueKind::array) {
      if (auto r = s.begin_array(); !r) return r;
      return detail::read_elements(s, out);
    }
    return std::unexpected(s.type_error(*kind, expected()));
  }
  static void write(Writer& w, const T& v) {
    w.begin_object();
    detail::write_fields(w, v);
    w.end_object();
  }
  static Value to_value(const T& v) {
    Object o;
    detail::fields_to_value(o, v);
    return Value(std::move(o));
  }
  static std::string expected() { return detail::struct_expected(Record<T>::name); }
};

// ---------------------------------------------------------------------------
// Tagged unions.

namespace detail {

// Lets a union be either a std::variant itself or a struct that names its variant member through
// Union<T>::variant. const is stripped to find the specialization, while the reference returned
// keeps the constness of u.
template <class T>
auto& union_variant(T& u) {
  if constexpr (requires { Union<std::remove_const_t<T>>::variant; })
    return u.*(Union<std::remove_const_t<T>>::variant);
  else
    return u;
}

// Both flags are false when the Union specialization leaves them out. The braces fill TagSpec by
// position, so the order of the five values matters.
template <class T>
TagSpec tag_spec() {
  constexpr bool position = [] {
    if constexpr (requires { Union<T>::accepts_position; })
      return Union<T>::accepts_position;
    else
      return false;
  }();
  constexpr bool identifier = [] {
    if constexpr (requires { Union<T>::identifier_tag; })
      return Union<T>::identifier_tag;
    else
      return false;
  }();
  return TagSpec{Union<T>::name, Union<T>::tag, Union<T>::members, position, identifier};
}

// The same index fold as read_field_at, here over the alternatives of the variant. FromArray is
// known at compile time, so only the chosen reader is instantiated.
template <class V, bool FromArray, std::size_t... I>
std::expected<void, JsonError> read_alternative(std::size_t index, Source& s, V& v, std::index_sequence<I...>) {
  std::expected<void, JsonError> result;
  (void)((index == I ? (
                           result =
                               [&] {
                                 // emplace drops whatever v held and starts from a fresh
                                 // alternative, so fields absent from the input keep that type's
                                 // initializers. A failure afterwards leaves v on the new, partly
                                 // filled alternative.
                                 auto& alt = v.template emplace<I>();
                                 if constexpr (FromArray)
                                   return read_elements(s, alt);
                                 else
                                   return read_entries(s, alt);
                               }(),
                           true)
                     : false) ||
         ...);
  return result;
}

}  // namespace detail

template <class T>
requires HasUnion<T>
struct Codec<T> {
  using V = std::remove_reference_t<decltype(detail::union_variant(std::declval<T&>()))>;
  // A position in members is also the alternative's index, for reading and writing alike. This
  // catches a differing count; keeping both in the same order is up to the Union specialization.
  static_assert(std::variant_size_v<V> == Union<T>::members.size(), "one tag text per alternative");
  static constexpr auto seq = std::make_index_sequence<std::variant_size_v<V>>{};

  static std::expected<void, JsonError> read(Source& s, T& out) {
    const TagSpec spec = detail::tag_spec<T>();
    auto kind = s.peek();
    if (!kind) return std::unexpected(std::move(kind.error()));
    auto& v = detail::union_variant(out);
    if (*kind == ValueKind::object) {
      // The tag has to be resolved before any field is read, because it decides which alternative
      // is emplaced and so which fields exist.
      auto index = s.begin_tagged_object(spec);
      if (!index) return std::unexpected(std::move(index.error()));
      return detail::read_alternative<V, false>(*index, s, v, seq);
    }
    if (*kind == ValueKind::array) {
      if (auto r = s.begin_array(); !r) return r;
      auto more = s.next_element();
      if (!more) return std::unexpected(std::move(more.error()));
      // The array form is the tag followed by the fields in order. An empty array has no tag and
      // is reported as a missing field under the tag's key.
      if (!*more) return std::unexpected(detail::missing_field(s, spec.key));
      auto index = read_tag(s, spec);
      if (!index) return std::unexpected(std::move(index.error()));
      return detail::read_alternative<V, true>(*index, s, v, seq);
    }
    return std::unexpected(s.type_error(*kind, expected()));
  }
  static std::string_view tag_text(const T& u) { return Union<T>::members[detail::union_variant(u).index()]; }
  static void write(Writer& w, const T& u) {
    w.begin_object();
    // The tag goes first, and the fields of the active alternative follow in the same object
    // without a nested one.
    w.key(Union<T>::tag);
    w.string(tag_text(u));
    std::visit([&](const auto& alt) { detail::write_fields(w, alt); }, detail::union_variant(u));
    w.end_object();
  }
  static Value to_value(const T& u) {
    Object o;
    // Field keys have to differ from the tag: the fields are added with insert_or_assign too, so
    // an equal key would replace this entry.
    o.insert_or_assign(Union<T>::tag, Value(tag_text(u)));
    std::visit([&](const auto& alt) { detail::fields_to_value(o, alt); }, detail::union_variant(u));
    return Value(std::move(o));
  }
  static std::string expected() { return detail::enum_expected(Union<T>::name); }
};

// ---------------------------------------------------------------------------
// Entry points.

// Reads one value of T at the reader (which then stands just behind it).
template <class T>
std::expected<void, JsonError> read_from(Source& source, T& out) {
  return Codec<T>::read(source, out);
}

// Reads a whole text: no byte-order mark, only whitespace after the value.
template <class T>
std::expected<T, JsonError> read(std::string_view text, ReadOptions options = {}) {
  TextSource source(text, options);
  // T{} supplies the values of fields absent from the text. out is returned only after both the
  // read and finish() succeed, so callers do not see a partial result.
  T out{};
  if (auto r = Codec<T>::read(source, out); !r) return std::unexpected(std::move(r.error()));
  if (auto r = source.finish(); !r) return std::unexpected(std::move(r.error()));
  return out;
}

// The same as read(), through a reader kept for many texts (restarted at
// `text`), so that their reads share its room.
template <class T>
std::expected<T, JsonError> read_with(TextSource& source, std::string_view text) {
  source.restart(text);
  // Built anew for each text, so a field absent from this one cannot inherit a value from the text
  // before it.
  T out{};
  if (auto r = Codec<T>::read(source, out); !r) return std::unexpected(std::move(r.error()));
  if (auto r = source.finish(); !r) return std::unexpected(std::move(r.error()));
  return out;
}

// Reads from the value form by the same rules (keys are unique there).
template <class T>
std::expected<T, JsonError> from_value(const Value& value) {
  // A Value is one complete tree with nothing behind it, so no finish() call follows the read.
  ValueSource source(value);
  T out{};
  if (auto r = Codec<T>::read(source, out); !r) return std::unexpected(std::move(r.error()));
  return out;
}

// Writes at the writer's current place, so a caller can put the value inside an array or object it
// has begun.
template <class T>
void write(Writer& writer, const T& value) {
  Codec<T>::write(writer, value);
}

// Appends the text form to `out`.
template <class T>
void write_compact(const T& value, SecretString& out) {
  Writer w(out, Layout::compact);
  Codec<T>::write(w, value);
}
template <class T>
void write_pretty(const T& value, SecretString& out) {
  Writer w(out, Layout::pretty);
  Codec<T>::write(w, value);
}
// Returns what the writer produced without consulting w.error(); try_to_text turns that error into
// a failure.
template <class T>
SecretString to_text(const T& value, Layout layout = Layout::compact) {
  SecretString out;
  Writer w(out, layout);
  Codec<T>::write(w, value);
  return out;
}

// As to_text, but text that is not UTF-8 is an error and gives no text: the
// form for what is stored or sent.
template <class T>
std::expected<SecretString, JsonError> try_to_text(const T& value, Layout layout = Layout::compact) {
  SecretString out;
  Writer w(out, layout);
  Codec<T>::write(w, value);
  // The Codec write functions return nothing and the writer holds the error, so one check after
  // the whole value is enough. The text built so far is dropped on this path.
  if (w.error()) return std::unexpected(*w.error());
  return out;
}

// Fields left out by their omission flags are absent from the result, and from_value then gives
// them what T{} holds.
template <class T>
Value to_value(const T& value) {
  return Codec<T>::to_value(value);
}

}  // namespace base::json
