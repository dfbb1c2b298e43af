// The in-memory JSON value form, used to compare and merge records key by key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json/error.hpp"
#include "base/secret.hpp"

namespace base::json {

class Value;
struct Member;

using Array = std::vector<Value>;

// An object's entries, always in ascending byte order of their keys and never
// with a key twice. Keys are wiping strings: keys of unknown entries may be
// user data.
class Object {
 public:
  using const_iterator = std::vector<Member>::const_iterator;
  using iterator = std::vector<Member>::iterator;

  Object();
  Object(const Object&);
  Object(Object&&) noexcept;
  Object& operator=(const Object&);
  Object& operator=(Object&&) noexcept;
  ~Object();

  std::size_t size() const noexcept;
  bool empty() const noexcept;
  const_iterator begin() const noexcept;
  const_iterator end() const noexcept;
  iterator begin() noexcept;
  iterator end() noexcept;

  const Value* find(std::string_view key) const noexcept;
  Value* find(std::string_view key) noexcept;
  bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
  // Sets the entry, replacing a present one; returns the stored value.
  Value& insert_or_assign(std::string_view key, Value value);
  // The entry's value, inserted as null when absent.
  Value& operator[](std::string_view key);
  bool erase(std::string_view key) noexcept;
  void clear() noexcept;

  // Builds an object from entries in any order; of equal keys the last wins.
  static Object from_entries(std::vector<Member> entries);

  friend bool operator==(const Object& a, const Object& b) noexcept;

 private:
  std::vector<Member> members_;
};

enum class ValueType { null, boolean, signed_integer, unsigned_integer, floating, string, array, object };

// null, a boolean, a signed or unsigned 64-bit integer, a double, a string, an
// array or an object. Signed and unsigned integers are kept apart (a
// non-negative number read from text is unsigned, a negative one signed), yet
// numbers compare equal by value: Value(std::int64_t{5}) == Value(std::uint64_t{5})
// == Value(5.0).
class Value {
 public:
  Value() noexcept = default;
  Value(std::nullptr_t) noexcept {}
  Value(bool b) noexcept : data_(b) {}
  template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>) Value(I i)
  noexcept {
    if constexpr (std::is_signed_v<I>)
      data_ = static_cast<std::int64_t>(i);
    else
      data_ = static_cast<std::uint64_t>(i);
  }
  Value(double d) noexcept : data_(d) {}
  Value(SecretString s) noexcept : data_(std::move(s)) {}
  Value(std::string_view s) : data_(SecretString(s)) {}
  Value(const char* s) : data_(SecretString(s)) {}
  Value(Array a) noexcept : data_(std::move(a)) {}
  Value(Object o) noexcept : data_(std::move(o)) {}

  ValueType type() const noexcept { return static_cast<ValueType>(data_.index()); }
  bool is_null() const noexcept { return type() == ValueType::null; }
  bool is_bool() const noexcept { return type() == ValueType::boolean; }
  bool is_number() const noexcept {
    auto t = type();
    return t == ValueType::signed_integer || t == ValueType::unsigned_integer || t == ValueType::floating;
  }
  bool is_string() const noexcept { return type() == ValueType::string; }
  bool is_array() const noexcept { return type() == ValueType::array; }
  bool is_object() const noexcept { return type() == ValueType::object; }

  // Pointers to the held alternative, or nullptr when the value holds another.
  const bool* if_bool() const noexcept { return std::get_if<bool>(&data_); }
  const std::int64_t* if_signed() const noexcept { return std::get_if<std::int64_t>(&data_); }
  const std::uint64_t* if_unsigned() const noexcept { return std::get_if<std::uint64_t>(&data_); }
  const double* if_double() const noexcept { return std::get_if<double>(&data_); }
  const SecretString* if_string() const noexcept { return std::get_if<SecretString>(&data_); }
  SecretString* if_string() noexcept { return std::get_if<SecretString>(&data_); }
  const Array* if_array() const noexcept { return std::get_if<Array>(&data_); }
  Array* if_array() noexcept { return std::get_if<Array>(&data_); }
  const Object* if_object() const noexcept { return std::get_if<Object>(&data_); }
  Object* if_object() noexcept { return std::get_if<Object>(&data_); }

  // Member lookup on an object; nullptr for other values or an absent key.
  const Value* find(std::string_view key) const noexcept;

  friend bool operator==(const Value& a, const Value& b) noexcept;

 private:
  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, SecretString, Array, Object> data_{nullptr};
};

struct Member {
  SecretString key;
  Value value;
  friend bool operator==(const Member&, const Member&) noexcept = default;
};

// Zeroes every string inside the value (leaving each empty), recursing into
// arrays and object values. Keys, numbers and booleans stay.
void wipe_strings(Value& value) noexcept;

enum class Layout {
  compact,  // no whitespace at all
  pretty,   // two-space indent, ": " after keys, one element per line, no final newline
};

// Parses a whole text (only whitespace may follow the value). Of duplicate
// keys in one object the last wins.
std::expected<Value, JsonError> parse_value(std::string_view text);

// Writes a value as JSON text. Non-finite doubles are written as null. Text
// that is not UTF-8 is written with U+FFFD in its place (see Writer);
// try_write_value gives an error instead and no text.
SecretString write_value(const Value& value, Layout layout = Layout::compact);
std::expected<SecretString, JsonError> try_write_value(const Value& value, Layout layout = Layout::compact);

}  // namespace base::json
