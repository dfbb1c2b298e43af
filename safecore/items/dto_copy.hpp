// Copies between the vault's values (every text a wiping SecretString) and
// the transfer records (plain texts where the bridge table keeps a field
// non-secret, wiping ones where it marks it secret), field by field.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/secret.hpp"

namespace safecore::items::dto {

inline void copy(std::string& out, const base::SecretString& in) { out.assign(in.view()); }
inline void copy(base::SecretString& out, const std::string& in) { out = std::string_view(in); }

template <class T>
void copy(T& out, const T& in) {
  out = in;
}

template <class A, class B>
requires(!std::is_same_v<A, B>) void copy(std::optional<A>& out, const std::optional<B>& in) {
  if (!in) {
    out.reset();
    return;
  }
  out.emplace();
  copy(*out, *in);
}

template <class A, class AllocA, class B, class AllocB>
requires(!std::is_same_v<std::vector<A, AllocA>, std::vector<B, AllocB>>) void copy(std::vector<A, AllocA>& out,
                                                                                    const std::vector<B, AllocB>& in) {
  out.clear();
  out.reserve(in.size());
  for (const auto& element : in) {
    out.emplace_back();
    copy(out.back(), element);
  }
}

}  // namespace safecore::items::dto
