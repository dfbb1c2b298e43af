/*
 * Reads key derivation parameters from an object or an array, then checks the algorithm.
 */
#include "vault_core/records/key_records.hpp"

namespace base::json {

std::expected<void, JsonError> Codec<crypto_core::KdfParams>::read(Source& s, T& out) {
  auto kind = s.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == ValueKind::object) {
    if (auto r = s.begin_object(); !r) return r;
    if (auto r = detail::read_entries(s, out); !r) return r;
  } else if (*kind == ValueKind::array) {
    if (auto r = s.begin_array(); !r) return r;
    if (auto r = detail::read_elements(s, out); !r) return r;
  } else {
    return std::unexpected(s.type_error(*kind, expected()));
  }
  // Checked after both forms, so neither gets round it. The match is exact: "Argon2id" is refused,
  // and `out` is already filled by then.
  if (out.algorithm != "argon2id")
    return std::unexpected(
        s.error(ErrorKind::unknown_variant, "unknown variant: a string, expected one of `argon2id`"));
  return {};
}

}  // namespace base::json
