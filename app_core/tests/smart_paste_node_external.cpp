// The smart-paste patterns through our regex layer match where Node.js's
// ECMAScript engine matches them, and our trimming equals String.trim(),
// over texts with the characters where the engines' defaults differ.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app_core/services/smart_paste.hpp"
#include "app_core/text/ui_regex.hpp"
#include "app_core/text/ui_space.hpp"

namespace smart_paste_node_external {

using nlohmann::json;

struct Pattern {
  std::string pattern;
  bool ignore_case;
};

// The patterns of the account parser and the typed detection as written.
const std::vector<Pattern> patterns = {
    {R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)", false},
    {R"(^(https?://|www\.)\S+$)", true},
    {R"(^[a-z0-9][a-z0-9.\-]*\.[a-z]{2,}(/\S*)?$)", true},
    {R"((?:https?://|www\.)[^\s,;]+)", true},
    {R"(^[\x21-\x7E]{4,128}$)", false},
    {"[A-Za-z一-龥]", false},
    {R"(^[A-Za-z][A-Za-z.&\-]*$)", false},
    {R"(\r?\n\s*\r?\n)", false},
    {R"(\s*\|\s*)", false},
    {R"(\t+)", false},
    {" {2,}", false},
    {R"(\s+)", false},
    {"^([^:：=]{1,24})[:：=]$", false},
    {R"(^([^:：=]{1,24})[:：=]\s*(.+)$)", false},
    {R"([\s_\-./()（）:：#])", false},
    {R"(^(?:\d{1,3}\.){3}\d{1,3}$)", false},
    {R"(\b(postgres(?:ql)?|mysql|mariadb|mongodb(?:\+srv)?|rediss?|sqlserver|mssql|clickhouse|oracle)://[^\s"'<>]+)",
     true},
    {R"((?:^|(?<=[\n\r\u2028\u2029]))\s*(?:\$\s*)?ssh\s.*)", false},
    {R"(([A-Za-z0-9._-]+)@(\[[0-9a-fA-F:]+\]|[A-Za-z0-9.-]+))", false},
    {R"((?:^|\s)-p\s*(\d{1,5})(?=\s|$))", false},
    {R"((?<![\d])(?:\d[ -]?){12,18}\d(?![\d]))", false},
    {R"((?<![\d/])(0[1-9]|1[0-2])\s*/\s*(\d{4}|\d{2})(?![\d/]))", false},
    {R"((?:cvv2?|cvc2?|安全码|校验码)\D{0,3}(\d{3,4})(?!\d))", true},
    {R"(^[A-Z]{2}\d{2}(?: ?[A-Z0-9]){11,30}$)", false},
    {R"(\bgh[pousr]_[A-Za-z0-9]{30,})", false},
    {R"(\bAKIA[A-Z0-9]{16}\b)", false},
    {R"(\w+\b)", false},
};

const std::vector<std::string> corpus = {
    "a@example.com",
    "a\u00a0@example.com",
    "https://example.com/x\u3000y",
    "www.EXAMPLE.com",
    "exampſe.com",
    "İstanbul.com",
    "K.com",
    "  \ufeffuser: bob\ufeff ",
    "\u0085pass\u0085",
    "line one\r\n \r\nline two",
    "line\rone\n\nlast",
    "a\u2028b\u2029c",
    "cell1 |\u3000cell2\t\tcell3  cell4",
    "１２３４ 1234",
    "4111 1111 1111 1111 12/27 CVV 123",
    "卡号：6222 0000 0000 0000 安全码：123",
    "密码：秘密\n账号: 用户",
    "postgres://u:p@db.example.com/x MongoDB+SRV://h.example",
    "$ ssh -p 2222 root@[2001:db8::1]\r\nssh\u00a0a@b",
    "DE89 3704 0044 0532 0130 00",
    "ghp_aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa AKIAABCDEFGHIJKLMNOP",
    "😀 emoji: 😀😀 é",
    "中文标题 测试",
    "",
};

// The UTF-16 index of a byte offset into the UTF-8 text.
std::size_t utf16_index(const std::string& text, std::size_t byte) {
  return app_core::services::smart_paste_detail::utf16_length(std::string_view(text).substr(0, byte));
}

json node_results() {
  const auto dir = std::filesystem::temp_directory_path();
  const auto in_path = dir / ("orbalen-regex-in-" + std::to_string(::getpid()) + ".json");
  const auto out_path = dir / ("orbalen-regex-out-" + std::to_string(::getpid()) + ".json");
  json input{{"patterns", json::array()}, {"corpus", corpus}};
  for (const auto& p : patterns)
    input["patterns"].push_back({{"pattern", p.pattern}, {"flags", p.ignore_case ? "i" : ""}});
  std::ofstream(in_path) << input.dump();
  const std::string command = "node '" ORBALEN_SOURCE_DIR "/app_core/tests/smart_paste_regex.js' '" + in_path.string() +
                              "' > '" + out_path.string() + "'";
  json result;
  if (std::system(command.c_str()) == 0) {
    std::ifstream out(out_path);
    std::stringstream buffer;
    buffer << out.rdbuf();
    result = json::parse(buffer.str());
  }
  std::filesystem::remove(in_path);
  std::filesystem::remove(out_path);
  return result;
}

TEST(SmartPasteNode, PatternsMatchLikeEcmascript) {
  const auto node = node_results();
  ASSERT_TRUE(node.contains("matches")) << "node did not run";
  for (std::size_t p = 0; p < patterns.size(); ++p) {
    const auto& pattern = patterns[p];
    const auto source = pattern.ignore_case ? app_core::text::ascii_caseless_pattern(pattern.pattern) : pattern.pattern;
    const auto regex = app_core::text::UiRegex::compile(source);
    ASSERT_TRUE(regex.has_value()) << pattern.pattern;
    for (std::size_t c = 0; c < corpus.size(); ++c) {
      std::vector<std::pair<std::size_t, std::size_t>> ours;
      for (const auto& match : regex->find_all(corpus[c]))
        ours.emplace_back(utf16_index(corpus[c], match[0].begin), utf16_index(corpus[c], match[0].end));
      std::vector<std::pair<std::size_t, std::size_t>> theirs;
      for (const auto& span : node["matches"][p][c]) theirs.emplace_back(span[0], span[1]);
      EXPECT_EQ(ours, theirs) << "pattern " << pattern.pattern << " on corpus #" << c;
    }
  }
  for (std::size_t c = 0; c < corpus.size(); ++c)
    EXPECT_EQ(std::string(app_core::text::trim_ui_space(corpus[c])), node["trims"][c].get<std::string>())
        << "corpus #" << c;
}

}  // namespace smart_paste_node_external
