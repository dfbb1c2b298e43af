// The feedback form's rules, apart from its page: the category, texts and
// screenshots it holds, the sync prefill, adding screenshots (at most
// three, each at most 5 MiB, the size checked before a file is read),
// validation before the captcha, and one submission through the feedback
// service. Late results after the page closed change nothing.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app_core/async/future.hpp"
#include "app_core/services/feedback_service.hpp"
#include "app_core/services/vault_service.hpp"
#include "app_core/state/providers.hpp"
#include "generated/app_core/l10n/app_localizations.hpp"

namespace vault_ui::settings {

inline constexpr std::size_t max_feedback_screenshots = 3;
inline constexpr std::uint64_t max_screenshot_bytes = 5'242'880;

// Why a chosen file could not be read: grown past the limit since it was
// chosen, else a failure told in words for the error toast.
struct ScreenshotReadError {
  bool too_large = false;
  std::string text;
};
using ScreenshotRead = std::expected<std::vector<std::uint8_t>, ScreenshotReadError>;

// A chosen file before it is read: its name alone (never its folders) and
// its size, so a file too large is refused without loading it.
struct ScreenshotCandidate {
  std::string name;
  std::uint64_t size = 0;
  std::function<ScreenshotRead(std::uint64_t limit)> read;
};

// A file on disk as a candidate; `read` refuses more than `limit` bytes.
ScreenshotCandidate screenshot_from_file(const std::string& path);

using FeedbackImagePicker = std::function<app_core::services::Task<std::vector<ScreenshotCandidate>>()>;
// The captcha step: the pass token, or none when the user gave up.
using CaptchaStep = std::function<app_core::async::Future<std::optional<std::string>, std::monostate>()>;
using FeedbackSubmit = std::function<app_core::services::FeedbackTask(app_core::services::FeedbackRequest)>;

// The screenshot picker the page uses; a test or another platform puts its own in place.
extern const app_core::state::StateProvider<FeedbackImagePicker> feedback_image_picker_provider;

enum class FeedbackToastKind : std::uint8_t { plain, error };
struct FeedbackToast {
  FeedbackToastKind kind = FeedbackToastKind::plain;
  std::string text;
  friend bool operator==(const FeedbackToast&, const FeedbackToast&) = default;
};

struct FeedbackFormParts {
  CaptchaStep captcha;
  FeedbackSubmit submit;
  FeedbackImagePicker pick;
  std::optional<std::string> app_version;  // none until known
  std::string os_version;
  const app_core::l10n::AppLocalizations* texts = nullptr;
  std::function<void(const FeedbackToast&)> toast = [](const FeedbackToast&) {};
  std::function<void()> leave = [] {};  // back to where the page was opened from
};

class FeedbackForm {
 public:
  FeedbackForm(FeedbackFormParts parts, std::optional<std::string> diagnostics);
  ~FeedbackForm();
  FeedbackForm(const FeedbackForm&) = delete;
  FeedbackForm& operator=(const FeedbackForm&) = delete;

  // Once, when the page first has its dependencies: a sync report with the
  // diagnostics. Later calls change nothing.
  void prefill();

  app_core::services::FeedbackCategory category() const noexcept { return category_; }
  void set_category(app_core::services::FeedbackCategory category);
  const std::string& details() const noexcept { return details_; }
  void set_details(std::string text) { details_ = std::move(text); }
  const std::string& email() const noexcept { return email_; }
  void set_email(std::string text) { email_ = std::move(text); }
  const std::vector<app_core::services::FeedbackImage>& screenshots() const noexcept { return screenshots_; }
  bool can_add_screenshot() const noexcept { return screenshots_.size() < max_feedback_screenshots; }
  void remove_screenshot(std::size_t index);
  bool sending() const noexcept { return sending_; }

  void add_images();
  void submit();
  // The page closed: nothing that finishes later shows or changes anything.
  void close();

  // Told after every change the page shows.
  std::function<void()> on_changed = [] {};

 private:
  void toast(FeedbackToastKind kind, std::string text) const;
  void take_candidates(std::vector<ScreenshotCandidate> candidates);
  void send(std::string token);

  FeedbackFormParts parts_;
  std::optional<std::string> diagnostics_;
  bool diagnostics_applied_ = false;
  app_core::services::FeedbackCategory category_ = app_core::services::FeedbackCategory::Suggestion;
  std::string details_;
  std::string email_;
  std::vector<app_core::services::FeedbackImage> screenshots_;
  bool sending_ = false;
  bool asking_captcha_ = false;
  std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
};

// White space trimmed from both ends.
std::string trimmed_text(std::string_view text);

}  // namespace vault_ui::settings
