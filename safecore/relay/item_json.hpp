// The compact JSON text of an answer's `item`, written the same way on every
// device, because the answer's auth code covers it: no white space, the
// members of every object in ascending byte order of their names, integers
// in decimal and other numbers in the shortest form that reads back to the
// same value, laid out as Python's json.dumps lays out a float.
#pragma once

#include "base/json/value.hpp"
#include "base/secret.hpp"

namespace safecore::relay {

void append_item_json(base::SecretString& out, const base::json::Value& value);

// A double as Python's repr gives it: plain decimals (with ".0" when whole)
// while the decimal point falls between 4 places left and 16 places right of
// the first digit, else one digit, the rest after a point and "e", a sign
// and at least two exponent digits.
void append_shortest_double(base::SecretString& out, double value);

}  // namespace safecore::relay
