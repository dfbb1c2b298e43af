// The error of every vault-layer operation. The position of each kind is its
// tag (the core sessions convert it to their own error by that order).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/atomic_file.hpp"
#include "base/json/error.hpp"
#include "base/uuid.hpp"
#include "crypto_core/error.hpp"
#include "vault_core/import/refusal.hpp"

namespace vault_core {

struct SshKeyError;

class VaultError {
 public:
  enum class Kind : std::uint8_t {
    Crypto = 0,
    Io = 1,
    Serialization = 2,
    NotFound = 3,
    VersionConflict = 4,
    InvalidArgument = 5,
    InvalidData = 6,
    UnsupportedSchema = 7,
    MigrationFailed = 8,
    SignatureInvalid = 9,
    Unauthorized = 10,
    InvalidCredentials = 11,
    AlreadyExists = 12,
    Corrupted = 13,
  };

  static VaultError crypto(const crypto_core::CryptoError& error) {
    VaultError e(Kind::Crypto);
    e.crypto_ = error;
    return e;
  }
  // The text is what the operating system said, with the operation and path.
  static VaultError io(std::string text, int os_error = 0) {
    VaultError e(Kind::Io);
    e.text_ = std::move(text);
    e.os_error_ = os_error;
    return e;
  }
  static VaultError io(const base::IoError& error) { return io(error.describe(), error.os_error); }
  static VaultError serialization(std::string text) { return with_text(Kind::Serialization, std::move(text)); }
  static VaultError serialization(const base::json::JsonError& error) { return serialization(error.to_string()); }
  static VaultError not_found() { return VaultError(Kind::NotFound); }
  static VaultError version_conflict(std::uint32_t stored, std::uint32_t expected) {
    VaultError e(Kind::VersionConflict);
    e.stored_ = stored;
    e.expected_ = expected;
    return e;
  }
  static VaultError invalid_argument(std::string text) { return with_text(Kind::InvalidArgument, std::move(text)); }
  static VaultError invalid_data(std::string text) { return with_text(Kind::InvalidData, std::move(text)); }
  static VaultError unsupported_schema(std::uint16_t version) {
    VaultError e(Kind::UnsupportedSchema);
    e.schema_version_ = version;
    return e;
  }
  static VaultError migration_failed(std::string text) { return with_text(Kind::MigrationFailed, std::move(text)); }
  static VaultError signature_invalid() { return VaultError(Kind::SignatureInvalid); }
  static VaultError unauthorized() { return VaultError(Kind::Unauthorized); }
  static VaultError invalid_credentials() { return VaultError(Kind::InvalidCredentials); }
  static VaultError already_exists() { return VaultError(Kind::AlreadyExists); }
  static VaultError corrupted() { return VaultError(Kind::Corrupted); }

  Kind kind() const noexcept { return kind_; }
  // The crypto error of Crypto (the default error for other kinds).
  const crypto_core::CryptoError& crypto_error() const noexcept { return crypto_; }
  // The text of Io, Serialization, InvalidArgument, InvalidData and MigrationFailed.
  std::string_view text() const noexcept { return text_; }
  int os_error() const noexcept { return os_error_; }
  std::uint32_t stored_version() const noexcept { return stored_; }
  std::uint32_t expected_version() const noexcept { return expected_; }
  std::uint16_t schema_version() const noexcept { return schema_version_; }

  // The display text, e.g. "version conflict: stored=3, expected=2".
  std::string describe() const;

  // What failed, as the vault and the kind of file ("vault default: manifest"),
  // never any of the file's content. Set where a file of the vault is read;
  // empty for failures that concern no stored file (a wrong backup password).
  std::string_view subject() const noexcept { return subject_; }
  // The same error naming what failed; an inner, more precise subject stays.
  VaultError about(std::string subject) && {
    if (subject_.empty()) subject_ = std::move(subject);
    return std::move(*this);
  }

  // Why an import refused its file, for the sentence that leads the text;
  // none for every other error.
  ImportRefusal refusal() const noexcept { return refusal_; }
  VaultError refused_as(ImportRefusal refusal) && {
    refusal_ = refusal;
    return std::move(*this);
  }

  // The subject and the refusal are context, not identity: errors compare by kind and payload.
  friend bool operator==(const VaultError& a, const VaultError& b) {
    return a.kind_ == b.kind_ && a.crypto_ == b.crypto_ && a.text_ == b.text_ && a.os_error_ == b.os_error_ &&
           a.stored_ == b.stored_ && a.expected_ == b.expected_ && a.schema_version_ == b.schema_version_;
  }

 private:
  explicit VaultError(Kind kind) : kind_(kind) {}
  static VaultError with_text(Kind kind, std::string text) {
    VaultError e(kind);
    e.text_ = std::move(text);
    return e;
  }

  Kind kind_;
  crypto_core::CryptoError crypto_{crypto_core::CryptoError::Kind::InvalidArgument};
  std::string text_;
  int os_error_ = 0;
  std::uint32_t stored_ = 0;
  std::uint32_t expected_ = 0;
  std::uint16_t schema_version_ = 0;
  std::string subject_;
  ImportRefusal refusal_ = ImportRefusal::none;
};

// The subject of a file of the vault in `root`: the vault's folder name and
// the file's kind, e.g. "vault default: item 0190c3…".
std::string vault_file_subject(const std::filesystem::path& root, std::string_view file_kind);
// The subject of an item's sealed content where the vault folder is not at hand.
std::string item_subject(const base::Uuid& id);

template <class T>
using VaultResult = std::expected<T, VaultError>;

// An SSH key completion failure as the vault layer reports it: the random
// source's failure as Crypto, the others as Serialization with their text.
VaultError to_vault_error(const SshKeyError& error);

}  // namespace vault_core
