// The definitions behind read.hpp; included only by the source file that
// holds a format's descriptors.
#pragma once

#include <utility>

#include "base/json/codec.hpp"
#include "vault_core/import/read.hpp"

namespace vault_core::import {

// T has to be default-constructible, here and in the other two readers: the record starts empty
// and is filled in place. A failed read returns only the error, never the half-filled record.
template <class T>
std::expected<T, base::json::JsonError> from_text(std::string_view text, std::size_t max_depth) {
  base::json::TextSource source(text, max_depth);
  T out{};
  if (auto r = base::json::read_from(source, out); !r) return std::unexpected(std::move(r.error()));
  // Comes after the value, so {} x reads its object and then fails here on what follows.
  if (auto r = source.finish(); !r) return std::unexpected(std::move(r.error()));
  return out;
}

template <class T>
std::expected<T, base::json::JsonError> from_value(const base::json::Value& value, std::size_t max_depth) {
  base::json::ValueSource source(value, max_depth);
  T out{};
  // No finish step: a value in memory has no text behind it.
  if (auto r = base::json::read_from(source, out); !r) return std::unexpected(std::move(r.error()));
  return out;
}

template <class T>
std::expected<T, base::json::JsonError> read_at(base::json::Source& source) {
  T out{};
  // No finish here either, since the caller's text may go on after this value.
  if (auto r = base::json::read_from(source, out); !r) return std::unexpected(std::move(r.error()));
  return out;
}

template <class T>
base::json::Value to_value(const T& record) {
  // The qualified name is needed: it picks the codec's function, where a bare to_value could find
  // this template itself.
  return base::json::to_value(record);
}

// Explicit instantiations of the readers and the value form for one type.
#define ORBALEN_IMPORT_READERS(T)                                                                        \
  template std::expected<T, base::json::JsonError> from_text<T>(std::string_view, std::size_t);          \
  template std::expected<T, base::json::JsonError> from_value<T>(const base::json::Value&, std::size_t); \
  template std::expected<T, base::json::JsonError> read_at<T>(base::json::Source&);                      \
  template base::json::Value to_value<T>(const T&)

}  // namespace vault_core::import
