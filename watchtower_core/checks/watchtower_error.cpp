/*
 * Puts a fixed prefix for the error's kind before its text; vault errors, and kinds outside the
 * enumerators, return the text bare.
 */
#include "watchtower_core/checks/watchtower_error.hpp"

namespace watchtower_core::checks {

std::string WatchtowerError::display() const {
  switch (kind) {
    case Kind::vault: return text;
    case Kind::hibp_network: return "hibp network: " + text;
    case Kind::hibp_parse: return "hibp parse error: " + text;
    case Kind::invalid_input: return "invalid input: " + text;
  }
  return text;
}

}  // namespace watchtower_core::checks
