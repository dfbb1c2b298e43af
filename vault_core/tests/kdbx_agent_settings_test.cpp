// The SSH agent settings of a KeePass entry: where the key is, in each
// encoding the agents write the settings in, and what does not read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vault_core/import/kdbx/ssh_agent.hpp"

namespace kdbx_agent_settings_test {

namespace kdbx = vault_core::import::kdbx;
using Kind = kdbx::AgentKeyPlace::Kind;
using Bytes = std::vector<std::uint8_t>;

std::string document(const std::string& location, const std::string& declared = "utf-8") {
  return "<?xml version=\"1.0\" encoding=\"" + declared +
         "\"?>\n<EntrySettings xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n"
         "  <AllowUseOfSshKey>true</AllowUseOfSshKey>\n  <AddAtDatabaseOpen>true</AddAtDatabaseOpen>\n" +
         location + "</EntrySettings>\n";
}

std::string location(const std::string& type, const std::string& attachment, const std::string& file) {
  return "  <Location>\n    <SelectedType>" + type + "</SelectedType>\n    <AttachmentName>" + attachment +
         "</AttachmentName>\n    <SaveAttachmentToTempFile>false</SaveAttachmentToTempFile>\n    <FileName>" + file +
         "</FileName>\n  </Location>\n";
}

// ASCII text as UTF-16, little- or big-endian, with or without a byte-order mark.
Bytes utf16(const std::string& text, bool big_endian, bool mark) {
  Bytes out;
  if (mark) out = big_endian ? Bytes{0xfe, 0xff} : Bytes{0xff, 0xfe};
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (big_endian) out.push_back(0);
    out.push_back(byte);
    if (!big_endian) out.push_back(0);
  }
  return out;
}

Bytes utf8(const std::string& text, bool mark = false) {
  Bytes out = mark ? Bytes{0xef, 0xbb, 0xbf} : Bytes{};
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

TEST(KdbxAgentSettings, NameWhereTheKeyIsInEveryEncodingAndRefuseWhatDoesNotRead) {
  const std::string in_attachment = document(location("attachment", " id_ed25519 ", ""), "utf-16");
  const std::string in_file = document(location("file", "", "C:\\Users\\ann\\.ssh\\id_work"));
  struct Case {
    std::string label;
    Bytes settings;
    Kind kind;
    std::string name;
  };
  const Case cases[] = {
      {"UTF-16 with a mark, as KeeAgent writes it", utf16(in_attachment, false, true), Kind::attachment, "id_ed25519"},
      {"UTF-16 without a mark", utf16(in_attachment, false, false), Kind::attachment, "id_ed25519"},
      {"big-endian UTF-16 with a mark", utf16(in_attachment, true, true), Kind::attachment, "id_ed25519"},
      {"UTF-8", utf8(document(location("attachment", "id_rsa", ""))), Kind::attachment, "id_rsa"},
      {"UTF-8 with a mark", utf8(document(location("attachment", "id_rsa", "")), true), Kind::attachment, "id_rsa"},
      {"a file outside the database", utf8(in_file), Kind::file, "C:\\Users\\ann\\.ssh\\id_work"},
      {"the type's case", utf8(document(location("File", "", "/home/ann/key"))), Kind::file, "/home/ann/key"},
      {"a file chosen with no name, an attachment named", utf8(document(location("file", "id_rsa", ""))),
       Kind::attachment, "id_rsa"},
      {"no type, only a file", utf8(document(location("", "", "/home/ann/key"))), Kind::file, "/home/ann/key"},
      {"no key chosen", utf8(document(location("attachment", "", ""))), Kind::nowhere, ""},
      {"no location", utf8(document("")), Kind::nowhere, ""},
      {"empty", Bytes{}, Kind::unreadable, ""},
      {"not XML", utf8("AllowUseOfSshKey=true"), Kind::unreadable, ""},
      {"cut short", utf8(document(location("attachment", "id_rsa", "")).substr(0, 120)), Kind::unreadable, ""},
      {"another document", utf8("<KeyFile><Location><AttachmentName>k</AttachmentName></Location></KeyFile>"),
       Kind::unreadable, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const kdbx::AgentKeyPlace place = kdbx::read_agent_settings(c.settings);
    EXPECT_EQ(place.kind, c.kind);
    EXPECT_EQ(place.name, c.name);
  }
}

}  // namespace kdbx_agent_settings_test
