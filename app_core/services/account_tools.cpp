/*
 * Supplies the defaults behind the four account tool services, which answer without a core. The
 * one-time code stub returns a fixed placeholder, the generator builds secrets from the small
 * pools below, and sharing and importing refuse their calls. Both generating methods first test
 * whether the build allows them, then draw characters, words and digits through one rejection
 * sampler over the random source given at construction. A failed draw ends the whole generation
 * with an error, so no partly random secret is returned. Results are handed back as tasks that are
 * already complete, and the providers at the end create the services.
 */
#include "app_core/services/account_tools.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <utility>

#include "app_core/services/preferences_providers.hpp"
#include "base/random.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace app_core::services {

namespace {

constexpr std::string_view lower_pool = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view upper_pool = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Also indexed directly by the passphrase digit, which draws below 10, so it must keep ten
// characters.
constexpr std::string_view digit_pool = "0123456789";
constexpr std::string_view symbol_pool = "!@#$%^&*()-_=+[]{};:,.<>?";
constexpr std::string_view ambiguous = "01lIO";
// Lower-case ASCII and never empty: capitalising changes only the first byte of a word.
constexpr std::array<std::string_view, 20> stub_words = {
    "amber",   "bridge", "cobalt", "dust",   "echo",   "frosty", "glade",  "harbor", "ivory", "jade",
    "lantern", "meadow", "nimbus", "orchid", "pebble", "quartz", "silver", "tide",   "umber", "vortex"};
constexpr std::string_view share_not_wired = "ItemShareService not wired to FFI";
constexpr std::string_view import_not_wired = "ImportService not wired to FFI";

// All four classes give 26 + 26 + 10 + 25 = 87 characters; avoiding the ambiguous ones leaves 82.
// Each class keeps some characters after that removal, so the pool is empty only when no class was
// chosen. Its size must stay within the 256 values that uniform() can draw from.
std::string password_pool(const PasswordGenOptions& options) {
  std::string pool;
  if (options.lowercase) pool += lower_pool;
  if (options.uppercase) pool += upper_pool;
  if (options.digits) pool += digit_pool;
  if (options.symbols) pool += symbol_pool;
  if (options.avoid_ambiguous) std::erase_if(pool, [](char c) { return ambiguous.find(c) != std::string_view::npos; });
  return pool;
}

bool system_random(std::span<std::uint8_t> out) { return base::fill_random(out).has_value(); }

}  // namespace

// Succeeds for whatever secret it is given, so with this stub totp_secret_valid() accepts any text
// that is not blank.
Task<TotpResult> StubTotpService::generate(const base::SecretString&) {
  return async::ready_future<TotpResult, ServiceError>(TotpResult{base::SecretString("------"), 0, 30});
}

Task<bool> totp_secret_valid(TotpService& service, const base::SecretString& secret) {
  const auto text = secret.view();
  // An empty secret counts as blank, since all_of holds for an empty range. The cast is needed
  // because isspace is undefined for negative char values, which bytes above 127 may be.
  const bool blank =
      std::all_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  if (blank) return async::ready_future<bool, ServiceError>(false);
  // An error from the service becomes the answer false, not a failed task, so callers need only
  // read the bool.
  return service.generate(secret).then(
      nullptr, [](Task<TotpResult>::Result result) -> std::expected<bool, ServiceError> { return result.has_value(); });
}

// Decided when this source is compiled: the macro must be defined and non-zero here. Undefined or
// 0 both give false, so generation stays off unless a build asks for it.
bool stub_generation_allowed() noexcept {
#if defined(ORBALEN_STUB_GENERATORS) && ORBALEN_STUB_GENERATORS
  return true;
#else
  return false;
#endif
}

// An empty function selects the system's random source; tests can pass their own bytes to get a
// predictable result.
StubPasswordGeneratorService::StubPasswordGeneratorService(bool generation_allowed, Texts texts, RandomFill random)
    : generation_allowed_(generation_allowed),
      texts_(std::move(texts)),
      random_(random ? std::move(random) : RandomFill(system_random)) {}

// Needs a bound from 1 to 256: zero would divide by zero, and above 256 the limit would be 0 and
// no byte would ever be accepted. None means the random source failed.
std::optional<std::uint32_t> StubPasswordGeneratorService::uniform(std::uint32_t bound) {
  // The largest multiple of `bound` that fits a byte: values above it would skew the draw.
  const std::uint32_t limit = 256 - 256 % bound;
  for (;;) {
    std::uint8_t byte = 0;
    if (!random_(std::span(&byte, 1))) return std::nullopt;
    // With a bound of 10 the limit is 250: bytes 250 to 255 are redrawn, otherwise 0 to 5 would
    // come up more often than 6 to 9. With 87 the limit is 174, so byte 100 gives index 13 and
    // byte 200 is redrawn.
    if (byte < limit) return byte % bound;
  }
}

Task<GeneratedPassword> StubPasswordGeneratorService::generate(const PasswordGenOptions& options) {
  if (!generation_allowed_) return refused_task<GeneratedPassword>(generator_not_wired_message);
  const auto pool = password_pool(options);
  // Must come before the loop, as uniform() can't take a bound of 0. The text is fetched at this
  // moment, so it follows the current language.
  if (pool.empty()) return refused_task<GeneratedPassword>(texts_().generator_no_character_class());
  base::SecretString password;
  for (std::int64_t i = 0; i < options.length; ++i) {
    const auto pick = uniform(static_cast<std::uint32_t>(pool.size()));
    if (!pick) return refused_task<GeneratedPassword>("random source failed");
    password.append(std::string_view(&pool[*pick], 1));
  }
  // Rated by length alone: 11 gives 2, 12 to 15 give 3, and 16 or more give 4.
  const int score = options.length < 12 ? 2 : options.length < 16 ? 3 : 4;
  return async::ready_future<GeneratedPassword, ServiceError>(GeneratedPassword{std::move(password), score});
}

// Picks the words first, then adds the digit, and joins last, so the digit sits at the end of a
// word and never after a separator. With "-" as separator a result may read "amber-tide7-jade".
Task<GeneratedPassword> StubPasswordGeneratorService::generate_passphrase(const PassphraseGenOptions& options) {
  if (!generation_allowed_) return refused_task<GeneratedPassword>(generator_not_wired_message);
  std::vector<base::SecretString> words;
  for (std::int64_t i = 0; i < options.word_count; ++i) {
    // Bytes 240 and above are redrawn, as 240 is the largest multiple of 20 in a byte.
    const auto pick = uniform(static_cast<std::uint32_t>(stub_words.size()));
    if (!pick) return refused_task<GeneratedPassword>("random source failed");
    base::SecretString word(stub_words[*pick]);
    if (options.capitalize) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    words.emplace_back(word);
  }
  // With no words there is nothing to carry the digit, and uniform() would get a bound of 0.
  if (options.include_number && !words.empty()) {
    const auto which = uniform(static_cast<std::uint32_t>(words.size()));
    const auto digit = uniform(10);
    if (!which || !digit) return refused_task<GeneratedPassword>("random source failed");
    words[*which].append(std::string_view(&digit_pool[*digit], 1));
  }
  base::SecretString phrase;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) phrase.append(options.separator);
    phrase.append(words[i].view());
  }
  const int score = options.word_count < 4 ? 2 : 4;
  return async::ready_future<GeneratedPassword, ServiceError>(GeneratedPassword{std::move(phrase), score});
}

// Works in every build, as it hands out no secret. It judges length alone and stops at 3, while
// generated passwords can reach 4.
Task<int> StubPasswordGeneratorService::evaluate_score(const base::SecretString& password) {
  // Characters, not bytes: a lead byte starts each UTF-8 character.
  const auto text = password.view();
  // Continuation bytes have the form 10xxxxxx and are skipped: "é" is the two bytes C3 A9 and
  // counts once.
  const auto length =
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  const int score = length < 8 ? 0 : length < 12 ? 1 : length < 16 ? 2 : 3;
  return async::ready_future<int, ServiceError>(score);
}

Task<ShareEnvelopeOutcome> UnconfiguredItemShareService::create_envelope(const std::string&, std::uint64_t) {
  return refused_task<ShareEnvelopeOutcome>(share_not_wired);
}
Task<base::SecretString> UnconfiguredItemShareService::open_envelope(const std::string&, const base::SecretString&) {
  return refused_task<base::SecretString>(share_not_wired);
}
Task<std::string> UnconfiguredItemShareService::import_to_vault(const std::string&, const base::SecretString&) {
  return refused_task<std::string>(share_not_wired);
}

Task<ImportOutcome> UnconfiguredImportService::import_kdbx(const std::vector<std::uint8_t>&,
                                                           const std::optional<base::SecretBytes>&,
                                                           const base::SecretString&) {
  return refused_task<ImportOutcome>(import_not_wired);
}
Task<ImportOutcome> UnconfiguredImportService::import_last_pass_csv(const base::SecretString&) {
  return refused_task<ImportOutcome>(import_not_wired);
}
Task<ImportOutcome> UnconfiguredImportService::import_bitwarden_json(const base::SecretString&) {
  return refused_task<ImportOutcome>(import_not_wired);
}
Task<ImportOutcome> UnconfiguredImportService::import_1pif(const base::SecretString&) {
  return refused_task<ImportOutcome>(import_not_wired);
}
Task<ImportOutcome> UnconfiguredImportService::import_1pux(const base::SecretBytes&) {
  return refused_task<ImportOutcome>(import_not_wired);
}
// A default in the base class, so an importer that doesn't override it refuses saved logins, while
// its other imports work as it defines them.
Task<ImportOutcome> ImportService::import_saved_logins(const std::vector<SavedLogin>&) {
  return refused_task<ImportOutcome>(import_not_wired);
}

Task<ImportProgress> ImportService::progress() { return Task<ImportProgress>::ready(ImportProgress{}); }

Task<ImportOutcome> UnconfiguredImportService::import_cxf_json(const base::SecretString&) {
  return refused_task<ImportOutcome>(import_not_wired);
}

}  // namespace app_core::services

namespace app_core::services {

const state::ServiceProvider<TotpService> totp_service_provider("totpServiceProvider",
                                                                [](state::Watch&) -> std::shared_ptr<TotpService> {
                                                                  return std::make_shared<StubTotpService>();
                                                                });

const state::ServiceProvider<PasswordGeneratorService> password_generator_service_provider(
    "passwordGeneratorServiceProvider", [](state::Watch& watch) -> std::shared_ptr<PasswordGeneratorService> {
      // The service keeps this plain pointer inside its text function, so the scope must outlive
      // the service. The locale is read at each call, not once when the service is made.
      auto* scope = &watch.scope();
      return std::make_shared<StubPasswordGeneratorService>(
          stub_generation_allowed(), [scope]() -> const l10n::AppLocalizations& {
            return l10n::AppLocalizations::of_chinese(scope->read(locale_provider) == AppLocale::Zh);
          });
    });

const state::ServiceProvider<ItemShareService> item_share_service_provider(
    "itemShareServiceProvider", [](state::Watch&) -> std::shared_ptr<ItemShareService> {
      return std::make_shared<UnconfiguredItemShareService>();
    });

const state::ServiceProvider<ImportService> import_service_provider(
    "importServiceProvider",
    [](state::Watch&) -> std::shared_ptr<ImportService> { return std::make_shared<UnconfiguredImportService>(); });

}  // namespace app_core::services
