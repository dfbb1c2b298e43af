// The trail, the geometry list, rounding, and the JSON texts of the
// environment, the payload and the request bodies.
#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <limits>

#include "captcha/payload.hpp"

namespace payload_test {

// Times are compared with the last accepted sample, not the last attempt: 7 - 0 and 15 - 8 are too
// close, while 8 - 0 and 16 - 8 pass. Offsets are divided by the scale, so 15 and -3 at 0.5 become
// 30 and -6.
TEST(CaptchaTrail, EightMillisecondRuleAndScaledRoundedOffsets) {
  captcha::Trail trail;
  trail.start();
  EXPECT_EQ(trail.samples(), (std::vector<captcha::TrailSample>{{0, 0, 0}}));
  EXPECT_FALSE(trail.sample(7, 10, 1, 1));
  EXPECT_TRUE(trail.sample(8, 10.04, 1.06, 1));
  EXPECT_FALSE(trail.sample(15, 12, 1, 1));
  EXPECT_TRUE(trail.sample(16, 15, -3, 0.5));
  // The closing sample has no minimum gap: it comes 4 ms after the one at 16. 21.23 / 0.5 = 42.46
  // rounds to 42.5, and its vertical offset is 0.
  trail.final_sample(20, 21.23, 0.5);
  EXPECT_EQ(trail.samples(),
            (std::vector<captcha::TrailSample>{{0, 0, 0}, {8, 10.0, 1.1}, {16, 30, -6}, {20, 42.5, 0}}));
  // A release right after a sample is still taken.
  trail.final_sample(21, 1, 1);
  EXPECT_EQ(trail.samples().size(), 5u);
}

// The start and 599 moves make 600 samples. Thinning must keep both ends, here 0 and 599 × 8 =
// 4792 ms, and because it only removes samples the gaps cannot shrink.
TEST(CaptchaTrail, SixHundredSamplesThinToThreeHundredFifty) {
  captcha::Trail trail;
  trail.start();
  for (int index = 1; index < 600; ++index) ASSERT_TRUE(trail.sample(index * 8, index, 0, 1));
  ASSERT_EQ(trail.samples().size(), 350u);
  EXPECT_EQ(trail.samples().front(), (captcha::TrailSample{0, 0, 0}));
  EXPECT_EQ(trail.samples().back().t, 599 * 8);
  for (std::size_t index = 1; index < trail.samples().size(); ++index)
    EXPECT_GE(trail.samples()[index].t - trail.samples()[index - 1].t, 8);
}

// The list holds the width, then the first extent's width and height, the second extent's width,
// and the maximum height. Values are rounded to one decimal, so 60.26 gives 60.3. The second
// extent's height is not reported.
TEST(CaptchaGeometry, AbsentUnboundedAndNonFiniteBecomeZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(captcha::tandacheck_geo(std::nullopt, std::nullopt, 320, 480), (std::array<double, 5>{320, 0, 0, 0, 480}));
  EXPECT_EQ(captcha::tandacheck_geo(captcha::Extent{320.04, 159.96}, captcha::Extent{60.26, 160}, 320, inf),
            (std::array<double, 5>{320, 320, 160, 60.3, 0}));
  EXPECT_EQ(captcha::tandacheck_geo(captcha::Extent{nan, inf}, captcha::Extent{-inf, 1}, nan, 400),
            (std::array<double, 5>{0, 0, 0, 0, 400}));
}

TEST(CaptchaRounding, FixedDigitsReadBackInTheCLocale) {
  const QLocale before;
  // German writes a decimal comma, so rounding that went through the default locale would misread
  // its own digits. The earlier locale is restored for the tests that follow.
  QLocale::setDefault(QLocale(QLocale::German));
  EXPECT_EQ(captcha::round_to(1.005, 2), 1.0);  // 1.005 is 1.00499… as a double
  EXPECT_EQ(captcha::round_to(2.675, 2), 2.67);
  EXPECT_EQ(captcha::round_to(-0.26, 1), -0.3);
  EXPECT_EQ(captcha::round_to(123.456, 2), 123.46);
  QLocale::setDefault(before);
}

TEST(CaptchaPayload, MembersInOrder) {
  captcha::TandacheckEnvironment env;
  // The screen size is multiplied by the pixel ratio and the viewport is not: 1280.5 × 1.25 =
  // 1600.625 gives 1601, while the viewport rounds 1280.5 to 1281.
  env.media_width = 1280.5;
  env.media_height = 720;
  env.dpr = 1.25;
  env.lang = "zh-CN";
  env.tz = "Asia/Shanghai";
  env.end = "desktop";
  env.geo = {320, 320, 160, 60, 0};
  EXPECT_EQ(captcha::environment_json(env),
            R"({"webdriver":false,"untrusted":0,"touch":true,"screen":[1601,900],"viewport":[1281,720],)"
            R"("dpr":1.25,"lang":"zh-CN","tz":"Asia/Shanghai","platform":"linux","hidden":false,"end":"desktop",)"
            R"("sdk":"0.6.4","geo":[320.0,320.0,160.0,60.0,0.0]})");
  const std::string payload = captcha::check_payload_json(100.126, {{0, 0, 0}, {9, 1.5, 0}}, 512, env);
  EXPECT_TRUE(payload.starts_with(R"({"distance":100.13,"trail":[[0,0.0,0.0],[9,1.5,0.0]],"duration":512,)"
                                  R"("pointer":"touch","env":{"webdriver":false,)"))
      << payload;
  EXPECT_EQ(captcha::fetch_body_json("abc", 2), R"({"captcha_id":"abc","dpr":2,"fmt":"webp"})");
  EXPECT_EQ(captcha::check_body_json("t", "c2Vh"), R"({"token":"t","data":"c2Vh"})");
  // An unknown ratio counts as 2; a known one becomes 1 below 1.5 and 2 from there, as far as
  // these cases reach.
  EXPECT_EQ(captcha::out_spec(std::nullopt), 2);
  EXPECT_EQ(captcha::out_spec(1.49), 1);
  EXPECT_EQ(captcha::out_spec(1.5), 2);
}

}  // namespace payload_test
