// Four small services, one core operation each, so that screens never call
// the bridge themselves: one-time codes, password and passphrase generation
// with a strength score, sharing one item as an envelope, and importing
// other password managers' exports. Each default works without the core
// (a stub, or a service that refuses its calls).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "base/secret.hpp"

namespace app_core::l10n {
class AppLocalizations;
}

namespace app_core::services {

struct TotpResult {
  base::SecretString code;
  std::int64_t remaining_seconds = 0;
  std::int64_t period = 0;
  friend bool operator==(const TotpResult&, const TotpResult&) = default;
};

class TotpService {
 public:
  virtual ~TotpService() = default;
  virtual Task<TotpResult> generate(const base::SecretString& secret) = 0;
};

class StubTotpService final : public TotpService {
 public:
  Task<TotpResult> generate(const base::SecretString& secret) override;
};

// False for a secret that is blank after trimming, without asking the
// service; else whether the service makes a code of it.
Task<bool> totp_secret_valid(TotpService& service, const base::SecretString& secret);

struct PasswordGenOptions {
  std::int64_t length = 20;
  bool lowercase = true;
  bool uppercase = true;
  bool digits = true;
  bool symbols = true;
  bool avoid_ambiguous = false;
  std::optional<std::string> custom_charset{};
  friend bool operator==(const PasswordGenOptions&, const PasswordGenOptions&) = default;
};

struct PassphraseGenOptions {
  std::int64_t word_count = 0;
  std::string separator{};
  bool capitalize = false;
  bool include_number = false;
};

struct GeneratedPassword {
  base::SecretString password;
  int score = 0;  // 0 weakest .. 4 strongest
};

class PasswordGeneratorService {
 public:
  virtual ~PasswordGeneratorService() = default;
  virtual Task<GeneratedPassword> generate(const PasswordGenOptions& options = {}) = 0;
  virtual Task<GeneratedPassword> generate_passphrase(const PassphraseGenOptions& options) = 0;
  virtual Task<int> evaluate_score(const base::SecretString& password) = 0;
};

inline constexpr std::string_view generator_not_wired_message = "PasswordGeneratorService not wired to FFI";

// Generates from small fixed pools when no core is bound. Only test builds
// let it generate: an unbound product must not hand out such secrets, so
// there it refuses with generator_not_wired_message. What the user can fix
// (no character class chosen) it says in the language `texts` gives when
// asked, so a change of language applies.
class StubPasswordGeneratorService final : public PasswordGeneratorService {
 public:
  // Fills the buffer with secure random bytes; false on failure.
  using RandomFill = std::function<bool(std::span<std::uint8_t>)>;
  using Texts = std::function<const l10n::AppLocalizations&()>;

  StubPasswordGeneratorService(bool generation_allowed, Texts texts, RandomFill random = {});

  Task<GeneratedPassword> generate(const PasswordGenOptions& options = {}) override;
  Task<GeneratedPassword> generate_passphrase(const PassphraseGenOptions& options) override;
  Task<int> evaluate_score(const base::SecretString& password) override;

 private:
  // A uniform value below `bound` (at most 256), by rejection.
  std::optional<std::uint32_t> uniform(std::uint32_t bound);

  bool generation_allowed_;
  Texts texts_;
  RandomFill random_;
};

// Whether this build lets the stub generate (test builds).
bool stub_generation_allowed() noexcept;

struct ShareEnvelopeOutcome {
  std::string envelope;
  base::SecretString share_key;
};

class ItemShareService {
 public:
  virtual ~ItemShareService() = default;
  virtual Task<ShareEnvelopeOutcome> create_envelope(const std::string& item_id, std::uint64_t lifetime_seconds) = 0;
  virtual Task<base::SecretString> open_envelope(const std::string& envelope, const base::SecretString& share_key) = 0;
  virtual Task<std::string> import_to_vault(const std::string& envelope, const base::SecretString& share_key) = 0;
};

class UnconfiguredItemShareService final : public ItemShareService {
 public:
  Task<ShareEnvelopeOutcome> create_envelope(const std::string& item_id, std::uint64_t lifetime_seconds) override;
  Task<base::SecretString> open_envelope(const std::string& envelope, const base::SecretString& share_key) override;
  Task<std::string> import_to_vault(const std::string& envelope, const base::SecretString& share_key) override;
};

struct ImportOutcome {
  std::int64_t imported = 0;
  std::int64_t skipped = 0;
  std::vector<std::string> skipped_details;
  // Items of an earlier import or restore that did not finish, taken back
  // before this one began; none when nothing was left.
  std::optional<std::int64_t> earlier_import_taken_back{};
  friend bool operator==(const ImportOutcome&, const ImportOutcome&) = default;
};

// How far the import running now has come: its entries and attached files
// stored of all it holds. A total below 1: nothing counted (yet).
struct ImportProgress {
  std::int64_t done = 0;
  std::int64_t total = 0;
  friend bool operator==(const ImportProgress&, const ImportProgress&) = default;
};

// One login of a browser's CSV export as the UI read it; an empty text is
// a value not given.
struct SavedLogin {
  base::SecretString name;
  base::SecretString url;
  base::SecretString username;
  base::SecretString password;
  base::SecretString note;
  base::SecretString totp;
};

class ImportService {
 public:
  virtual ~ImportService() = default;
  // Stored as an import: what the vault holds already is skipped and counted.
  virtual Task<ImportOutcome> import_saved_logins(const std::vector<SavedLogin>& logins);
  // Answered while an import runs; an importer that counts nothing gives 0 of 0.
  virtual Task<ImportProgress> progress();
  virtual Task<ImportOutcome> import_kdbx(const std::vector<std::uint8_t>& database,
                                          const std::optional<base::SecretBytes>& key_file,
                                          const base::SecretString& password) = 0;
  virtual Task<ImportOutcome> import_last_pass_csv(const base::SecretString& csv) = 0;
  virtual Task<ImportOutcome> import_bitwarden_json(const base::SecretString& json) = 0;
  virtual Task<ImportOutcome> import_1pif(const base::SecretString& text) = 0;
  virtual Task<ImportOutcome> import_1pux(const base::SecretBytes& archive) = 0;
  virtual Task<ImportOutcome> import_cxf_json(const base::SecretString& json) = 0;
};

class UnconfiguredImportService final : public ImportService {
 public:
  Task<ImportOutcome> import_kdbx(const std::vector<std::uint8_t>& database,
                                  const std::optional<base::SecretBytes>& key_file,
                                  const base::SecretString& password) override;
  Task<ImportOutcome> import_last_pass_csv(const base::SecretString& csv) override;
  Task<ImportOutcome> import_bitwarden_json(const base::SecretString& json) override;
  Task<ImportOutcome> import_1pif(const base::SecretString& text) override;
  Task<ImportOutcome> import_1pux(const base::SecretBytes& archive) override;
  Task<ImportOutcome> import_cxf_json(const base::SecretString& json) override;
};

extern const state::ServiceProvider<TotpService> totp_service_provider;
extern const state::ServiceProvider<PasswordGeneratorService> password_generator_service_provider;
extern const state::ServiceProvider<ItemShareService> item_share_service_provider;
extern const state::ServiceProvider<ImportService> import_service_provider;

}  // namespace app_core::services
