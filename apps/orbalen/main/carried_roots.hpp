// The two root certificates the UI carries for the maker's services, added
// to what the system already trusts: every HTTPS client made after
// trust_bundled_roots() trusts them too.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace apps::orbalen {

struct CarriedRoot {
  const char* name;
  const char* pem;
};

// In the order they are added.
std::span<const CarriedRoot> carried_roots() noexcept;

// Where roots are added: a TLS trust store.
class TrustContext {
 public:
  virtual ~TrustContext() = default;
  virtual std::expected<void, std::string> add_trusted_pem(std::string_view pem) = 0;
};

// Whether the text holds a PEM certificate.
std::expected<void, std::string> check_certificate_pem(std::string_view pem);

// Adds each root in order; one that cannot be added is logged and skipped.
void trust_bundled_roots_into(TrustContext& context, std::span<const CarriedRoot> roots = carried_roots());
// Into the process's trust (the HTTPS clients made after it).
void trust_bundled_roots();

}  // namespace apps::orbalen
