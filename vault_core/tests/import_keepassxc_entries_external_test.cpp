// KeePass entries in a database that keepassxc-cli made. Field references:
// each imported value must be what keepassxc-cli itself shows for the entry
// (it resolves references), and a reference that names no entry is kept as
// text with a line naming the entry. A Steam code: kept as text, with a line.
// Further addresses ("KP2A_URL..."): the login's further URLs.
#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/tests/temp_dir.hpp"
#include "vault_core/manager/import_batches.hpp"
#include "vault_core/tests/command_output.hpp"
#include "vault_core/tests/vault_fixture.hpp"

namespace import_keepassxc_entries_external_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view database_password = "pw";

// The start of each pykeepass script. pykeepass turns an AES-KDF key one
// block at a time in a Python loop: keepassxc-cli's million rounds took 1.5 s
// of the CPU at each open and again at each save. The same key comes from
// AES-CBC over zero blocks (each ciphertext block is the next round's input),
// so the files read and written are the ones the loop gives.
constexpr std::string_view pykeepass_prelude =
    "import hashlib, sys\n"
    "from Cryptodome.Cipher import AES\n"
    "from pykeepass import PyKeePass\n"
    "from pykeepass.kdbx_parsing import kdbx3, kdbx4\n"
    "def aes_kdf(key, rounds, key_composite):\n"
    "  turned = b''\n"
    "  for at in range(0, len(key_composite), 16):\n"
    "    block = key_composite[at:at + 16]\n"
    "    cipher = AES.new(key, AES.MODE_CBC, iv=block)\n"
    "    for done in range(0, rounds, 65536):\n"
    "      block = cipher.encrypt(bytes(16 * min(65536, rounds - done)))[-16:]\n"
    "    turned += block\n"
    "  return hashlib.sha256(turned).digest()\n"
    "kdbx3.aes_kdf = kdbx4.aes_kdf = aes_kdf\n";

class KeepassxcEntries : public vault_core::testing::EnglishVaultTest {
 protected:
  void SetUp() override {
    EnglishVaultTest::SetUp();
    database_ = dir_ / "refs.kdbx";
    std::ofstream(dir_ / "pass") << database_password << "\n" << database_password << "\n";
    ASSERT_EQ(run("keepassxc-cli db-create -q -p " + quoted(database_) + " < " + quoted(dir_ / "pass")), 0);
  }

  static std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }
  static int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

  // keepassxc-cli's add, its password typed at the prompt as a person would.
  void add(const std::string& title, const std::string& username, const std::string& password,
           const std::string& url = {}) {
    std::ofstream(dir_ / "answer") << database_password << "\n" << password << "\n";
    std::string command = "keepassxc-cli add -q -u '" + username + "' -p ";
    if (!url.empty()) command += "--url '" + url + "' ";
    ASSERT_EQ(run(command + quoted(database_) + " '" + title + "' < " + quoted(dir_ / "answer")), 0) << title;
  }

  // The entry's UUID in the hex form references use, read from keepassxc-cli's XML export.
  std::string uuid_of(const std::string& title) {
    std::ofstream(dir_ / "answer") << database_password << "\n";
    const std::string script =
        "import base64, sys, xml.etree.ElementTree as E\n"
        "for e in E.parse(sys.stdin).getroot().iter('Entry'):\n"
        "  if [s.findtext('Value') for s in e.findall('String') if s.findtext('Key') == 'Title'] == [sys.argv[1]]:\n"
        "    print(base64.b64decode(e.findtext('UUID')).hex().upper()); break\n";
    std::ofstream(dir_ / "uuid.py") << script;
    std::string out = vault_core::testing::command_output("keepassxc-cli export -q -f xml " + quoted(database_) +
                                                          " < " + quoted(dir_ / "answer") + " 2>/dev/null | python3 " +
                                                          quoted(dir_ / "uuid.py") + " '" + title + "'");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // What keepassxc-cli shows of one attribute of the entry, references resolved.
  std::string shown(const std::string& title, const std::string& attribute) {
    std::ofstream(dir_ / "answer") << database_password << "\n";
    std::string out =
        vault_core::testing::command_output("keepassxc-cli show -q -s -a " + attribute + " " + quoted(database_) +
                                            " '" + title + "' < " + quoted(dir_ / "answer") + " 2>/dev/null");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Fields keepassxc-cli cannot set, set by pykeepass on the entry `e` of that title.
  bool edit_entry(const std::string& title, const std::string& python_lines) {
    std::ofstream(dir_ / "edit.py") << pykeepass_prelude
                                    << "kp = PyKeePass(sys.argv[1], password=sys.argv[2])\n"
                                       "e = kp.find_entries(title=sys.argv[3], first=True)\n"
                                    << python_lines << "kp.save()\n";
    return run("/usr/bin/python3 " + quoted(dir_ / "edit.py") + " " + quoted(database_) + " " +
               std::string(database_password) + " '" + title + "'") == 0;
  }

  // Entries written by pykeepass in the order given, which keepassxc-cli's
  // own saving would change (it writes a group's entries before its groups).
  bool write_entries(const std::string& python_lines) {
    std::ofstream(dir_ / "write.py") << pykeepass_prelude
                                     << "kp = PyKeePass(sys.argv[1], password=sys.argv[2])\n"
                                        "root = kp.root_group\n"
                                     << python_lines << "kp.save()\n";
    return run("/usr/bin/python3 " + quoted(dir_ / "write.py") + " " + quoted(database_) + " " +
               std::string(database_password)) == 0;
  }

  std::map<std::string, vault_core::LoginBody> imported_logins(std::vector<std::string>& messages) {
    std::ifstream in(database_, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto result = vault_core::manager::import_kdbx_batch(vault(), keys_, bytes, database_password, std::nullopt,
                                                         vault_core::testing::import_language());
    EXPECT_TRUE(result) << vault_core::testing::error_text(result);
    std::map<std::string, vault_core::LoginBody> logins;
    if (!result) return logins;
    messages = result->messages;
    for (auto& item : every_item())
      if (const auto* login = item.payload.body.get_if<vault_core::LoginBody>())
        logins.emplace(std::string(item.payload.title.view()), *login);
    return logins;
  }

  base::testing::TempDir dir_{"orbalen-kdbx-refs"};
  fs::path database_;
};

std::string text_of(const vault_core::OptionalText& text) { return text ? std::string(text->view()) : std::string(); }

TEST_F(KeepassxcEntries, ReferencedFieldsComeInAsKeepassxcResolvesThem) {
  add("Bank", "alice", "shared-pw", "https://bank.example.com");
  const std::string bank = uuid_of("Bank");
  ASSERT_EQ(bank.size(), 32u);
  add("Shared login", "{REF:U@I:" + bank + "}", "{REF:P@I:" + bank + "}", "{REF:A@I:" + bank + "}");
  // A search by title, a reference inside a longer text and lower-case hex digits.
  std::string lower_hex = bank;
  for (char& c : lower_hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  add("By title", "{REF:U@T:Bank}+work", "{REF:P@I:" + lower_hex + "}");
  add("Chained", "me", "{REF:P@T:Shared login}");
  add("Dangling", "bob", "{REF:P@I:00000000000000000000000000000000}");
  add("Not a reference", "carol", "{REF:X@I:nothing}");
  add("Lower case", "{ref:u@i:" + bank + "}", "pw");

  std::vector<std::string> messages;
  auto logins = imported_logins(messages);
  for (const std::string title : {"Shared login", "By title", "Chained", "Not a reference", "Lower case"}) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(logins.contains(title));
    const auto& login = logins.at(title);
    EXPECT_EQ(text_of(login.password), shown(title, "Password"));
    EXPECT_EQ(text_of(login.username), shown(title, "UserName"));
  }
  EXPECT_EQ(text_of(logins.at("Shared login").password), "shared-pw");
  ASSERT_EQ(logins.at("Shared login").urls.size(), 1u);
  EXPECT_EQ(logins.at("Shared login").urls[0].url.view(), "https://bank.example.com");
  EXPECT_EQ(text_of(logins.at("By title").username), "alice+work");

  // No entry has that UUID: the text stays, and the details name the entry.
  EXPECT_EQ(text_of(logins.at("Dangling").password), "{REF:P@I:00000000000000000000000000000000}");
  EXPECT_EQ(messages, std::vector<std::string>{
                          "“Dangling”: a field reference names no entry in the file, so it was kept as text"});
}

// A reference that searches every field (O) finds a custom field's value;
// a title two entries share finds the one KeePassXC finds: a group's own
// entries come before its groups' entries, whatever the file's order.
TEST_F(KeepassxcEntries, CustomFieldSearchesAndSharedTitlesResolveAsKeepassxcDoes) {
  ASSERT_TRUE(
      write_entries("g = kp.add_group(root, 'Work')\n"
                    "kp.add_entry(g, 'Twin', 'work-user', 'work-pw')\n"
                    "kp.add_entry(root, 'Twin', 'home-user', 'home-pw')\n"
                    "c = kp.add_entry(root, 'Vpn', 'vpn-user', 'vpn-pw')\n"
                    "c.set_custom_property('Token', 'tok-123')\n"
                    "kp.add_entry(root, 'By field', '{REF:U@O:tok-123}', '{REF:P@O:tok-123}')\n"
                    "kp.add_entry(root, 'By twin title', 'x', '{REF:P@T:Twin}')\n"
                    "kp.add_entry(root, 'By field name', 'y', '{REF:P@O:Token}')\n"));

  std::vector<std::string> messages;
  auto logins = imported_logins(messages);
  for (const std::string title : {"By field", "By twin title"}) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(logins.contains(title));
    EXPECT_EQ(text_of(logins.at(title).password), shown(title, "Password"));
    EXPECT_EQ(text_of(logins.at(title).username), shown(title, "UserName"));
  }
  EXPECT_EQ(text_of(logins.at("By field").password), "vpn-pw");
  EXPECT_EQ(text_of(logins.at("By field").username), "vpn-user");
  EXPECT_EQ(text_of(logins.at("By twin title").password), "home-pw");
  // A field's name is no value: nothing is found, and the details say so.
  EXPECT_EQ(text_of(logins.at("By field name").password), "{REF:P@O:Token}");
  EXPECT_EQ(messages, std::vector<std::string>{
                          "“By field name”: a field reference names no entry in the file, so it was kept as text"});
}

// KeePass 2's own one-time-code secrets, in text, hex or Base64, become the
// code; a counter-based code, one in an "otpauth://hotp/" link and a secret
// that does not decode stay as text, each with a line.
TEST_F(KeepassxcEntries, KeepassTimeOtpSecretsBecomeCodesAndOthersStayAsText) {
  ASSERT_TRUE(write_entries(
      "kp.add_entry(root, 'Text', 'u', 'p').set_custom_property('TimeOtp-Secret', '12345678901234567890')\n"
      "kp.add_entry(root, 'Hex', 'u', 'p').set_custom_property('TimeOtp-Secret-Hex', "
      "'3132333435363738393031323334353637383930')\n"
      "b = kp.add_entry(root, 'Base64', 'u', 'p')\n"
      "b.set_custom_property('TimeOtp-Secret-Base64', 'MTIzNDU2Nzg5MDEyMzQ1Njc4OTA=')\n"
      "b.set_custom_property('TimeOtp-Period', '60')\n"
      "kp.add_entry(root, 'Counter', 'u', 'p').set_custom_property('HmacOtp-Secret', '12345678901234567890')\n"
      "kp.add_entry(root, 'Bad hex', 'u', 'p').set_custom_property('TimeOtp-Secret-Hex', 'zz')\n"
      "h = kp.add_entry(root, 'Hotp', 'u', 'p')\n"
      "h.otp = 'otpauth://hotp/x?secret=JBSWY3DPEHPK3PXP&counter=1'\n"));

  std::vector<std::string> messages;
  auto logins = imported_logins(messages);
  constexpr std::string_view rfc_secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
  EXPECT_EQ(text_of(logins.at("Text").totp), rfc_secret);
  EXPECT_EQ(text_of(logins.at("Hex").totp), rfc_secret);
  EXPECT_EQ(text_of(logins.at("Base64").totp),
            "otpauth://totp/KeePass?secret=" + std::string(rfc_secret) + "&period=60&digits=6&algorithm=SHA1");
  for (const std::string title : {"Counter", "Bad hex", "Hotp"}) {
    SCOPED_TRACE(title);
    EXPECT_FALSE(logins.at(title).totp.has_value());
  }
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"“Bad hex”: one-time code kept as text: format not supported",
                                                "“Counter”: one-time code kept as text: format not supported",
                                                "“Hotp”: one-time code kept as text: format not supported"}));
}

// An entry's attachments come in as one change of its item, however many
// there are (one change each made the import cost grow with their square).
TEST_F(KeepassxcEntries, AnEntrysAttachmentsComeInAsOneChange) {
  ASSERT_TRUE(
      write_entries("e = kp.add_entry(root, 'Files', 'u', 'p')\n"
                    "for i in range(40):\n"
                    "  e.add_attachment(kp.add_binary(('file %d ' % i).encode() * 50), 'f%02d.txt' % i)\n"));
  std::vector<std::string> messages;
  imported_logins(messages);
  EXPECT_TRUE(messages.empty());
  auto items = every_item();
  ASSERT_EQ(items.size(), 1u);
  const auto& item = items[0];
  ASSERT_EQ(item.payload.attachments.size(), 40u);
  EXPECT_EQ(item.meta.version, 2u);
  for (std::size_t i = 0; i < 40; ++i) {
    const auto& ref = item.payload.attachments[i];
    EXPECT_EQ(ref.filename.view(), fmt::format("f{:02}.txt", i));
    auto bytes = vault().attachments().read_attachment(keys_, item.meta.id, ref.id);
    ASSERT_TRUE(bytes);
    std::string want;
    for (int n = 0; n < 50; ++n) want += fmt::format("file {} ", i);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), want);
  }
}

// KeePassXC's link for Steam's five-letter codes ("encoder=steam") makes no
// code here: it stays as the entry's own field, and the details say so,
// rather than a code that would never be accepted.
TEST_F(KeepassxcEntries, ASteamCodeStaysAsTextWithALine) {
  add("Steam", "gamer", "pw");
  ASSERT_TRUE(edit_entry("Steam",
                         "e.otp = 'otpauth://totp/Steam:gamer?secret=JBSWY3DPEHPK3PXP&period=30&digits=5"
                         "&encoder=steam'\n"));

  std::vector<std::string> messages;
  auto logins = imported_logins(messages);
  ASSERT_TRUE(logins.contains("Steam"));
  EXPECT_FALSE(logins.at("Steam").totp.has_value());
  EXPECT_EQ(messages, std::vector<std::string>{"“Steam”: one-time code kept as text: format not supported"});
  for (auto& item : every_item()) {
    if (item.payload.title.view() != "Steam") continue;
    ASSERT_EQ(item.payload.custom_fields.size(), 1u);
    EXPECT_EQ(item.payload.custom_fields[0].label.view(), "otp");
    EXPECT_NE(item.payload.custom_fields[0].value.view().find("encoder=steam"), std::string_view::npos);
  }
}

// The further addresses KeePassXC keeps as "KP2A_URL", "KP2A_URL_1", ...
// are the login's further URLs, after its own, in the entry's order.
TEST_F(KeepassxcEntries, FurtherAddressesBecomeTheLoginsFurtherUrls) {
  add("Shop", "me", "pw", "https://shop.example.com");
  ASSERT_TRUE(edit_entry("Shop",
                         "e.set_custom_property('KP2A_URL', ' https://login.example.com ')\n"
                         "e.set_custom_property('KP2A_URL_1', 'https://m.example.com')\n"
                         "e.set_custom_property('KP2A_URL_', 'https://not-a-further-url.example.com')\n"
                         "e.set_custom_property('KP2A_URL_2', '   ')\n"));

  std::vector<std::string> messages;
  auto logins = imported_logins(messages);
  ASSERT_TRUE(logins.contains("Shop"));
  std::vector<std::string> urls;
  for (const auto& url : logins.at("Shop").urls) urls.emplace_back(url.url.view());
  EXPECT_EQ(urls, (std::vector<std::string>{"https://shop.example.com", "https://login.example.com",
                                            "https://m.example.com"}));
  std::vector<std::string> labels;
  for (auto& item : every_item())
    if (item.payload.title.view() == "Shop")
      for (const auto& field : item.payload.custom_fields) labels.emplace_back(field.label.view());
  EXPECT_EQ(labels, std::vector<std::string>{"KP2A_URL_"});
}

}  // namespace import_keepassxc_entries_external_test
