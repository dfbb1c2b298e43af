// Text in the .env form (one NAME=value a line) read into project
// variables: smart paste tries it first, and the project editor's "Paste
// .env" adds its variables to a project. Pure functions of the text;
// white space is the ECMAScript set and the patterns run through the UI's
// regex layer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.hpp"

namespace app_core::services {

struct SmartPasteEnvVar {
  std::string key{};  // an upper-case name
  base::SecretString value{};
  bool secret = false;  // the name or the value looks like a secret
  friend bool operator==(const SmartPasteEnvVar&, const SmartPasteEnvVar&) = default;
};

// At least two variables with distinct keys, in text order.
struct SmartPasteProjectPrefill {
  std::vector<SmartPasteEnvVar> variables{};
  friend bool operator==(const SmartPasteProjectPrefill&, const SmartPasteProjectPrefill&) = default;
};

// None when the text is not wholly .env text: a line that is neither a
// comment nor an assignment, a name that is not upper case, or fewer than
// two variables. A name given twice keeps its first value.
std::optional<SmartPasteProjectPrefill> parse_dot_env(std::string_view text);

// A raw value after '=': quotes removed (anything after the closing quote
// dropped), or an unquoted value cut at " #". Inside double quotes \n, \r,
// \", \\, \$ and \` are undone in one pass, so "C:\new" keeps its
// backslash; between apostrophes nothing is undone.
base::SecretString unquote_env_value(std::string_view raw);

// A name with a secret's word in it (SECRET, TOKEN, PASSWORD, AUTH, ...,
// "_KEY" at its end, or KEY alone), or a value that is a URL carrying a
// user name and a password.
bool guess_env_secret(std::string_view name, std::string_view value);

}  // namespace app_core::services
