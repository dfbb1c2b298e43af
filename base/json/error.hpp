// Errors of the JSON codec: what went wrong and where, never what was read.
#pragma once

#include <cstddef>
#include <string>

namespace base::json {

enum class ErrorKind {
  syntax,               // not valid JSON (bad token, bad UTF-8, lone surrogate, byte-order mark)
  end_of_input,         // the text ends inside a value
  recursion_limit,      // arrays and objects nested deeper than the reader allows (127 levels by default)
  trailing_characters,  // something other than whitespace after the value
  invalid_type,         // a value of the wrong JSON type
  invalid_value,        // right type, unacceptable value (range, UUID form, tag position)
  invalid_length,       // a positional array form too short or too long
  missing_field,        // a required key (or a union tag) not given
  duplicate_field,      // a known key (or a union tag) given twice
  unknown_variant,      // a tag or enumeration text that names no member
};

// A reading failure. The message names the kind of value found ("a string",
// "a number", ...) and schema names, and never contains input text, because
// the input may be a secret sitting in the wrong place.
struct JsonError {
  ErrorKind kind = ErrorKind::syntax;
  std::string message;
  // 1-based position in the text where the error was noticed; 0 when the
  // input was an in-memory value.
  std::size_t line = 0;
  std::size_t column = 0;

  // The message, followed by " at line L column C" when there is a position.
  std::string to_string() const;
};

}  // namespace base::json
