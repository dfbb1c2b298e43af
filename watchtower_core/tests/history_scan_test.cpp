#include "watchtower_core/ai_chat/history_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "watchtower_core/ai_chat/aho_corasick.hpp"

namespace watchtower_core::ai_chat {
namespace history_scan_test {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string output_of(const std::string& command) {
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

base::Uuid id(std::uint8_t n) {
  base::Uuid out;
  out.bytes[15] = n;
  return out;
}

std::vector<SecretInput> inputs_of(const std::vector<std::string>& values) {
  std::vector<SecretInput> out;
  for (std::size_t i = 0; i < values.size(); ++i)
    out.push_back(SecretInput{base::SecretString(values[i]), id(static_cast<std::uint8_t>(i + 1))});
  return out;
}

// Count per item id over all hits.
std::map<std::uint8_t, std::uint32_t> counts_by_item(const HistoryScan& scan) {
  std::map<std::uint8_t, std::uint32_t> out;
  for (const auto& hit : scan.hits) out[hit.item_id.bytes[15]] += hit.count;
  return out;
}

// Values whose forms differ: a quotation mark, slashes, non-ASCII letters,
// a character beyond U+FFFF, an at sign (percent-escaped in URLs).
const std::vector<std::string> values = {"pa\"ss/word-1", "s3cr\u00e9t-\u00fcml\u00e4ut", "emoji-\U0001F600-key",
                                         "user@example-pass", "plain-token-value"};

// Python writes every value in the forms tools use: as JSON both ways, with
// slashes escaped, base64 at three alignments in both alphabets inside a
// longer text, and percent-quoted. One occurrence a line. It also writes,
// per value, the plain forms (all but the percent one) as grep patterns.
void python_forms(const fs::path& folder) {
  const fs::path script = folder / "forms.py";
  write(script,
        "import base64, json, sys, urllib.parse\n"
        "folder = sys.argv[1]\n"
        "values = [line for line in open(folder + '/values.txt', encoding='utf-8').read().split('\\n') if line]\n"
        "plain = open(folder + '/history/plain.jsonl', 'w', encoding='utf-8')\n"
        "quoted = open(folder + '/history/quoted.log', 'w', encoding='utf-8')\n"
        "for i, v in enumerate(values):\n"
        "    raw = v.encode()\n"
        "    forms = [json.dumps({'text': v}), json.dumps({'text': v}, ensure_ascii=False),\n"
        "             json.dumps({'text': v}).replace('/', '\\\\/')]\n"
        "    patterns = set()\n"
        "    for p in range(3):\n"
        "        for enc in (base64.b64encode, base64.urlsafe_b64encode):\n"
        "            forms.append('Authorization: Basic ' + enc(b'x' * p + raw + b'yz').decode())\n"
        "            inner = enc(b'\\0' * p + raw).decode().rstrip('=')[[0, 2, 3][p]:]\n"
        "            if (p + len(raw)) % 3: inner = inner[:-1]\n"
        "            patterns.add(inner)\n"
        "    body = json.dumps(v, ensure_ascii=False)[1:-1]\n"
        "    patterns.update([body, json.dumps(v)[1:-1], body.replace('/', '\\\\/')])\n"
        "    for f in forms: plain.write(f + '\\n')\n"
        "    quoted.write('GET /login?u=' + urllib.parse.quote(v, safe='') + ' HTTP/1.1\\n')\n"
        "    with open(folder + '/patterns-%d.txt' % i, 'w', encoding='utf-8') as out:\n"
        "        out.write('\\n'.join(sorted(patterns)) + '\\n')\n");
  std::string list;
  for (const auto& v : values) list += v + "\n";
  write(folder / "values.txt", list);
  fs::create_directories(folder / "history");
  ASSERT_EQ(std::system(("/usr/bin/python3 " + quoted(script) + " " + quoted(folder)).c_str()), 0);
}

TEST(HistoryScan, FindsEveryFormToolsWrite) {
  base::testing::TempDir dir("orbalen-history");
  python_forms(dir.path());
  const std::vector<HistorySource> sources = {{dir.path() / "history", "Claude Code"},
                                              {dir.path() / "missing", "Codex"}};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  const auto scan = scan_history(sources, inputs_of(values),
                                 [&](std::uint64_t done, std::uint64_t total) { progress.emplace_back(done, total); });
  EXPECT_EQ(scan.clients_found, std::vector<std::string_view>{"Claude Code"});
  EXPECT_EQ(scan.files_read, 2u);
  const auto counts = counts_by_item(scan);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // 3 JSON lines, 6 base64 lines and the percent-quoted request line.
    EXPECT_EQ(counts.at(static_cast<std::uint8_t>(i + 1)), 10u) << i;
    // grep finds as many in the file without percent escapes.
    const std::string grep =
        output_of("grep -F -o -f " + quoted(dir.path() / ("patterns-" + std::to_string(i) + ".txt")) + " " +
                  quoted(dir.path() / "history" / "plain.jsonl") + " | wc -l");
    std::uint32_t in_plain = 0;
    for (const auto& hit : scan.hits)
      if (hit.item_id == id(static_cast<std::uint8_t>(i + 1)) && hit.path.filename() == "plain.jsonl")
        in_plain = hit.count;
    EXPECT_EQ(std::to_string(in_plain) + "\n", grep) << i;
  }
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().first, 0u);
  EXPECT_EQ(progress.back().first, progress.back().second);
  EXPECT_EQ(progress.size(), 3u);
}

TEST(HistoryScan, EscapeSplitAtTheChunkBoundary) {
  base::testing::TempDir dir("orbalen-history");
  // "%40" begins at the last byte of the first 1 MiB read; a raw copy spans
  // the second boundary.
  std::string text(read_chunk_bytes - 1 - 4, 'a');
  text += "user%40example-pass";
  text += std::string(2 * read_chunk_bytes - text.size() - 5, 'b');
  text += "user@example-pass";
  write(dir.path() / "h.txt", text);
  const std::vector<HistorySource> sources = {{dir.path() / "h.txt", "bash"}};
  const auto scan = scan_history(sources, inputs_of({"user@example-pass"}), [](auto, auto) {});
  ASSERT_EQ(scan.hits.size(), 1u);
  EXPECT_EQ(scan.hits[0].count, 2u);
  EXPECT_EQ(scan.bytes_read, text.size());
  EXPECT_EQ(scan.hits[0].value_sha1, secret_value_sha1("user@example-pass"));
}

TEST(HistoryScan, HitsPerItemCountsAndTheShortValueRule) {
  base::testing::TempDir dir("orbalen-history");
  write(dir.path() / "h", "x shared-secret-1 y shared-secret-1 z shared-secret-1 short77\n");
  const std::vector<HistorySource> sources = {{dir.path() / "h", "zsh"}};
  auto inputs = inputs_of({"shared-secret-1", "shared-secret-1", "short77"});
  const auto scan = scan_history(sources, inputs, [](auto, auto) {});
  EXPECT_EQ(counts_by_item(scan), (std::map<std::uint8_t, std::uint32_t>{{1, 3}, {2, 3}}));
  EXPECT_EQ(scan.hits.size(), 2u);

  int calls = 0;
  const auto short_only = scan_history(sources, inputs_of({"short77"}), [&](auto, auto) { ++calls; });
  EXPECT_EQ(short_only.clients_found, std::vector<std::string_view>{"zsh"});
  EXPECT_EQ(short_only.files_read, 0u);
  EXPECT_EQ(calls, 0);
}

TEST(HistoryScan, SkipRules) {
  base::testing::TempDir dir("orbalen-history");
  const fs::path root = dir.path() / "projects";
  const std::string secret = "the-secret-value";
  for (const char* name : {"image.PNG", "notes.png.txt", ".png", "a.woff2", "plain"}) write(root / name, secret);
  write(root / ".git" / "objects" / "x", secret);
  fs::path deep = root;
  for (int i = 1; i <= 17; ++i) {
    deep /= "d";
    write(deep / ("at-" + std::to_string(i)), secret);
  }
  write(dir.path() / "elsewhere" / "f", secret);
  fs::create_directory_symlink(dir.path() / "elsewhere", root / "link");
  fs::create_symlink(dir.path() / "elsewhere" / "f", root / "file-link");
  fs::create_symlink(dir.path() / "elsewhere" / "f", dir.path() / "linked-source");
  const std::vector<HistorySource> sources = {{root, "Cursor"}, {dir.path() / "linked-source", "fish"}};
  const auto scan = scan_history(sources, inputs_of({secret}), [](auto, auto) {});
  std::vector<std::string> found;
  for (const auto& hit : scan.hits) found.push_back(fs::relative(hit.path, root).filename().string());
  std::ranges::sort(found);
  std::vector<std::string> expected = {".png", "notes.png.txt", "plain"};
  for (int i = 1; i <= 16; ++i) expected.push_back("at-" + std::to_string(i));
  std::ranges::sort(expected);
  EXPECT_EQ(found, expected);
  // A source that is a link still counts as found, but is not read.
  EXPECT_EQ(scan.clients_found, (std::vector<std::string_view>{"Cursor", "fish"}));
}

TEST(HistoryScan, FormsOfOneValue) {
  const auto forms = secret_forms("a/b\"c\u00e9\U0001F600");
  std::vector<std::string> texts;
  for (const auto& f : forms) texts.emplace_back(f.view());
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0], "a/b\"c\u00e9\U0001F600");
  EXPECT_EQ(texts[1], "a\\/b\\\"c\u00e9\U0001F600");
  EXPECT_EQ(texts[2], "a/b\\\"c\\u00e9\\ud83d\\ude00");
  EXPECT_EQ(texts[3], "a/b\\\"c\u00e9\U0001F600");
  EXPECT_EQ(std::string(json_body("\x01\b\t\n\f\r\x7f").view()), "\\u0001\\b\\t\\n\\f\\r\x7f");
  const std::string escaped = "%41%4a%zz%4";
  const auto decoded = percent_decode(std::span(reinterpret_cast<const std::uint8_t*>(escaped.data()), escaped.size()));
  EXPECT_EQ(std::string(decoded.begin(), decoded.end()), "AJ%zz%4");
}

TEST(AhoCorasick, StandardSemanticsNoOverlaps) {
  auto bytes = [](std::string_view text) { return base::SecretBytes(text.begin(), text.end()); };
  const std::vector<base::SecretBytes> patterns = {bytes("abcd"), bytes("bc"), bytes("cdxx"), bytes("aaa")};
  const AhoCorasick matcher(patterns);
  auto run = [&](std::vector<std::string_view> pieces) {
    std::vector<std::uint32_t> found;
    AhoCorasick::Cursor cursor;
    for (auto piece : pieces)
      matcher.feed(cursor, std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()),
                   [&](std::uint32_t p) { found.push_back(p); });
    return found;
  };
  // "bc" ends first and scanning resumes after it, so "abcd" never completes.
  EXPECT_EQ(run({"abcdxx"}), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(run({"aaaaaa"}), (std::vector<std::uint32_t>{3, 3}));
  EXPECT_EQ(run({"ab", "", "c", "xxabcd"}), (std::vector<std::uint32_t>{1, 1}));
  EXPECT_EQ(run({"cdx", "x"}), (std::vector<std::uint32_t>{2}));
}

}  // namespace history_scan_test
}  // namespace watchtower_core::ai_chat
