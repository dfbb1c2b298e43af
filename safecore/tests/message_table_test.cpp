// The core's socket replies read their texts from one table
// (safecore/l10n/messages.tsv), in the language each request asks for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/tests/message_table_check.hpp"
#include "pipe_records/reply_code.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/request_context.hpp"

namespace message_table_test {

const std::filesystem::path source_dir{ORBALEN_SOURCE_DIR};

// The core's sources that hold Chinese for what it is, not as a message.
struct NotAMessage {
  const char* file;
  const char* why;
};

constexpr NotAMessage chinese_not_messages[] = {
    {"safecore/ai_open_request/duplicates.cpp", "the generic title words a near-duplicate match ignores"},
    {"safecore/ai_open_request/matching.cpp", "the separators a title is split at, full-width ones included"},
    {"safecore/ai_open_request/needs.cpp", "the placeholder words and full-width brackets of a vague need"},
    {"safecore/api/shared_vault/vaults.hpp", "the name a joined shared vault is stored under"},
    {"safecore/api/vault/create_vault.cpp", "the name a first vault is stored under"},
    {"safecore/api/vaults/registry.cpp", "the name a first vault is stored under"},
    {"safecore/api/sync/bootstrap.hpp", "the names a vault made or restored by sync is stored under"},
    {"safecore/api/sync/bootstrap.cpp", "log lines"},
    {"safecore/api/sync/sync_secrets.cpp", "a log line"},
    {"safecore/api/sync_adopt/data_swap.cpp", "log lines"},
    {"safecore/api/shared_vault/folder_swap.cpp", "a log line"},
    {"safecore/native_socket/browser_passkeys.cpp", "a log line"},
};

bool holds_no_message(const std::filesystem::path& file) {
  for (const NotAMessage& known : chinese_not_messages)
    if (file == source_dir / known.file) return true;
  return false;
}

TEST(CoreMessageTable, SourcesWriteNoTextInlineAndEveryRowIsRead) {
  const auto sources = base::testing::program_sources(source_dir / "safecore");
  ASSERT_FALSE(sources.empty());
  for (const auto& file : sources) {
    if (holds_no_message(file)) continue;
    EXPECT_EQ(base::testing::chinese_lines(file), std::vector<std::string>{});
  }
  EXPECT_EQ(base::testing::unread_message_keys(base::testing::message_keys(source_dir / "safecore/l10n/messages.tsv"),
                                               {source_dir / "safecore"}),
            std::vector<std::string>{});
}

// Each listed exception still holds Chinese, so the list can't outlive
// its reasons.
TEST(CoreMessageTable, EveryExceptionStillHoldsChinese) {
  for (const NotAMessage& known : chinese_not_messages)
    EXPECT_FALSE(base::testing::chinese_lines(source_dir / known.file).empty()) << known.file << ": " << known.why;
}

// Every English text is in English, but for the rows that keep Chinese
// punctuation on purpose: the corner brackets around a search and the
// ideographic comma between needs, in both languages.
TEST(CoreMessageTable, EveryEnglishTextIsInEnglish) {
  const auto found = base::testing::rows_with_chinese_in_english(source_dir / "safecore/l10n/messages.tsv");
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
            (std::set<std::string>{"grant_use_search", "access_needs_separator"}));
  EXPECT_EQ(safecore::l10n::CoreLocalizations::en().lan_pairing_failed("timeout"), "Pairing failed: timeout");
}

// The code a reply's text begins with ("not_found: ..."), if any; a text of
// one lower-case word alone is a word, not a code.
std::string_view code_of(std::string_view text) {
  const auto code = pipe_records::read_reply_code(text).code;
  return text.substr(code.size()).starts_with(':') ? code : std::string_view();
}

// A reply's code is its kind to every client, so a translation can reword
// what follows the code but never the code: both languages of a row begin
// with the same one, or neither does.
TEST(CoreMessageTable, EachRowsReplyCodeIsTheSameInBothLanguages) {
  std::ifstream in(source_dir / "safecore/l10n/messages.tsv", std::ios::binary);
  std::string line;
  int coded = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() == '#') continue;
    const auto first_tab = line.find('\t');
    const auto second_tab = line.find('\t', first_tab + 1);
    ASSERT_NE(second_tab, std::string::npos) << line;
    const std::string english = line.substr(first_tab + 1, second_tab - first_tab - 1);
    const std::string chinese = line.substr(second_tab + 1, line.find('\t', second_tab + 1) - second_tab - 1);
    // A line of the confirmation card, whose English begins with the word "none".
    if (line.starts_with("confirm_window_headless\t")) continue;
    const auto english_code = code_of(english);
    EXPECT_EQ(english_code, code_of(chinese)) << line.substr(0, first_tab);
    if (!english_code.empty()) ++coded;
  }
  EXPECT_GT(coded, 0);
}

TEST(CoreMessageTable, FillsAPlaceholderAlikeInBothLanguages) {
  using safecore::l10n::CoreLocalizations;
  EXPECT_EQ(CoreLocalizations::en().grant_use_search("db"), "「db」");
  EXPECT_EQ(CoreLocalizations::zh().grant_use_search("db"), "「db」");
  EXPECT_EQ(CoreLocalizations::zh().fill_app_refusal(), "fill_app 只给 AI 用");
}

// A reply follows the request's language; what the desktop shows follows
// the desktop's, whatever the request asked; a text composed below the
// socket follows the request, else the desktop.
TEST(CoreMessageTable, EachTextFollowsItsReader) {
  namespace socket_requests = safecore::socket_requests;
  using safecore::l10n::CoreLocalizations;
  struct Case {
    socket_requests::RequestLanguage request;
    bool desktop_chinese;
    const CoreLocalizations* reply;
    const CoreLocalizations* desktop;
    const CoreLocalizations* requester;
  };
  const auto* en = &CoreLocalizations::en();
  const auto* zh = &CoreLocalizations::zh();
  const Case cases[] = {
      {socket_requests::RequestLanguage::english, true, en, zh, en},
      {socket_requests::RequestLanguage::chinese, false, zh, en, zh},
      {socket_requests::RequestLanguage::unset, true, zh, zh, zh},
      {socket_requests::RequestLanguage::unset, false, en, en, en},
  };
  auto& language = safecore::session::core_state().reply_language();
  const bool before = language.chinese();
  for (const Case& c : cases) {
    language.set_chinese(c.desktop_chinese);
    socket_requests::RequestScope scope({c.request, std::nullopt, false, std::nullopt, std::nullopt});
    EXPECT_EQ(&safecore::l10n::reply_texts(), c.reply);
    EXPECT_EQ(&safecore::l10n::desktop_texts(), c.desktop);
    EXPECT_EQ(&safecore::l10n::requester_texts(), c.requester);
  }
  language.set_chinese(before);
}

}  // namespace message_table_test
