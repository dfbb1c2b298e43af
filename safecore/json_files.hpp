// The core's small JSON files: read whole and held to one record, written
// atomically in the layout each file fixes.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "base/io_error.hpp"
#include "base/json/codec.hpp"
#include "base/json/error.hpp"
#include "safecore/ffi_error.hpp"
#include "safecore/files.hpp"

namespace safecore {

// A reading failure named by its kind and position only ("duplicate field at
// line 3 column 5"): the reader's own message may name what it read, and a
// decrypted record's text may be a secret.
std::string json_error_text(const base::json::JsonError& error);

// The record in the file: white space may surround it, nothing else. A
// failure to read is converted by its I/O kind (a missing file is NotFound),
// a failure to parse is Corrupted with json_error_text.
template <class T>
std::expected<T, FfiError> read_json_file(const std::filesystem::path& path) {
  auto text = read_file(path);
  if (!text) return std::unexpected(FfiError::from_io_error(std::move(text.error())));
  auto record = base::json::read<T>(*text);
  if (!record) return std::unexpected(FfiError::Corrupted{json_error_text(record.error())});
  return std::move(*record);
}

// The record's text, without a line end after it.
template <class T>
std::string json_text(const T& record, base::json::Layout layout) {
  std::string out;
  {
    base::json::Writer writer(out, layout);
    base::json::write(writer, record);
  }
  return out;
}

template <class T>
std::expected<void, FfiError> write_json_file(const std::filesystem::path& path, const T& record,
                                              base::json::Layout layout) {
  auto written = write_file_atomic(path, json_text(record, layout));
  if (!written) return std::unexpected(FfiError::from_io_error(std::move(written.error())));
  return {};
}

}  // namespace safecore
