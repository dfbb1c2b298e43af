// The two written forms of a reply record, both from its one descriptor.
// On the wire (the socket server's replies) an absent optional member is
// left out. Printed (the command-line client's --json) it is null unless
// the descriptor leaves it out; that is the codec's own writing. Include
// only where a record is written: the codec's templates are costly.
#pragma once

#include <tuple>
#include <type_traits>
#include <vector>

#include "base/json/codec.hpp"
#include "base/json/writer.hpp"

namespace pipe_records {

template <class T>
void write_wire(base::json::Writer& writer, const T& record);

template <class T>
void write_printed(base::json::Writer& writer, const T& record) {
  base::json::write(writer, record);
}

namespace forms_detail {

template <class T>
concept described = requires {
  base::json::Record<T>::fields;
};

template <class T>
struct record_list : std::false_type {};
template <class T, class A>
requires described<T>
struct record_list<std::vector<T, A>> : std::true_type {
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class M>
void write_value(base::json::Writer& writer, const M& value) {
  if constexpr (described<M>) {
    write_wire(writer, value);
  } else if constexpr (record_list<M>::value) {
    writer.begin_array();
    for (const auto& element : value) write_wire(writer, element);
    writer.end_array();
  } else {
    base::json::write(writer, value);
  }
}

template <class T, class Field>
void write_field(base::json::Writer& writer, const T& record, const Field& field) {
  using M = typename Field::member_type;
  const M& member = record.*(field.member);
  if constexpr (is_optional<M>::value) {
    if (!member) return;
    writer.key(field.key);
    write_value(writer, *member);
  } else {
    if constexpr (requires { member.empty(); })
      if (field.omit_when_empty && member.empty()) return;
    if constexpr (std::is_scalar_v<M>)
      if (field.omit_when_default && member == M{}) return;
    writer.key(field.key);
    write_value(writer, member);
  }
}

}  // namespace forms_detail

template <class T>
void write_wire(base::json::Writer& writer, const T& record) {
  writer.begin_object();
  std::apply([&](const auto&... field) { (forms_detail::write_field(writer, record, field), ...); },
             base::json::Record<T>::fields);
  writer.end_object();
}

}  // namespace pipe_records
