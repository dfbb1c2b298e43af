/*
 * Reads the app's remote configuration (minimum version, latest release, announcement), keeps it
 * in the preferences, and compares versions to tell whether an update is offered or required. The
 * notifier starts from the cached text, so the last known configuration is there before any fetch.
 * A refresh races the request against a time limit; a complete 200 answer is parsed, put in force,
 * passed to the listener and then stored, followed by the time of the fetch. That time decides
 * whether refresh_if_stale() fetches again. The cache and the server's answer go through the same
 * parser, so the written form must stay readable by it.
 */
#include "app_core/services/app_config.hpp"

#include <cmath>

#include <QString>

#include <fmt/format.h>

#include "app_core/net/http_failure.hpp"
#include "app_core/net/https_client.hpp"
#include "app_core/services/preferences_service.hpp"
#include "base/json/value.hpp"
#include "base/log.hpp"

namespace app_core::services {
namespace app_config_detail {

using Read = std::expected<std::optional<std::string>, std::string>;

// Goes through QString so that Unicode white space is trimmed too, not just ASCII blanks.
std::string trimmed(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().toStdString();
}

// A text or null; any other kind makes the record unreadable.
Read text_or_null(const base::json::Object& object, std::string_view key) {
  const auto* value = object.find(key);
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  // A text of blanks alone becomes empty here, which the callers treat like a missing one.
  if (const auto* text = value->if_string()) return std::optional<std::string>(trimmed(text->view()));
  return std::unexpected("\"" + std::string(key) + "\" is not a text");
}

// The text form of any value, for the announcement's fields.
std::string text_form(const base::json::Object& object, std::string_view key, std::string absent) {
  const auto* value = object.find(key);
  if (value == nullptr || value->is_null()) return absent;
  if (const auto* text = value->if_string()) return std::string(text->view());
  if (const auto* flag = value->if_bool()) return *flag ? "true" : "false";
  if (const auto* number = value->if_signed()) return std::to_string(*number);
  if (const auto* number = value->if_unsigned()) return std::to_string(*number);
  if (const auto* number = value->if_double()) return fmt::format("{}", *number);
  return std::string(base::json::write_value(*value).view());
}

// Takes lower-case hex only, so release_from() lowers the text before it asks.
bool is_digest(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Zero, negative numbers, fractions and anything above INT64_MAX give none, so a bad size only
// hides the size and doesn't spoil the release.
std::optional<std::int64_t> positive_integer(const base::json::Value* value) {
  if (value == nullptr) return std::nullopt;
  if (const auto* number = value->if_signed(); number && *number >= 1) return *number;
  if (const auto* number = value->if_unsigned();
      number && *number >= 1 && *number <= static_cast<std::uint64_t>(INT64_MAX))
    return static_cast<std::int64_t>(*number);
  return std::nullopt;
}

// Has three outcomes. A field of the wrong kind is an error, which makes the whole configuration
// unreadable. A missing or malformed version, address or digest gives no release, and the rest of
// the configuration still counts. Otherwise the release is complete, with notes and size as
// optional extras.
std::expected<std::optional<LatestRelease>, std::string> release_from(const base::json::Object& object) {
  auto version = text_or_null(object, "version");
  auto url = text_or_null(object, "url");
  auto sha = text_or_null(object, "sha256");
  if (!version) return std::unexpected(version.error());
  if (!url) return std::unexpected(url.error());
  if (!sha) return std::unexpected(sha.error());
  LatestRelease release;
  release.version = version->value_or("");
  release.url = url->value_or("");
  release.sha256 = QString::fromStdString(sha->value_or("")).toLower().toStdString();
  // From here on a release that is handed out has a version that parses, an https address and a
  // full digest. Code that offers the download can build on these three.
  if (release.version.empty() || !parse_version(release.version)) return std::optional<LatestRelease>();
  if (!release.url.starts_with("https://")) return std::optional<LatestRelease>();
  if (!is_digest(release.sha256)) return std::optional<LatestRelease>();
  // Read only once the release has passed the tests above, so notes of the wrong kind matter only
  // for a release that would be offered.
  auto notes = text_or_null(object, "notes");
  if (!notes) return std::unexpected(notes.error());
  if (*notes && !(*notes)->empty()) release.notes = **notes;
  release.size = positive_integer(object.find("size"));
  return std::optional<LatestRelease>(std::move(release));
}

Announcement announcement_from(const base::json::Object& object) {
  return Announcement{text_form(object, "id", ""), text_form(object, "text", ""), text_form(object, "level", "info"),
                      text_form(object, "url", "")};
}

// Uses the same keys as release_from(); a key changed on one side only would lose the release when
// the cache is read back. Absent size and notes are left out.
base::json::Value release_json(const LatestRelease& release) {
  base::json::Object object;
  object.insert_or_assign("version", std::string_view(release.version));
  object.insert_or_assign("url", std::string_view(release.url));
  object.insert_or_assign("sha256", std::string_view(release.sha256));
  if (release.size) object.insert_or_assign("size", *release.size);
  if (release.notes) object.insert_or_assign("notes", std::string_view(*release.notes));
  return object;
}

base::json::Value announcement_json(const Announcement& announcement) {
  base::json::Object object;
  object.insert_or_assign("id", std::string_view(announcement.id));
  object.insert_or_assign("text", std::string_view(announcement.text));
  object.insert_or_assign("level", std::string_view(announcement.level));
  object.insert_or_assign("url", std::string_view(announcement.url));
  return object;
}

}  // namespace app_config_detail

std::optional<std::string> LatestRelease::size_label() const {
  if (!size) return std::nullopt;
  // Counts in units of 1024 × 1024 bytes and rounds to the nearest whole one: 52953088 bytes are
  // 50.5 units and show as "51 MB".
  return fmt::format("{} MB", std::llround(static_cast<double>(*size) / 1048576.0));
}

// Accepts one to four dot-separated numbers and drops a build suffix: "1.2.3+45" gives 1, 2, 3.
// Signs, letters and empty pieces are refused, so "1.2.", "1..2" and "1.2.3-beta" all give none.
std::optional<Version> parse_version(std::optional<std::string_view> text) {
  if (!text || text->empty()) return std::nullopt;
  const std::string core = app_config_detail::trimmed(text->substr(0, text->find('+')));
  Version parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = core.find('.', start);
    const std::string piece = core.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // At most 18 digits, so a number never overflows.
    if (piece.empty() || piece.size() > 18) return std::nullopt;
    for (char c : piece)
      if (c < '0' || c > '9') return std::nullopt;
    parts.push_back(std::stoll(piece));
    if (parts.size() > 4) return std::nullopt;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Missing parts count as 0, so 1.2 equals 1.2.0, and parts compare as numbers, so 1.10 is newer
// than 1.9.
int compare_versions(const Version& a, const Version& b) {
  const std::size_t length = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < length; ++i) {
    const std::int64_t x = i < a.size() ? a[i] : 0;
    const std::int64_t y = i < b.size() ? b[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// An unreadable version on either side means no update. The build suffix doesn't count: running
// "1.2.0+7" with "1.2.0" on offer gives false.
bool AppConfig::has_update(std::string_view current) const {
  if (!latest) return false;
  const auto running = parse_version(current);
  const auto offered = parse_version(latest->version);
  return running && offered && compare_versions(*offered, *running) > 0;
}

// True only when the running version is strictly below the minimum; the minimum itself is still
// accepted. If either version can't be read the answer is false, so a malformed minimum locks
// nobody out.
bool AppConfig::needs_update(std::string_view current) const {
  const auto running = parse_version(current);
  const auto minimum = min_version ? parse_version(*min_version) : std::nullopt;
  return running && minimum && compare_versions(*running, *minimum) < 0;
}

std::expected<AppConfig, std::string> app_config_from_json(const base::json::Object& object) {
  AppConfig config;
  auto minimum = app_config_detail::text_or_null(object, "min_version");
  if (!minimum) return std::unexpected(minimum.error());
  if (*minimum && !(*minimum)->empty()) config.min_version = **minimum;
  // A "latest" that is missing, null or not an object means no release. Only a wrong kind of field
  // inside the object fails the whole configuration.
  if (const auto* latest = object.find("latest"); latest && latest->is_object()) {
    auto release = app_config_detail::release_from(*latest->if_object());
    if (!release) return std::unexpected(release.error());
    config.latest = std::move(*release);
  }
  if (const auto* announcement = object.find("announcement"); announcement && announcement->is_object()) {
    config.announcement = app_config_detail::announcement_from(*announcement->if_object());
  }
  return config;
}

std::expected<AppConfig, std::string> app_config_from_text(std::string_view text) {
  auto value = base::json::parse_value(text);
  if (!value) return std::unexpected(std::string("the answer is not JSON"));
  if (!value->is_object()) return std::unexpected(std::string("the answer is not a JSON object"));
  return app_config_from_json(*value->if_object());
}

// Absent parts are written as null, which app_config_from_json() reads as absent again, so the
// cached text restores the same state.
std::string app_config_to_text(const AppConfig& config) {
  base::json::Object object;
  object.insert_or_assign("min_version", config.min_version ? base::json::Value(std::string_view(*config.min_version))
                                                            : base::json::Value());
  object.insert_or_assign("latest",
                          config.latest ? app_config_detail::release_json(*config.latest) : base::json::Value());
  object.insert_or_assign("announcement", config.announcement
                                              ? app_config_detail::announcement_json(*config.announcement)
                                              : base::json::Value());
  return std::string(base::json::write_value(object).view());
}

// The cache is read through the member, since the parameter has been moved from by then; this
// needs preferences_ to be declared before config_.
AppConfigNotifier::AppConfigNotifier(std::string api_base, std::shared_ptr<PreferencesService> preferences,
                                     std::shared_ptr<net::HttpsClient> client, time::TimerScheduler& timers,
                                     std::string platform)
    : api_base_(std::move(api_base)),
      preferences_(std::move(preferences)),
      client_(std::move(client)),
      timers_(timers),
      platform_(std::move(platform)),
      config_(load(preferences_.get())) {}

AppConfigNotifier::~AppConfigNotifier() { *alive_ = false; }

// No preferences, no cached text and an unreadable cache all give the empty configuration, which
// offers and demands no update, so a damaged cache can't stop the start.
AppConfig AppConfigNotifier::load(const PreferencesService* preferences) {
  if (preferences == nullptr) return {};
  const auto cached = preferences->app_config_json();
  if (!cached || cached->empty()) return {};
  return app_config_from_text(*cached).value_or(AppConfig{});
}

// Gives true only when a new configuration was read and stored. Failures are turned into false,
// and the configuration in force stays as it was unless a valid answer arrived.
Task<bool> AppConfigNotifier::refresh() {
  // No configured address, no fetch (a relative URL would only fail later).
  if (!preferences_ || !client_ || api_base_.empty()) return Task<bool>::ready(false);
  net::HttpRequest request;
  request.url = api_base_ + "/app/config?platform=" + platform_;
  // Whichever comes first, the answer or the limit, settles the refresh.
  async::Promise<std::optional<net::HttpResponse>, ServiceError> settled;
  // Shared by both continuations below, which keeps the timer alive after this method returns
  // until the refresh is settled.
  auto timer = std::make_shared<time::Timer>(timers_);
  timer->start_once(fetch_limit_, [settled]() mutable {
    settled.complete(std::unexpected(ServiceError{"TimeoutException: no complete answer in time"}));
  });
  client_->send(std::move(request)).then(nullptr, [settled, timer](net::HttpTask::Result result) mutable {
    timer->cancel();
    if (!result) {
      settled.complete(std::unexpected(net::service_error_of(result.error())));
      return;
    }
    settled.complete(std::optional<net::HttpResponse>(std::move(*result)));
  });
  return settled.future().then(
      nullptr,
      [this, alive = std::weak_ptr<bool>(alive_),
       timer](async::Future<std::optional<net::HttpResponse>, ServiceError>::Result result) -> Task<bool> {
        // The weak pointer expires with the notifier, so this test must come before any use of a
        // member: the answer can arrive after the notifier is gone.
        if (alive.expired()) return Task<bool>::ready(false);
        if (!result) {
          base::log_line("[Orbalen] app config fetch skipped: " + result.error().message);
          return Task<bool>::ready(false);
        }
        // Another status leaves the configuration, the cache and the fetch time untouched, so a
        // stale configuration stays due for a refresh.
        if ((*result)->status != 200) return Task<bool>::ready(false);
        return accept(std::move((*result)->body));
      });
}

// Parses before changing anything, so a malformed body leaves the old configuration in place. A
// valid one takes effect and reaches the listener before it is stored; a failed write gives false,
// but the new configuration stays in force for this run.
Task<bool> AppConfigNotifier::accept(std::string body) {
  auto read = app_config_from_text(body);
  if (!read) {
    base::log_line("[Orbalen] app config fetch skipped: " + read.error());
    return Task<bool>::ready(false);
  }
  config_ = std::move(*read);
  if (listener_) listener_(config_);
  const std::int64_t now = timers_.clock().unix_ms();
  // The steps below hold this copy instead of `this`, so the writes can finish even if the
  // notifier is destroyed meanwhile.
  auto preferences = preferences_;
  return preferences->set_app_config_json(app_config_to_text(config_))
      .then(nullptr,
            [preferences, now](Task<void>::Result written) -> Task<void> {
              if (!written) return Task<void>::failed(written.error());
              // The time is written only after the text was stored. If that write fails the old
              // time remains, and the next stale check can fetch again.
              return preferences->set_app_config_fetched_at(now);
            })
      .then(nullptr, [](Task<void>::Result written) {
        if (written) return true;
        base::log_line("[Orbalen] app config fetch skipped: " + written.error().message);
        return false;
      });
}

Task<void> AppConfigNotifier::refresh_if_stale() {
  if (!preferences_) return done_task();
  const std::int64_t age = timers_.clock().unix_ms() - preferences_->app_config_fetched_at();
  // An age equal to the limit already counts as stale.
  if (age < app_config_stale_after_ms) return done_task();
  // The outcome is dropped on purpose, as refresh() reports its failures itself; the caller learns
  // only that the attempt is over.
  return refresh().then(nullptr, [](Task<bool>::Result) {});
}

}  // namespace app_core::services
