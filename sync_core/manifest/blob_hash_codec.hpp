// The text form of a blob hash, for the files that read or write manifests
// (it pulls in the JSON codec: include it from sources only).
#pragma once

#include "base/encoding.hpp"
#include "base/json/codec.hpp"
#include "sync_core/manifest/records.hpp"

template <>
struct base::json::Codec<sync_core::manifest::BlobHash> {
  using T = sync_core::manifest::BlobHash;
  static std::expected<void, JsonError> read(Source& s, T& out);
  static void write(Writer& w, const T& v) { w.string(base::hex_encode(v.bytes)); }
  static Value to_value(const T& v) { return Value(std::string_view(base::hex_encode(v.bytes))); }
  static std::string expected() { return "a blob hash string"; }
};
