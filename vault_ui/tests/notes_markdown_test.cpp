/*
 * Renders short Markdown notes to HTML and searches the result for text that must or must not be
 * there. Every case goes through one helper that fixes the style, so the expected strings depend
 * on the Markdown alone.
 */
#include <string>

#include <gtest/gtest.h>

#include "vault_ui/vault/detail/notes_markdown.hpp"

namespace notes_markdown_test {

namespace detail = vault_ui::vault::detail;

// Sets only the muted colour and leaves the other style fields at their defaults. 0xff808080 comes
// back in the HTML as rgba(128,128,128,1.000): 0x80 is 128 and the alpha 0xff is 1.000.
std::string html(std::string_view markdown) {
  detail::NotesHtmlStyle style;
  style.muted = 0xff808080;
  return detail::notes_markdown_html(markdown, style);
}

TEST(NotesMarkdown, SoftBreaksStayLineBreaks) { EXPECT_EQ(html("line one\nline two"), "<p>line one<br/>line two</p>"); }

TEST(NotesMarkdown, ImagesBecomeTheirAltTextOrAddressNeverAnImage) {
  const auto with_alt = html("![door *code*](https://tracker.example/p.png)");
  EXPECT_EQ(with_alt.find("<img"), std::string::npos);
  EXPECT_NE(with_alt.find(">door code</span>"), std::string::npos) << with_alt;
  // With alt text present the address must not appear at all, neither as text nor inside an
  // attribute.
  EXPECT_EQ(with_alt.find("tracker.example"), std::string::npos);
  const auto without_alt = html("![](https://tracker.example/p.png)");
  EXPECT_NE(without_alt.find(">https://tracker.example/p.png</span>"), std::string::npos) << without_alt;
  EXPECT_NE(without_alt.find("font-size:12pt;color:rgba(128,128,128,1.000)"), std::string::npos);
}

TEST(NotesMarkdown, RawHtmlShowsAsText) {
  const auto out = html("<img src=\"http://x.example/a.png\">\n\nhi <b onclick=\"x\">there</b>");
  EXPECT_EQ(out.find("<img"), std::string::npos) << out;
  EXPECT_EQ(out.find("<b onclick"), std::string::npos) << out;
  // The tag stays readable as text: its angle brackets and quotes become entities, so no element
  // is left that could load the picture.
  EXPECT_NE(out.find("&lt;img src=&quot;http://x.example/a.png&quot;&gt;"), std::string::npos) << out;
}

TEST(NotesMarkdown, LinksKeepTheirTargetEscaped) {
  const auto out = html("[bank](https://bank.example/?a=1&b=\"2\") and https://auto.example");
  EXPECT_NE(out.find("href=\"https://bank.example/?a=1&amp;b=&quot;2&quot;\""), std::string::npos) << out;
  EXPECT_NE(out.find("href=\"https://auto.example\""), std::string::npos) << out;
}

TEST(NotesMarkdown, GithubExtensionsAndCodeFont) {
  const auto out = html("- [x] done\n- [ ] open\n\n~~old~~\n\n| a | b |\n|---|--:|\n| 1 | 2 |\n\n`k`");
  EXPECT_NE(out.find("<li>\xE2\x98\x91 done</li>"), std::string::npos) << out;
  EXPECT_NE(out.find("<li>\xE2\x98\x90 open</li>"), std::string::npos) << out;
  EXPECT_NE(out.find("<s>old</s>"), std::string::npos);
  // The --: column marker has to reach the body cells, not just the header.
  EXPECT_NE(out.find("<td align=\"right\">2</td>"), std::string::npos) << out;
  EXPECT_NE(out.find("font-family:'JetBrains Mono'"), std::string::npos);
}

}  // namespace notes_markdown_test
