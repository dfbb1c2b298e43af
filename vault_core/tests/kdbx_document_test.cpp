// The KDBX document reader on documents written here: the tree it builds does
// not depend on where the document is split into chunks, protected values
// are revealed in document order (attachments in Meta and History included)
// and a document type declaration is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/encoding.hpp"
#include "vault_core/import/kdbx/database.hpp"
#include "vault_core/import/kdbx/format.hpp"
#include "vault_core/tests/gzip_of.hpp"

namespace kdbx_document_test {

namespace kdbx = vault_core::import::kdbx;
namespace format = vault_core::import::kdbx::format;
using Bytes = std::vector<std::uint8_t>;

const Bytes stream_key(32, 9);

format::InnerStream chacha_stream() {
  auto stream = format::InnerStream::make(3, stream_key);
  EXPECT_TRUE(stream);
  return std::move(*stream);
}

// Writes protected values as a writer does: each one hidden by the next
// bytes of the key stream, in the order they are written.
class Writer {
 public:
  std::string hidden(std::string_view plain) {
    Bytes bytes(plain.begin(), plain.end());
    stream_.apply(bytes);
    return base::base64_encode(bytes, base::Base64Form::standard_padded);
  }

 private:
  format::InnerStream stream_ = chacha_stream();
};

using vault_core::testing::gzip_of;

// A KDBX 3 document: attachments in Meta (one protected, one compressed),
// an enabled recycle bin, nested groups, and entries whose History holds
// protected values between theirs and the next entry's.
std::string sample_document() {
  Writer w;
  const std::string protected_attachment = w.hidden("secret file");
  const std::string compressed_attachment =
      base::base64_encode(gzip_of("compressed file"), base::Base64Form::standard_padded);
  const std::string first_password = w.hidden("first pass");
  const std::string old_password = w.hidden("older pass");
  const std::string oldest_password = w.hidden("oldest pass");
  const std::string second_password = w.hidden("second pass");
  const std::string binned_password = w.hidden("binned pass");
  return R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>
<KeePassFile>
	<Meta>
		<Generator>test</Generator>
		<RecycleBinEnabled>True</RecycleBinEnabled>
		<RecycleBinUUID>AAAAAAAAAAAAAAAAAAAAAQ==</RecycleBinUUID>
		<Binaries>
			<Binary ID="0" Protected="True">)" +
         protected_attachment + R"(</Binary>
			<Binary ID="1" Compressed="True">)" +
         compressed_attachment + R"(</Binary>
		</Binaries>
	</Meta>
	<Root>
		<Group>
			<UUID>AAAAAAAAAAAAAAAAAAAAAA==</UUID>
			<Name>Root</Name>
			<Entry>
				<Tags>a;b,c</Tags>
				<String><Key>Title</Key><Value>Mail &amp; more &#x5965;</Value></String>
				<String><Key>Password</Key><Value Protected="True">)" +
         first_password + R"(</Value></String>
				<Binary><Key>s.txt</Key><Value Ref="0"/></Binary>
				<Binary><Key>gone.txt</Key><Value Ref="7"/></Binary>
				<String><Key>Notes</Key><Value><![CDATA[line <1>
line 2]]></Value></String>
				<History>
					<Entry><String><Key>Password</Key><Value Protected="True">)" +
         old_password + R"(</Value></String></Entry>
					<Entry><String><Key>Password</Key><Value Protected="True">)" +
         oldest_password + R"(</Value></String></Entry>
				</History>
			</Entry>
			<Group>
				<UUID>AAAAAAAAAAAAAAAAAAAAAg==</UUID>
				<Name>Work</Name>
				<Entry>
					<String><Key>Title</Key><Value>Second</Value></String>
					<String><Key>Password</Key><Value Protected="True">)" +
         second_password + R"(</Value></String>
					<Binary><Key>c.txt</Key><Value Ref="1"/></Binary>
				</Entry>
			</Group>
			<Group>
				<UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID>
				<Name>Recycle Bin</Name>
				<Entry><String><Key>Password</Key><Value Protected="True">)" +
         binned_password + R"(</Value></String></Entry>
			</Group>
		</Group>
		<DeletedObjects/>
	</Root>
</KeePassFile>
)";
}

std::string field_kind(kdbx::FieldKind kind) {
  switch (kind) {
    case kdbx::FieldKind::plain_text: return "plain";
    case kdbx::FieldKind::protected_text: return "protected";
    case kdbx::FieldKind::attached_data: return "data";
  }
  return "?";
}

// The tree as one text, to compare trees whole.
void describe(const kdbx::Group& group, std::string& out) {
  out += "group " + std::string(group.name.view()) + (group.recycle_bin ? " (bin)" : "") + "\n";
  for (const kdbx::GroupChild& child : group.children) {
    if (const auto* sub = std::get_if<std::unique_ptr<kdbx::Group>>(&child)) {
      describe(**sub, out);
      continue;
    }
    const kdbx::Entry& entry = std::get<kdbx::Entry>(child);
    out += "entry\n";
    for (const kdbx::EntryField& f : entry.fields) {
      const std::string value = f.data ? std::string(f.data->begin(), f.data->end()) : std::string(f.text.view());
      out += " " + field_kind(f.kind) + " " + std::string(f.key.view()) + "=" + value + "\n";
    }
    for (const auto& tag : entry.tags) out += " tag " + std::string(tag.view()) + "\n";
    for (const auto& name : entry.missing_attachments) out += " missing " + std::string(name.view()) + "\n";
  }
  out += "end\n";
}

struct Chunks {
  std::vector<std::size_t> cuts;  // offsets where one chunk ends and the next begins
};

std::expected<std::string, std::string> read_in_chunks(std::string_view xml, const Chunks& chunks,
                                                       kdbx::ReadLimits limits = {}) {
  format::InnerStream stream = chacha_stream();
  std::uint64_t budget = limits.max_inflated_bytes;
  format::DocumentInput input;
  input.binaries_in_meta = true;
  format::DocumentReader reader(stream, std::move(input), limits, budget);
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size());
  std::size_t from = 0;
  std::vector<std::size_t> ends = chunks.cuts;
  ends.push_back(xml.size());
  for (std::size_t to : ends) {
    if (auto fed = reader.feed(bytes.subspan(from, to - from)); !fed) return std::unexpected(fed.error());
    from = to;
  }
  auto root = reader.finish();
  if (!root) return std::unexpected(root.error());
  std::string out;
  describe(*root, out);
  return out;
}

TEST(KdbxDocument, RevealsProtectedValuesInDocumentOrder) {
  const auto read = read_in_chunks(sample_document(), {});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read,
            "group Root\n"
            "entry\n"
            " plain Title=Mail & more \u5965\n"
            " protected Password=first pass\n"
            " data s.txt=secret file\n"
            " plain Notes=line <1>\nline 2\n"
            " tag a\n tag b\n tag c\n"
            " missing gone.txt\n"
            "group Work\n"
            "entry\n"
            " plain Title=Second\n"
            " protected Password=second pass\n"
            " data c.txt=compressed file\n"
            "end\n"
            "group Recycle Bin (bin)\n"
            "entry\n"
            " protected Password=binned pass\n"
            "end\n"
            "end\n");
}

TEST(KdbxDocument, EverySplitReadsTheSame) {
  const std::string xml = sample_document();
  const auto whole = read_in_chunks(xml, {});
  ASSERT_TRUE(whole) << whole.error();
  for (std::size_t cut = 0; cut <= xml.size(); ++cut) {
    const auto split = read_in_chunks(xml, {{cut}});
    ASSERT_TRUE(split) << "cut at " << cut << ": " << split.error();
    ASSERT_EQ(*split, *whole) << "cut at " << cut;
  }
  Chunks bytewise;
  for (std::size_t cut = 1; cut < xml.size(); ++cut) bytewise.cuts.push_back(cut);
  const auto one_by_one = read_in_chunks(xml, bytewise);
  ASSERT_TRUE(one_by_one) << one_by_one.error();
  EXPECT_EQ(*one_by_one, *whole);
}

// Entries that come before Meta still find its attachments.
TEST(KdbxDocument, AttachmentsListedAfterTheTreeAreFound) {
  const std::string xml =
      "<KeePassFile><Root><Group><Name>R</Name><Entry><Binary><Key>a</Key><Value Ref=\"0\"/></Binary>"
      "<Binary><Key>b</Key><Value Ref=\"1\"/></Binary></Entry></Group></Root>"
      "<Meta><Binaries><Binary ID=\"0\">aGk=</Binary></Binaries></Meta></KeePassFile>";
  const auto read = read_in_chunks(xml, {});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, "group R\nentry\n data a=hi\n missing b\nend\n");
}

TEST(KdbxDocument, RefusalsSayWhy) {
  const std::string doctype_refused = "the XML document has a document type declaration, which is refused";
  const std::vector<std::pair<std::string, std::string>> cases{
      {"<!DOCTYPE KeePassFile><KeePassFile><Root><Group/></Root></KeePassFile>", doctype_refused},
      {"<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
       "<KeePassFile><Root><Group><Name>&b;</Name></Group></Root></KeePassFile>",
       doctype_refused},
      {"<Other><Root><Group/></Root></Other>", "the payload is not a KeePass XML document"},
      {"<KeePassFile><Root></Root></KeePassFile>", "the XML document has no top group"},
      {"<KeePassFile><Root><Group><Group><Group><Group/></Group></Group></Group></Root></KeePassFile>",
       "groups are nested deeper than 2 levels"},
      {"<KeePassFile><Root><Group><Entry><String><Key>P</Key><Value Protected=\"True\">a*b</Value></String>"
       "</Entry></Group></Root></KeePassFile>",
       "a Base64 value in the document is malformed"},
      {"<KeePassFile><Root><Group></Root></KeePassFile>", "the XML document does not parse: mismatched tag at byte 28"},
      {"<KeePassFile><Root><Group>", "the XML document does not parse: no element found at byte 26"},
  };
  for (const auto& [xml, says] : cases) {
    SCOPED_TRACE(xml);
    const auto read = read_in_chunks(xml, {}, kdbx::ReadLimits{.max_inflated_bytes = 1 << 20, .max_group_depth = 2});
    ASSERT_FALSE(read) << *read;
    EXPECT_EQ(read.error(), says);
  }
}

}  // namespace kdbx_document_test
