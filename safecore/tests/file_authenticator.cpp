/*
 * Keeps one key in a file: store replaces it atomically and throws on failure, release reads it
 * back, and forget deletes it.
 */
#include "safecore/tests/file_authenticator.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>

#include "safecore/files.hpp"

namespace safecore::test {

void FileAuthenticator::store(const base::SecretString& wrapper_key_hex) const {
  if (!write_file_atomic(store_, wrapper_key_hex.view())) throw std::runtime_error("authenticator store failed");
}

std::optional<base::SecretString> FileAuthenticator::release() const {
  auto text = read_file(store_);
  if (!text) return std::nullopt;
  base::SecretString key(*text);
  // Must come after the key is built from this text.
  base::secure_wipe(text->data(), text->size());
  return key;
}

void FileAuthenticator::forget() const {
  // With an error code, a missing file does not throw.
  std::error_code ignored;
  std::filesystem::remove(store_, ignored);
}

}  // namespace safecore::test
