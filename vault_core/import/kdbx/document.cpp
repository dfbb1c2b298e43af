// The XML document inside a KDBX payload: parsed in place by pugixml (no
// DTD processing), protected values revealed in document order over the
// whole document (Meta/Binaries and History included, as the key stream
// demands), then the group tree with its entries built.
#include <fmt/format.h>
#include <sodium.h>
#include <pugixml.hpp>

#include <charconv>
#include <map>
#include <unordered_map>
#include <utility>

#include "base/encoding.hpp"
#include "base/utf8.hpp"
#include "vault_core/import/kdbx/format.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core::import::kdbx::format {

namespace kdbx_document_impl {

using Revealed = std::unordered_map<pugi::xml_node_struct*, base::SecretBytes>;
using BinaryPool = std::map<std::string, std::shared_ptr<const base::SecretBytes>, std::less<>>;

bool has_true_attribute(const pugi::xml_node& node, const char* name) {
  const pugi::xml_attribute a = node.attribute(name);
  return a && equals_ignoring_ascii_case(a.value(), "True");
}

std::expected<base::SecretBytes, std::string> base64_content(std::string_view text) {
  auto decoded = base::base64_decode(base::trim_white_space(text), base::Base64Form::standard_padded);
  if (!decoded) return std::unexpected("a Base64 value in the document is malformed");
  return std::move(*decoded);
}

std::expected<Revealed, std::string> reveal_protected(const pugi::xml_node& root, InnerStream& stream) {
  Revealed revealed;
  pugi::xml_node n = root.first_child();
  while (n) {
    if (n.type() == pugi::node_element && has_true_attribute(n, "Protected")) {
      auto bytes = base64_content(n.child_value());
      if (!bytes) return std::unexpected(bytes.error());
      stream.apply(*bytes);
      revealed.emplace(n.internal_object(), std::move(*bytes));
    }
    if (pugi::xml_node child = n.first_child()) {
      n = child;
      continue;
    }
    while (n != root && !n.next_sibling()) n = n.parent();
    if (n == root) break;
    n = n.next_sibling();
  }
  return revealed;
}

struct TreeContext {
  const Revealed& revealed;
  const DocumentInput& input;
  BinaryPool meta_binaries;
  const ReadLimits& limits;
  std::string recycle_bin_uuid;  // empty when the database has no enabled recycle bin
};

std::expected<BinaryPool, std::string> read_meta_binaries(const pugi::xml_node& meta, const Revealed& revealed,
                                                          std::uint64_t& budget) {
  BinaryPool pool;
  for (const pugi::xml_node& binary : meta.child("Binaries").children("Binary")) {
    base::SecretBytes content;
    if (const auto found = revealed.find(binary.internal_object()); found != revealed.end()) {
      content = found->second;
    } else {
      auto decoded = base64_content(binary.child_value());
      if (!decoded) return std::unexpected(decoded.error());
      content = std::move(*decoded);
    }
    // An empty attachment is written as no content at all, even when marked compressed.
    if (has_true_attribute(binary, "Compressed") && !content.empty()) {
      auto inflated = gunzip(content, budget);
      if (!inflated) return std::unexpected(fmt::format("an attachment: {}", inflated.error()));
      content = std::move(*inflated);
    }
    pool.insert_or_assign(binary.attribute("ID").value(),
                          std::make_shared<const base::SecretBytes>(std::move(content)));
  }
  return pool;
}

// A document that records no hash (KDBX 3.0 and older writers) is not refused.
bool header_hash_differs(const pugi::xml_node& meta, const DocumentInput& input) {
  if (!input.header_sha256) return false;
  const std::string_view recorded = base::trim_white_space(meta.child("HeaderHash").child_value());
  if (recorded.empty()) return false;
  const auto decoded = base::base64_decode(recorded, base::Base64Form::standard_padded);
  return !decoded || decoded->size() != 32 || sodium_memcmp(decoded->data(), input.header_sha256->data(), 32) != 0;
}

std::shared_ptr<const base::SecretBytes> binary_for(const TreeContext& ctx, std::string_view ref) {
  if (ctx.input.binaries_in_meta) {
    const auto found = ctx.meta_binaries.find(ref);
    return found == ctx.meta_binaries.end() ? nullptr : found->second;
  }
  std::size_t index = 0;
  const auto [end, ec] = std::from_chars(ref.data(), ref.data() + ref.size(), index);
  if (ec != std::errc() || end != ref.data() + ref.size() || index >= ctx.input.binaries.size()) return nullptr;
  return ctx.input.binaries[index];
}

void split_tags(std::string_view text, std::vector<base::SecretString>& out) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == ';' || text[i] == ',') {
      out.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
}

EntryField string_field(const pugi::xml_node& node, const Revealed& revealed) {
  EntryField field;
  field.key = std::string_view(node.child("Key").child_value());
  const pugi::xml_node value = node.child("Value");
  if (const auto found = revealed.find(value.internal_object()); value && found != revealed.end()) {
    field.kind = FieldKind::protected_text;
    field.text = std::string_view(reinterpret_cast<const char*>(found->second.data()), found->second.size());
  } else {
    field.text = std::string_view(value.child_value());
  }
  return field;
}

Entry read_entry(const pugi::xml_node& node, const TreeContext& ctx) {
  Entry entry;
  for (const pugi::xml_node& child : node.children()) {
    const std::string_view name = child.name();
    if (name == "String") {
      entry.fields.push_back(string_field(child, ctx.revealed));
    } else if (name == "Binary") {
      const std::string_view key = child.child("Key").child_value();
      auto data = binary_for(ctx, child.child("Value").attribute("Ref").value());
      if (!data) {
        entry.missing_attachments.emplace_back(key);
        continue;
      }
      EntryField field;
      field.key = key;
      field.kind = FieldKind::attached_data;
      field.data = std::move(data);
      entry.fields.push_back(std::move(field));
    } else if (name == "Tags") {
      split_tags(child.child_value(), entry.tags);
    }
  }
  return entry;
}

std::expected<Group, std::string> read_group(const pugi::xml_node& node, const TreeContext& ctx, std::size_t depth) {
  if (depth > ctx.limits.max_group_depth)
    return std::unexpected(fmt::format("groups are nested deeper than {} levels", ctx.limits.max_group_depth));
  Group group;
  group.name = std::string_view(node.child("Name").child_value());
  group.recycle_bin =
      !ctx.recycle_bin_uuid.empty() && base::trim_white_space(node.child("UUID").child_value()) == ctx.recycle_bin_uuid;
  for (const pugi::xml_node& child : node.children()) {
    const std::string_view name = child.name();
    if (name == "Group") {
      auto sub = read_group(child, ctx, depth + 1);
      if (!sub) return std::unexpected(sub.error());
      group.children.emplace_back(std::make_unique<Group>(std::move(*sub)));
    } else if (name == "Entry") {
      group.children.emplace_back(read_entry(child, ctx));
    }
  }
  return group;
}

}  // namespace kdbx_document_impl

std::expected<Group, std::string> read_document(base::SecretBytes& xml, InnerStream& stream, DocumentInput input,
                                                const ReadLimits& limits, std::uint64_t& inflate_budget) {
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer_inplace(
      xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
  if (!parsed)
    return std::unexpected(
        fmt::format("the XML document does not parse: {} at byte {}", parsed.description(), parsed.offset));
  const pugi::xml_node file = doc.child("KeePassFile");
  if (!file) return std::unexpected("the payload is not a KeePass XML document");
  if (kdbx_document_impl::header_hash_differs(file.child("Meta"), input))
    return std::unexpected(damaged_header_message());
  auto revealed = kdbx_document_impl::reveal_protected(doc, stream);
  if (!revealed) return std::unexpected(revealed.error());
  kdbx_document_impl::TreeContext ctx{*revealed, input, {}, limits, {}};
  if (const pugi::xml_node meta = file.child("Meta");
      !equals_ignoring_ascii_case(base::trim_white_space(meta.child("RecycleBinEnabled").child_value()), "False"))
    ctx.recycle_bin_uuid = std::string(base::trim_white_space(meta.child("RecycleBinUUID").child_value()));
  // KeePass writes an all-zero id for "no recycle bin".
  if (ctx.recycle_bin_uuid == "AAAAAAAAAAAAAAAAAAAAAA==") ctx.recycle_bin_uuid.clear();
  if (input.binaries_in_meta) {
    auto pool = kdbx_document_impl::read_meta_binaries(file.child("Meta"), *revealed, inflate_budget);
    if (!pool) return std::unexpected(pool.error());
    ctx.meta_binaries = std::move(*pool);
  }
  const pugi::xml_node top = file.child("Root").child("Group");
  if (!top) return std::unexpected("the XML document has no top group");
  return kdbx_document_impl::read_group(top, ctx, 0);
}

}  // namespace vault_core::import::kdbx::format
