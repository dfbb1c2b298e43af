// The 1PIF importer and the import batches around it, on a real vault.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vault_core/import/one_pif/import.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/import_language.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace one_pif_import_test {

using namespace vault_core;
using namespace vault_core::testing;

// Counts the manifest files renamed into place, i.e. manifest writes.
class ManifestWriteCounter {
 public:
  // Nonblocking, so that count() ends when the queue is empty instead of waiting for another
  // event.
  explicit ManifestWriteCounter(const fs::path& root) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // The watch is on the directory because every rename puts a new file under the name, and a
    // watch on the file itself would stay with the replaced one. Writes made before this point are
    // not counted.
    inotify_add_watch(fd_, root.c_str(), IN_MOVED_TO);
  }
  ~ManifestWriteCounter() { close(fd_); }
  // Drains the events queued since the last call and returns the total since construction, so a
  // later check expects the earlier number plus the new writes.
  int count() {
    // The buffer is read as inotify_event structs, so it needs their alignment.
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        // len is 0 for an event without a name. The name is padded with NULs, and building the
        // view from a pointer stops at the first one.
        if (event->len > 0 && std::string_view(event->name) == "manifest.enc") ++writes_;
        // Events vary in length: the header is followed by len bytes, padding included.
        p += sizeof(inotify_event) + event->len;
      }
    return writes_;
  }

 private:
  int fd_;
  int writes_ = 0;
};

// Doubled braces come out as single ones, so only the {} in the title is filled: 7 gives "Note 7".
// The record has no line end, which callers add themselves.
std::string note_record(int n) {
  return fmt::format(
      R"({{"typeName":"securenotes.SecureNote","title":"Note {}","secureContents":{{"notesPlain":"x"}}}})", n);
}

// Notes numbered from `first`: a run that goes on from an earlier one's
// number brings notes the vault does not hold yet.
std::string records(int count, int first = 1) {
  std::string text;
  // A separator line follows each record, as records(2, 5) shows: Note 5, separator, Note 6,
  // separator. A count of 0 gives empty text, which the importer refuses.
  for (int i = first; i < first + count; ++i) text += note_record(i) + "\n***5642bee8-a5ff-11dc-8314-0800200c9a66***\n";
  return text;
}

class OnePifImport : public EnglishVaultTest {
 protected:
  // Goes through the batch wrapper, not the bare importer. The language is looked up on each call,
  // so a test can switch it between two runs.
  VaultResult<ImportResultDto> run(std::string_view text) {
    return manager::import_1pif_batch(vault(), keys_, text, vault_core::testing::import_language());
  }
  // Loads through reopen() and not vault(), so the count comes from the stored manifest and not
  // from one still held back by a batch.
  std::size_t items_on_disk() { return reopen().load_manifest(keys_)->items.size(); }
};

// Every full hundred saves costs one manifest write, and a remainder costs one more at the end. So
// 100 saves give 1 write and 101 give 2.
TEST_F(OnePifImport, BatchWritesTheManifestByHundreds) {
  struct Row {
    int saves;
    int writes;
  };
  for (const Row row : {Row{0, 0}, Row{100, 1}, Row{101, 2}}) {
    SCOPED_TRACE(row.saves);
    // The rows share one vault, so before is 0, 0 and then 100. The last row therefore starts at
    // Note 101 and leaves 201 items.
    const std::size_t before = items_on_disk();
    // Made anew for each row, after the earlier rows have written, so it starts at zero.
    ManifestWriteCounter counter(root_);
    // A trashed record saves nothing, so 0 saves still reads one record.
    auto result =
        run(row.saves == 0 ? std::string(R"({"trashed":true})") : records(row.saves, static_cast<int>(before) + 1));
    ASSERT_TRUE(result) << error_text(result);
    EXPECT_EQ(result->imported, static_cast<std::uint32_t>(row.saves));
    EXPECT_EQ(counter.count(), row.writes);
    EXPECT_EQ(items_on_disk(), before + static_cast<std::size_t>(row.saves));
    // Batch mode ended: a plain save goes to disk at once.
    ASSERT_TRUE(vault().save_manifest(keys_, *vault().load_manifest(keys_)));
    EXPECT_EQ(counter.count(), row.writes + 1);
  }
}

// run() opens a batch of its own inside the outer one. Its end must not write; the outer end does,
// once for all three notes.
TEST_F(OnePifImport, NestedBatchWritesNothingItself) {
  ManifestWriteCounter counter(root_);
  auto outer = vault().run_batch(keys_, [&]() -> VaultResult<ImportResultDto> {
    auto inner = run(records(3));
    // Checked inside the callback, the only moment when the inner batch has ended and the outer
    // one hasn't. It has to be an EXPECT, because a fatal ASSERT returns no value and can't be
    // used in a lambda that must return one.
    EXPECT_EQ(counter.count(), 0);
    return inner;
  });
  ASSERT_TRUE(outer);
  EXPECT_EQ(counter.count(), 1);
  EXPECT_EQ(items_on_disk(), 3u);
}

TEST_F(OnePifImport, FailingImportKeepsItsItemsOnDiskAndEndsTheBatch) {
  ManifestWriteCounter counter(root_);
  auto result = vault().run_batch(keys_, [&]() -> VaultResult<ImportResultDto> {
    // Calls the importer directly, so the batch opened here is the only one in play.
    auto imported = import::one_pif::import_text(vault(), keys_, records(2), vault_core::testing::import_language());
    EXPECT_TRUE(imported);
    // The error comes after two saves. The batch passes it on but still writes the manifest, so
    // the two items stay listed.
    return std::unexpected(VaultError::invalid_data("stop"));
  });
  ASSERT_FALSE(result);
  EXPECT_EQ(counter.count(), 1);
  EXPECT_EQ(items_on_disk(), 2u);
  // An immediate write shows that batch mode is switched off on the failure path too.
  ASSERT_TRUE(vault().save_manifest(keys_, *vault().load_manifest(keys_)));
  EXPECT_EQ(counter.count(), 2);
}

// Lines starting with three asterisks after optional blanks are separators, and they take no
// number, nor do blank lines. "**" is too short for that, so it is read as record 2 and fails as
// JSON. The text "true" is not the boolean, so the record titled t is imported along with both
// notes.
TEST_F(OnePifImport, SeparatorsLineEndsAndRecordNumbers) {
  const std::string text = std::string("  *** separator\r\n") + note_record(1) + "\r\n\r\n   ***x***\n" + "**\n" +
                           R"({"title":"t","trashed":"true"})" + "\n" + "42\n" + "[1]\n" + note_record(2);
  auto result = run(text);
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(result->imported, 3u);
  EXPECT_EQ(result->skipped, 3u);
  ASSERT_EQ(result->messages.size(), 3u);
  // The number counts records, not lines of the file: "**" stands on the fifth line but is
  // reported as 2.
  EXPECT_TRUE(result->messages[0].starts_with("Line 2: couldn't read the JSON: ")) << result->messages[0];
  EXPECT_NE(result->messages[0].find("line 1"), std::string::npos);
  EXPECT_EQ(result->messages[1], "Item 4: skipped (no title)");
  EXPECT_EQ(result->messages[2], "Item 5: skipped (no title)");
}

// The mark stands directly before the first brace, so if it weren't stripped, the first record
// would fail as JSON and leave a message.
TEST_F(OnePifImport, ByteOrderMarkKeepsTheFirstRecord) {
  auto result = run("\xEF\xBB\xBF" + note_record(1) + "\n" + note_record(2) + "\n");
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(result->imported, 2u);
  EXPECT_EQ(result->messages, std::vector<std::string>{});
}

TEST_F(OnePifImport, AllTrashedIsNoFailure) {
  // Trashed records still count as records, so the run succeeds with nothing imported.
  auto result = run("{\"trashed\":true,\"title\":\"a\"}\n***\n{\"trashed\":true}\n");
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(result->imported, 0u);
  EXPECT_EQ(result->skipped, 2u);
  // Named by title where the record has one.
  EXPECT_EQ(result->messages, (std::vector<std::string>{"Item 1 \"a\": skipped (in 1Password's trash)",
                                                        "Item 2: skipped (in 1Password's trash)"}));
}

TEST_F(OnePifImport, NoRecordsFailsInEitherLanguage) {
  const std::string english =
      "1pif: the file has no records. Choose the .1pif exported from 1Password (it contains data.1pif)";
  // The last text has lines, but none of them parses. A broken line is only skipped when some
  // other record can be read; with none at all, the whole import fails.
  for (const std::string_view text : {"", "\n \n", "***a***\n  ***\n", "{broken\n[\n"}) {
    SCOPED_TRACE(std::string(text));
    auto result = run(text);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), VaultError::Kind::InvalidData);
    EXPECT_EQ(result.error().text(), english);
  }
  vault_core::testing::set_import_language(true);
  EXPECT_EQ(run("").error().text(), "1pif: 文件里没有任何记录 —— 请选 1Password 导出的 .1pif(内含 data.1pif)");
}

TEST_F(OnePifImport, RecordsAreReshapedIntoItems) {
  // The title loses its outer blanks and the password keeps them. The location is not used, since
  // URLs supplies an address. The numeric url is dropped, and the section without fields does no
  // harm.
  const std::string login =
      R"({"typeName":"webforms.WebForm","title":" Mail ","location":"https://old",)"
      R"("openContents":{"tags":["t"],"faveIndex":2},)"
      R"("secureContents":{"password":" pw ","URLs":[{"url":5},{"url":""},{"url":"https://m"}],)"
      R"("fields":[{"designation":"username","value":"me","type":"T"}],)"
      R"("sections":[{"title":"dropped","fields":[{"n":"pin","t":"PIN","k":"concealed","v":"42"}]},)"
      R"({"title":"no fields"}]}})";
  auto result = run(login + "\n" + R"({"title":"neg","openContents":{"faveIndex":-1}})" + "\n");
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(result->imported, 1u);
  ASSERT_EQ(result->messages.size(), 1u);
  // A negative faveIndex fails only its own record, and the login before it is still imported.
  EXPECT_TRUE(result->messages[0].starts_with("Item 2 \"neg\": couldn't convert it: ")) << result->messages[0];

  auto items = vault().listing().list_items(keys_, {});
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 1u);
  auto payload = vault().get_item(keys_, items->front().id);
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->title.view(), "Mail");
  EXPECT_TRUE(payload->favorite);
  ASSERT_EQ(payload->tags.size(), 1u);
  const auto* body = payload->body.get_if<LoginBody>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->password->view(), " pw ");
  EXPECT_EQ(body->username->view(), "me");
  ASSERT_EQ(body->urls.size(), 1u);  // the empty address is blank and dropped by the conversion
  EXPECT_EQ(body->urls[0].url.view(), "https://m");
  // The subtitle is taken from the username.
  EXPECT_EQ(payload->subtitle->view(), "me");
  // The field designated username went into the body, so only the PIN from the section is left as
  // a custom field.
  ASSERT_EQ(payload->custom_fields.size(), 1u);
  EXPECT_EQ(payload->custom_fields[0].label.view(), "PIN");
}

// Identities as 1PIF writes them: the newer form with sections (whose
// values the secure part repeats) and the older one with the secure part's
// members alone. Every value reaches the item, none as JSON text.
TEST_F(OnePifImport, IdentitiesKeepBirthDateAddressAndCountry) {
  std::ifstream in(std::string(ORBALEN_TESTDATA_DIR) + "/import/1pif/identities.1pif", std::ios::binary);
  ASSERT_TRUE(in);
  std::ostringstream text;
  text << in.rdbuf();
  auto result = run(text.str());
  ASSERT_TRUE(result) << error_text(result);
  EXPECT_EQ(result->imported, 2u);
  EXPECT_EQ(result->messages, std::vector<std::string>{});

  struct Want {
    std::string first, last, gender, born, address, phone, email;
    std::map<std::string, std::string> fields;
  };
  // Keyed by title, so the order in which the vault lists the items doesn't matter.
  const std::map<std::string, Want> want{
      {"Mara Lindqvist",
       {"Mara",
        "Lindqvist",
        "female",
        "1988-06-14",
        "Storgatan 12, Uppsala, 753 20, se",
        "+46 18 555 01 23",
        "mara@example.org",
        {{"initial", "K"},
         {"occupation", "Surveyor"},
         {"company", "Nordkart AB"},
         {"department", "Field"},
         // The home number is the same, so the body does not hang on this one.
         {"default phone", "+46 18 555 01 23"},
         {"job title", "Lead surveyor"},
         {"home", "+46 18 555 01 23"},
         {"mobile", "+46 70 555 44 33"},
         {"website", "https://nordkart.example"},
         {"skype", "mara.l"}}}},
      {"Jonas Berg (old)",
       {"Jonas",
        "Berg",
        "male",
        "1975-11-03",
        "Ringvägen 4, lgh 1102, Lund, Skåne 222 24, se",
        "046-555 12 12",
        "jonas@example.net",
        {{"Notes", "old style"}}}},
  };
  // The placeholder keeps a missing value apart from an empty one in the comparisons.
  const auto text_of = [](const OptionalText& t) { return t ? std::string(t->view()) : std::string("(none)"); };
  auto items = vault().listing().list_items(keys_, {});
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), want.size());
  for (const auto& meta : *items) {
    auto payload = vault().get_item(keys_, meta.id);
    ASSERT_TRUE(payload);
    SCOPED_TRACE(std::string(payload->title.view()));
    // at() throws on a title that isn't expected, so an unknown item can't slip through.
    const Want& w = want.at(std::string(payload->title.view()));
    const auto* body = payload->body.get_if<IdentityBody>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(text_of(body->first_name), w.first);
    EXPECT_EQ(text_of(body->last_name), w.last);
    EXPECT_EQ(text_of(body->gender), w.gender);
    EXPECT_EQ(text_of(body->date_of_birth), w.born);
    EXPECT_EQ(text_of(body->address), w.address);
    EXPECT_EQ(text_of(body->phone), w.phone);
    EXPECT_EQ(text_of(body->email), w.email);
    std::map<std::string, std::string> fields;
    for (const CustomField& f : payload->custom_fields) fields[std::string(f.label.view())] = f.value.view();
    // Comparing whole maps also catches extra fields, such as a section value repeated from the
    // secure part under another label.
    EXPECT_EQ(fields, w.fields);
  }
}

TEST_F(OnePifImport, ChineseMessages) {
  // Set before the run, because the messages are worded during the import.
  vault_core::testing::set_import_language(true);
  auto result = run("{\"trashed\":true}\n{}\n");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->messages,
            (std::vector<std::string>{"第 1 项：在 1Password 回收站里，已跳过", "第 2 项：没有标题，已跳过"}));
}

}  // namespace one_pif_import_test
