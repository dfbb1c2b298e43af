// The feedback form's one request: a multipart POST to the maker's
// "/feedback" endpoint with the message, reply address, category, facts
// about the installation, the captcha's pass token and the screenshots.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/async/future.hpp"
#include "app_core/services/service_error.hpp"

namespace app_core::services {

struct FeedbackImage {
  std::string name;  // the file name, without folders
  std::vector<std::uint8_t> bytes;
};

enum class FeedbackCategory : std::uint8_t { Suggestion, Bug, Sync, Other };
std::string_view name_of(FeedbackCategory category) noexcept;

// The endpoint's message, "ob:feedback_rate_limited", "ob:feedback_failed",
// or a transport failure's text; the endpoint's two refusals also as a cause.
struct FeedbackError {
  std::string message;
  ErrorCause cause = ErrorCause::None;
  friend bool operator==(const FeedbackError&, const FeedbackError&) = default;
};

using FeedbackTask = async::Future<std::string, FeedbackError>;

struct FeedbackRequest {
  std::optional<std::string> app_version;
  std::string captcha;
  FeedbackCategory category = FeedbackCategory::Other;
  std::string content;
  std::string email;
  std::vector<FeedbackImage> images;
  std::string os_version;
  bool zh = false;  // the app's language, for "Accept-Language"
};

struct FeedbackOptions {
  std::string api_base;
  std::vector<std::string> extra_ca_files;  // beside the system's and the start-up's roots
  std::chrono::milliseconds response_start_limit{60000};
};

class FeedbackService {
 public:
  explicit FeedbackService(FeedbackOptions options) : options_(std::move(options)) {}
  // Completes with the new feedback's id.
  FeedbackTask submit(FeedbackRequest request) const;

  // The answer turned into the id or the error (status and body as received).
  static std::expected<std::string, FeedbackError> read_answer(long status, std::string_view body);

 private:
  FeedbackOptions options_;
};

}  // namespace app_core::services
