// A stand-in for the desktop program's platform authenticator, for tests
// only: it keeps the biometric wrapper key in a file instead of behind a
// check of the user's presence.
#pragma once

#include <filesystem>
#include <optional>

#include "base/secret.hpp"

namespace safecore::test {

class FileAuthenticator {
 public:
  explicit FileAuthenticator(std::filesystem::path store) : store_(std::move(store)) {}

  void store(const base::SecretString& wrapper_key_hex) const;
  // None when nothing is stored.
  std::optional<base::SecretString> release() const;
  void forget() const;

 private:
  std::filesystem::path store_;
};

}  // namespace safecore::test
