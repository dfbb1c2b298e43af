// Identities of older 1PIF exports keep their values as members of the
// secure part itself ("firstname", "birthdate_dd", "address1", "country" ...);
// newer ones carry the same values in sections as well. This finds what no
// section holds, so that nothing the record carries is left behind.
#pragma once

#include "base/json/value.hpp"

namespace vault_core::import::one_pif {

// The fields, in the 1PUX section-field form, of the secure part's own text
// members that the converted sections do not already hold: the birth date
// parts as one date, the address parts as one address, every other member
// under its own name. Mirrors of section fields are passed over.
base::json::Array loose_identity_fields(const base::json::Value& secure, const base::json::Array& sections);

}  // namespace vault_core::import::one_pif
