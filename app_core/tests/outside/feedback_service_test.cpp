#include "app_core/services/feedback_service.hpp"

#include <gtest/gtest.h>

#include "app_core/tests/gui_test_support.hpp"
#include "base/tests/temp_dir.hpp"
#include "watchtower_core/tests/https/https_stand_in.hpp"

namespace feedback_service_test {

using app_core::services::ErrorCause;
using app_core::services::FeedbackError;
using app_core::services::FeedbackService;

// A text in detail.message wins over the status, so 429 with "slow down" gives that text.
// Otherwise the status decides: 429 becomes the rate limit key and the other failures the general
// one, even when detail is a plain string or its message is the number 3.
TEST(FeedbackService, AnswerTable) {
  struct Case {
    long status;
    std::string body;
    std::expected<std::string, FeedbackError> result;
  };
  const std::vector<Case> cases = {
      {201, R"({"id": "fb_1", "x": 2})", "fb_1"},
      {429, R"({"detail": {"message": "slow down"}})", std::unexpected(FeedbackError{"slow down"})},
      {429, "", std::unexpected(FeedbackError{"ob:feedback_rate_limited", ErrorCause::FeedbackRateLimited})},
      {500, "<html>oops</html>", std::unexpected(FeedbackError{"ob:feedback_failed", ErrorCause::FeedbackFailed})},
      {400, R"({"detail": "bad"})", std::unexpected(FeedbackError{"ob:feedback_failed", ErrorCause::FeedbackFailed})},
      {400, R"({"detail": {"message": 3}})",
       std::unexpected(FeedbackError{"ob:feedback_failed", ErrorCause::FeedbackFailed})},
  };
  for (const auto& c : cases) EXPECT_EQ(FeedbackService::read_answer(c.status, c.body), c.result) << c.body;
  // A success status does not make an answer valid: the id must be present and be a string. Only
  // the start of the message is compared, since the rest may vary with the body.
  for (const std::string& body : {std::string(), std::string("[1]"), std::string(R"({"id": 5})")}) {
    const auto answer = FeedbackService::read_answer(200, body);
    ASSERT_FALSE(answer.has_value()) << body;
    EXPECT_TRUE(answer.error().message.starts_with("FormatException")) << answer.error().message;
  }
}

TEST(FeedbackService, SendsToTheEndpointAndReadsTheId) {
  app_core::testing::ensure_application();
  base::testing::TempDir dir("feedback");
  test_support::HttpsStandIn stand_in(dir.path(), [](const test_support::StandInRequest&) {
    return test_support::StandInReply{201, R"({"id": "fb_42"})"};
  });
  FeedbackService service({stand_in.origin(), {stand_in.ca_file().string()}});
  app_core::services::FeedbackRequest request;
  request.captcha = "token";
  request.content = "hello";
  request.email = "a@b.c";
  request.zh = true;
  const auto answer = app_core::testing::wait_for(service.submit(request));
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, (std::expected<std::string, FeedbackError>("fb_42")));
  const auto requests = stand_in.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/feedback");
  EXPECT_EQ(requests[0].headers.at("accept-language"), "zh");
  // Only the start is compared because the boundary that follows is not fixed by the test.
  EXPECT_TRUE(requests[0].headers.at("content-type").starts_with("multipart/form-data; boundary="));
}

TEST(FeedbackService, TransportFailuresPassAsTheyAre) {
  app_core::testing::ensure_application();
  // Nothing is expected to listen on port 1 of the loopback address, so the connection itself
  // fails. The answer still arrives, with the error inside it.
  FeedbackService service({"https://127.0.0.1:1", {}});
  const auto answer = app_core::testing::wait_for(service.submit({}));
  ASSERT_TRUE(answer.has_value());
  ASSERT_FALSE(answer->has_value());
  EXPECT_FALSE(answer->error().message.starts_with("ob:"));
  FeedbackService plain({"http://example.com", {}});
  EXPECT_EQ(app_core::testing::wait_for(plain.submit({}))->error().message, "refused: not an https address");
}

}  // namespace feedback_service_test
