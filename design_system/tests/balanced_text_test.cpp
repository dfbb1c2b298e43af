#include "design_system/text/balanced_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "design_system/fonts.hpp"
#include "design_system/testing/screenshot.hpp"

namespace design_system {
namespace balanced_text_test {

// Greedy wrapping of words of given widths (no spaces); a word wider than
// the line sits on a line of its own.
struct Words {
  std::vector<double> widths;
  int calls = 0;

  LineMeasure operator()(double width) {
    ++calls;
    LineMeasure m{0, 0};
    double line = -1;
    for (double w : widths) {
      if (line < 0 || line + w > width) {
        ++m.lines;
        line = w;
      } else {
        line += w;
      }
      m.last_line_width = line;
    }
    return m;
  }
};

TEST(BalancedText, ParagraphsThatNeedNoChangeAreLeftAlone) {
  Words one_line{{30, 30}};
  EXPECT_EQ(fit_balanced_width(100, std::ref(one_line)), std::nullopt);
  EXPECT_EQ(one_line.calls, 1);
  Words forty{{30, 30, 40}};  // second line 40 % of 100
  EXPECT_EQ(fit_balanced_width(100, std::ref(forty)), std::nullopt);
  Words long_last{{95, 10}};  // no narrower width lengthens the last line
  EXPECT_EQ(fit_balanced_width(100, std::ref(long_last)), std::nullopt);
  Words any{{30, 30, 40}};
  EXPECT_EQ(fit_balanced_width(std::numeric_limits<double>::infinity(), std::ref(any)), std::nullopt);
  EXPECT_EQ(any.calls, 0);
}

TEST(BalancedText, AShortLastWordNarrowsTheParagraphOnTheSameLineCount) {
  Words text{{20, 20, 20, 20, 15, 10}};  // 95 then 10 at width 100
  const auto fit = fit_balanced_width(100, std::ref(text));
  ASSERT_TRUE(fit.has_value());
  EXPECT_LT(*fit, 100);
  const LineMeasure at = text(*fit);
  EXPECT_EQ(at.lines, 2);
  EXPECT_GE(at.last_line_width, orphan_fraction * *fit);
  // The accepted width itself, not one more: at 81 the 10 would be alone again.
  EXPECT_LT(text(*fit + 1).last_line_width, orphan_fraction * (*fit + 1));
  EXPECT_LE(text.calls, 1 + balance_search_steps + 1);
}

// A real paragraph laid out by QTextLayout: a width where the last line is
// an orphan, then the fit.
TEST(BalancedText, ARealParagraphsLastLineHoldsAThirdOfTheWidth) {
  testing::ensure_widget_application();
  const QFont font = Scale().font(text_font(), 13);
  const QString text =
      "Your vault is locked after five minutes without activity, and every copied secret is cleared from the "
      "clipboard shortly after.";
  double orphan_width = 0;
  for (double w = 180; w < 700 && orphan_width == 0; w += 3) {
    const LineMeasure m = measure_paragraph(text, font, w);
    if (m.lines >= 2 && m.last_line_width < 0.2 * w) orphan_width = w;
  }
  ASSERT_GT(orphan_width, 0) << "no width gives an orphan";
  const auto fit = fit_balanced_width(orphan_width, [&](double w) { return measure_paragraph(text, font, w); });
  ASSERT_TRUE(fit.has_value());
  const LineMeasure full = measure_paragraph(text, font, orphan_width);
  const LineMeasure fitted = measure_paragraph(text, font, *fit);
  EXPECT_EQ(fitted.lines, full.lines);
  EXPECT_GE(fitted.last_line_width, 0.34 * *fit);
  // The widget wraps at the fit and keeps the full width for itself.
  ZelviBalancedText widget(text, {13, 400, std::nullopt, 1.5, 0xFF1C1C1E}, BalancedAlign::center);
  EXPECT_DOUBLE_EQ(widget.wrap_width(orphan_width), *fit);
  const double short_width = widget.wrap_width(2000);
  EXPECT_DOUBLE_EQ(short_width, 2000);
}

TEST(BalancedText, ALineBreakEndsTheLine) {
  testing::ensure_widget_application();
  const QFont font = Scale().font(text_font(), 13);
  EXPECT_EQ(measure_paragraph("Web vault or desktop app\nTools", font, 2000).lines, 2);
  ZelviBalancedText one({"Web vault or desktop app"}, {13, 400, std::nullopt, 1.5, 0xFF1C1C1E});
  ZelviBalancedText two({"Web vault or desktop app\nTools"}, {13, 400, std::nullopt, 1.5, 0xFF1C1C1E});
  EXPECT_GT(two.heightForWidth(2000), one.heightForWidth(2000));
  EXPECT_LE(two.sizeHint().width(), one.sizeHint().width()) << "the second line is not laid after the first";
}

}  // namespace balanced_text_test
}  // namespace design_system
