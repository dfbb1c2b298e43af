/*
 * Turns the variant inside a SyncError into one line of text for people. The text leaves out the
 * flags of Unavailable and the error's cause(), so code that decides by those has to read them
 * from the object and not from here.
 */
#include "sync_core/error.hpp"

#include <fmt/format.h>

#include "base/json/error.hpp"
#include "base/overloaded.hpp"

namespace sync_core {

namespace {
using base::Overloaded;

}  // namespace

SyncError SyncError::serialization(const base::json::JsonError& error) { return Serialization{error.to_string()}; }

std::string SyncError::display() const {
  // There is one lambda for each kind and no catch-all, so a kind added to the Variant without
  // text here does not compile. std::visit needs the same return type from each lambda, hence
  // std::string around the bare literals.
  return std::visit(
      Overloaded{
          [](const Unavailable& e) { return "backend unavailable: " + e.text; },
          [](const RateLimited& e) { return "rate limited: " + e.text; },
          [](const AuthFailed&) { return std::string("authentication failed"); },
          [](const RemoteNotFound& e) { return "remote file not found: " + e.text; },
          [](const RemoteIndexLost& e) {
            return fmt::format("remote index is gone (local has seen version {})", e.version);
          },
          [](const DataCorrupted& e) { return "data corrupted: " + e.text; },
          [](const UnsupportedManifestSchema& e) {
            return fmt::format("unsupported sync manifest schema: {}", e.version);
          },
          [](const VaultIdMismatch&) { return std::string("vault id mismatch"); },
          [](const InvalidInput& e) { return "invalid input: " + e.text; },
          [](const Vault& e) { return e.error.describe(); },
          [](const Crypto& e) { return e.error.describe(); },
          [](const Io& e) { return "io: " + e.error.describe(); },
          [](const Serialization& e) { return "serialization: " + e.text; },
          [](const RemoteManifestUnreadable& e) { return "sync manifest unreadable: " + e.path + ": " + e.cause; },
          [](const ClockSkewed& e) { return "clock skewed: " + e.text; },
          [](const RemoteFolderMissing& e) {
            // Gives "backend unavailable: webdav_folder_missing: " and then the text, so the code
            // stands after the prefix that Unavailable also uses.
            return fmt::format("backend unavailable: {}: {}", remote_folder_missing_code, e.text);
          },
      },
      value_);
}

}  // namespace sync_core
