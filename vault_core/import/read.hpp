// Reading the foreign export records: every record of a format is read by
// one descriptor, from a whole text (errors with line and column) or from a
// value in memory (errors without a position). The descriptors and these
// templates are instantiated in each format's one source file, for that
// format's records only.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include "base/json/error.hpp"
#include "base/json/source.hpp"
#include "base/json/value.hpp"

namespace vault_core::import {

// The whole text is one value of T; only whitespace may follow it.
template <class T>
std::expected<T, base::json::JsonError> from_text(std::string_view text,
                                                  std::size_t max_depth = base::json::default_max_depth);

template <class T>
std::expected<T, base::json::JsonError> from_value(const base::json::Value& value,
                                                   std::size_t max_depth = base::json::default_max_depth);

// One value of T at the reader, which then stands just behind it.
template <class T>
std::expected<T, base::json::JsonError> read_at(base::json::Source& source);

// The record in the value form, under the record's own keys (an absent
// optional member as null), for comparing what was read.
template <class T>
base::json::Value to_value(const T& record);

}  // namespace vault_core::import
