// The XML document inside a KDBX payload, read as a stream by expat: the
// group tree and its entries are built as their elements close, and
// protected values are revealed in document order over the whole document
// (Meta/Binaries and History included, as the key stream demands). Nothing
// of the document is kept beyond the texts the tree holds. A document type
// declaration is refused, so no entity of the document's own is expanded.
#include <expat.h>
#include <fmt/format.h>
#include <malloc.h>
#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "base/encoding.hpp"
#include "base/utf8.hpp"
#include "vault_core/import/kdbx/format.hpp"
#include "vault_core/types/text.hpp"

namespace vault_core::import::kdbx::format {

namespace kdbx_document_impl {

using BinaryPool = std::map<std::string, std::shared_ptr<const base::SecretBytes>, std::less<>>;

// expat's own buffers hold the document's text: wiped before they are freed.
void wiping_free(void* block) {
  if (block == nullptr) return;
  // Clears the full size of the allocation, which can be larger than the size asked for, so that
  // no tail is left over.
  sodium_memzero(block, ::malloc_usable_size(block));
  std::free(block);
}

// The ordinary realloc may move a block and free the old one without clearing it, so the move is
// done by hand. As with realloc, a null block is a plain allocation, and on failure the old block
// stays valid and still belongs to expat.
void* wiping_realloc(void* block, std::size_t size) {
  if (block == nullptr) return std::malloc(size);
  void* moved = std::malloc(size);
  if (moved == nullptr) return nullptr;
  // The smaller size counts: the new one when shrinking, the old one when growing.
  std::memcpy(moved, block, std::min(size, ::malloc_usable_size(block)));
  wiping_free(block);
  return moved;
}

void* plain_malloc(std::size_t size) { return std::malloc(size); }

// The three belong together: the wiping functions ask malloc for a block's size, so each block
// must come from malloc.
const XML_Memory_Handling_Suite wiping_memory{plain_malloc, wiping_realloc, wiping_free};

// What an element is to the reader; anything it does not read is `other`.
enum class Kind : std::uint8_t {
  other,
  keepass_file,
  meta,
  header_hash,
  recycle_bin_enabled,
  recycle_bin_uuid,
  binaries,
  meta_binary,
  root,
  group,
  group_uuid,
  group_name,
  entry,
  entry_uuid,
  string,
  string_key,
  string_value,
  entry_binary,
  binary_key,
  binary_value,
  tags,
};

// One step down the element tree: under this parent, an element with this name has this meaning.
struct ChildRule {
  Kind parent;
  std::string_view name;
  Kind kind;
  bool first_only;  // a later element of the same name is not read
};

// Kind::other is nobody's parent, so everything below an unlisted element is `other` too. That is
// how old versions are left out: History has no rule under Entry, so the entries inside it never
// become Kind::entry, although their protected values still advance the key stream in end().
constexpr ChildRule child_rules[] = {
    {Kind::keepass_file, "Meta", Kind::meta, true},
    {Kind::keepass_file, "Root", Kind::root, true},
    {Kind::meta, "HeaderHash", Kind::header_hash, true},
    {Kind::meta, "RecycleBinEnabled", Kind::recycle_bin_enabled, true},
    {Kind::meta, "RecycleBinUUID", Kind::recycle_bin_uuid, true},
    {Kind::meta, "Binaries", Kind::binaries, true},
    {Kind::binaries, "Binary", Kind::meta_binary, false},
    {Kind::root, "Group", Kind::group, true},
    {Kind::group, "UUID", Kind::group_uuid, true},
    {Kind::group, "Name", Kind::group_name, true},
    {Kind::group, "Group", Kind::group, false},
    {Kind::group, "Entry", Kind::entry, false},
    {Kind::entry, "UUID", Kind::entry_uuid, true},
    {Kind::entry, "String", Kind::string, false},
    {Kind::entry, "Binary", Kind::entry_binary, false},
    {Kind::entry, "Tags", Kind::tags, false},
    {Kind::string, "Key", Kind::string_key, true},
    {Kind::string, "Value", Kind::string_value, true},
    {Kind::entry_binary, "Key", Kind::binary_key, true},
    {Kind::entry_binary, "Value", Kind::binary_value, true},
};
static_assert(std::size(child_rules) <= 32, "one bit of Frame::seen a rule");

// Lists the kinds whose character data close() reads. The Value of an attachment reference is
// missing because its content is the Ref attribute. Protected elements keep their text whatever
// their kind, as characters() decides.
bool keeps_text(Kind kind) {
  switch (kind) {
    case Kind::header_hash:
    case Kind::recycle_bin_enabled:
    case Kind::recycle_bin_uuid:
    case Kind::meta_binary:
    case Kind::group_uuid:
    case Kind::group_name:
    case Kind::entry_uuid:
    case Kind::string_key:
    case Kind::string_value:
    case Kind::binary_key:
    case Kind::tags: return true;
    default: return false;
  }
}

// An open element.
struct Frame {
  Kind kind = Kind::other;
  bool is_protected = false;
  std::size_t text_start = 0;  // where its text begins in the reader's text
  std::uint32_t seen = 0;      // the first-only rules its children have used
};

// Finds the meaning of a child and marks first-only rules as used in the parent, so it may run
// just once per element. A second Root matches rule 1, finds bit 2 set in `seen` and becomes
// `other`, and its whole subtree is skipped with it. Names are matched by exact case.
Kind child_kind(Frame& parent, std::string_view name) {
  for (std::size_t i = 0; i < std::size(child_rules); ++i) {
    const ChildRule& rule = child_rules[i];
    if (rule.parent != parent.kind || rule.name != name) continue;
    if (!rule.first_only) return rule.kind;
    const std::uint32_t bit = 1u << i;
    if ((parent.seen & bit) != 0) return Kind::other;
    parent.seen |= bit;
    return rule.kind;
  }
  return Kind::other;
}

// Expat passes names and values in turn, ended by a null. A missing attribute and an empty one
// both give an empty view. The view points into expat's memory, so callers copy what they need
// after the callback.
std::string_view attribute(const XML_Char** attributes, std::string_view name) {
  for (const XML_Char** a = attributes; a[0] != nullptr; a += 2)
    if (name == a[0]) return a[1];
  return {};
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::expected<base::SecretBytes, std::string> base64_content(std::string_view text) {
  auto decoded = base::base64_decode(base::trim_white_space(text), base::Base64Form::standard_padded);
  if (!decoded) return std::unexpected("a Base64 value in the document is malformed");
  return std::move(*decoded);
}

// An entry UUID (16 bytes in Base64) as the hex digits a field reference
// names it by; empty when it is no UUID, so that no reference finds it.
std::string uuid_hex(std::string_view text) {
  auto bytes = base::base64_decode(base::trim_white_space(text), base::Base64Form::standard_padded);
  if (!bytes || bytes->size() != 16) return {};
  return base::hex_encode(std::span<const std::uint8_t>(bytes->data(), bytes->size()));
}

// Running up to and including text.size() lets the end of the text close the last tag. "a;b,c"
// gives three tags, "a;;b" has an empty one in the middle, and an empty text gives one empty tag.
// Pieces are not trimmed, and they are added to what `out` already holds.
void split_tags(std::string_view text, std::vector<base::SecretString>& out) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == ';' || text[i] == ',') {
      out.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
}

// expat's reason in the reader's words: its one text that names something
// "incorrect" would read as a wrong key.
std::string parse_failure(XML_Parser parser) {
  const XML_Error code = XML_GetErrorCode(parser);
  const std::string_view reason = code == XML_ERROR_INCORRECT_ENCODING
                                      ? "the encoding in the XML declaration does not fit the document"
                                      : XML_ErrorString(code);
  return fmt::format("the XML document does not parse: {} at byte {}", reason, XML_GetCurrentByteIndex(parser));
}

}  // namespace kdbx_document_impl

using kdbx_document_impl::as_text;
using kdbx_document_impl::attribute;
using kdbx_document_impl::base64_content;
using kdbx_document_impl::BinaryPool;
using kdbx_document_impl::child_kind;
using kdbx_document_impl::Frame;
using kdbx_document_impl::keeps_text;
using kdbx_document_impl::Kind;
using kdbx_document_impl::parse_failure;
using kdbx_document_impl::split_tags;
using kdbx_document_impl::uuid_hex;
using kdbx_document_impl::wiping_memory;

// All that is known between expat's callbacks. The stream, limits and budget are references, so
// they must outlive the reader. Since close() sees an element only after its children, values from
// the children wait here until the parent closes.
struct DocumentReader::State {
  State(InnerStream& s, DocumentInput in, const ReadLimits& l, std::uint64_t& b)
      : stream(s), input(std::move(in)), limits(l), budget(b) {}
  ~State() {
    // The parser is null when its creation failed in the constructor.
    if (parser != nullptr) XML_ParserFree(parser);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  XML_Parser parser = nullptr;
  InnerStream& stream;
  DocumentInput input;
  const ReadLimits& limits;
  std::uint64_t& budget;
  std::optional<std::string> refusal;  // the first; the parser stops at it
  bool recorded_hash_differs = false;  // the refusal is the header's recorded hash
  bool keepass = false;                // the root element is KeePassFile
  std::vector<Frame> frames;
  // Used as a stack: an element's text starts at its frame's text_start and is cut off again when
  // it closes. In "ab<x>cd</x>ef" the inner "cd" is gone before "ef" arrives, so the outer element
  // reads "abef".
  base::SecretBytes text;  // the character data of the open elements that keep theirs

  bool recycle_bin_enabled = true;
  std::string recycle_bin_uuid;
  bool meta_done = false;
  BinaryPool meta_binaries;
  std::string binary_id;
  bool binary_compressed = false;

  // Set when the outermost group closes; still null when the document had none.
  std::unique_ptr<Group> top;
  // The path from the top group to the current one. Each group is owned here until it closes and
  // then moves to its parent.
  std::vector<std::unique_ptr<Group>> open_groups;
  // The pointers hold because groups live on the heap: moving the owning unique_ptr into a parent
  // does not move the group.
  std::vector<std::pair<Group*, std::string>> group_uuids;
  std::optional<Entry> entry;
  EntryField field;
  base::SecretString binary_key;
  std::string binary_ref;
  // Attachment references met before Meta's attachments: they wait in their
  // field's text until the document ends.
  bool has_deferred_refs = false;

  // The first reason stays. Expat may still deliver a few callbacks after being stopped, which is
  // why start(), characters() and end() return early once a refusal is set.
  void refuse(std::string why) {
    if (refusal) return;
    refusal = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }

  void start(std::string_view name, const XML_Char** attributes);
  void end();
  void characters(const XML_Char* data, int size);
  void begin(Kind kind, const XML_Char** attributes);
  void close(Kind kind, std::span<const std::uint8_t> content, std::optional<base::SecretBytes> revealed);
  bool header_hash_differs(std::string_view recorded) const;
  void add_meta_binary(std::string_view content, std::optional<base::SecretBytes> revealed);
  std::shared_ptr<const base::SecretBytes> binary_for(std::string_view ref) const;
  void close_entry_binary();
  void close_group();
  void resolve_deferred_refs(Group& group) const;
  void mark_recycle_bin();
};

void DocumentReader::State::start(std::string_view name, const XML_Char** attributes) {
  if (refusal) return;
  Frame frame;
  frame.text_start = text.size();
  if (frames.empty()) {
    // Under any other root element nothing is recognised or treated as protected, and finish()
    // reports that it is no KeePass document.
    keepass = name == "KeePassFile";
    frame.kind = keepass ? Kind::keepass_file : Kind::other;
  } else {
    frame.kind = child_kind(frames.back(), name);
  }
  // Read for every element, not just the known kinds, because a protected value in a skipped part
  // uses up key stream as well.
  frame.is_protected = keepass && equals_ignoring_ascii_case(attribute(attributes, "Protected"), "True");
  begin(frame.kind, attributes);
  frames.push_back(frame);
}

// Expat may split one element's text over several calls, so the pieces are appended and read only
// in end().
void DocumentReader::State::characters(const XML_Char* data, int size) {
  if (refusal || frames.empty()) return;
  const Frame& open = frames.back();
  if (!open.is_protected && !keeps_text(open.kind)) return;
  text.insert(text.end(), reinterpret_cast<const std::uint8_t*>(data),
              reinterpret_cast<const std::uint8_t*>(data) + size);
}

void DocumentReader::State::end() {
  if (refusal) return;
  // Copied, as the pop destroys the original.
  const Frame frame = frames.back();
  frames.pop_back();
  const std::span<const std::uint8_t> content(text.data() + frame.text_start, text.size() - frame.text_start);
  std::optional<base::SecretBytes> revealed;
  if (frame.is_protected) {
    auto bytes = base64_content(as_text(content));
    // Without its decoded bytes a value's length is unknown, so the key stream could not be
    // advanced past it and every later protected value would come out garbled. The document is
    // therefore refused, even when the element itself is not one that is read.
    if (!bytes) return refuse(bytes.error());
    // Must run for each protected element in document order, before close() decides whether the
    // value is wanted. An empty value uses none of the stream.
    stream.apply(*bytes);
    revealed = std::move(*bytes);
  }
  close(frame.kind, content, std::move(revealed));
  // Comes after close(), because `content` is a view into this buffer.
  text.resize(frame.text_start);
}

// Clears or fills the waiting fields as an element opens, so that a String or Binary lacking a
// child does not inherit the value of the one before it.
void DocumentReader::State::begin(Kind kind, const XML_Char** attributes) {
  switch (kind) {
    case Kind::group:
      // The top group does not count as a level: with a limit of 256, 257 groups may be open and
      // the next is refused. The limit also bounds the recursion in resolve_deferred_refs.
      if (open_groups.size() > limits.max_group_depth)
        return refuse(fmt::format("groups are nested deeper than {} levels", limits.max_group_depth));
      open_groups.push_back(std::make_unique<Group>());
      return;
    case Kind::entry: entry.emplace(); return;
    case Kind::string: field = EntryField{}; return;
    case Kind::entry_binary:
      binary_key = std::string_view();
      binary_ref.clear();
      return;
    case Kind::binary_value: binary_ref = attribute(attributes, "Ref"); return;
    case Kind::meta_binary:
      binary_id = attribute(attributes, "ID");
      binary_compressed = equals_ignoring_ascii_case(attribute(attributes, "Compressed"), "True");
      return;
    default: return;
  }
}

// Stores a finished element where its parent will pick it up. Key and Value fill `field` before
// String adds it to the entry, and the entry is complete before it joins its group. Only string
// values and attachments in Meta use the revealed bytes.
void DocumentReader::State::close(Kind kind, std::span<const std::uint8_t> content,
                                  std::optional<base::SecretBytes> revealed) {
  const std::string_view value = as_text(content);
  switch (kind) {
    case Kind::header_hash:
      if (header_hash_differs(value)) {
        recorded_hash_differs = true;
        refuse("the header does not match the hash recorded for it");
      }
      return;
    case Kind::recycle_bin_enabled:
      // Anything except "False" leaves the recycle bin enabled, an empty element included.
      recycle_bin_enabled = !equals_ignoring_ascii_case(base::trim_white_space(value), "False");
      return;
    case Kind::recycle_bin_uuid: recycle_bin_uuid = base::trim_white_space(value); return;
    case Kind::meta: meta_done = true; return;
    case Kind::meta_binary:
      if (input.binaries_in_meta) add_meta_binary(value, std::move(revealed));
      return;
    case Kind::group_uuid:
      // Only noted for now, since Meta, which names the recycle bin, may come after the groups.
      group_uuids.emplace_back(open_groups.back().get(), std::string(base::trim_white_space(value)));
      return;
    case Kind::group_name: open_groups.back()->name = value; return;
    case Kind::group: return close_group();
    case Kind::entry:
      // Drops spare capacity before the entry is stored for good; a large database holds many of
      // these vectors.
      entry->fields.shrink_to_fit();
      // A group is certain to be open, as the rules recognise an entry only directly inside one.
      // The same holds for a group's Name and UUID.
      open_groups.back()->children.emplace_back(std::move(*entry));
      entry.reset();
      return;
    case Kind::entry_uuid: entry->uuid_hex = uuid_hex(value); return;
    case Kind::string_key: field.key = value; return;
    case Kind::string_value:
      if (revealed) {
        field.kind = FieldKind::protected_text;
        field.text = as_text(*revealed);
      } else {
        field.text = value;
      }
      return;
    case Kind::string: entry->fields.push_back(std::move(field)); return;
    case Kind::binary_key: binary_key = value; return;
    case Kind::entry_binary: return close_entry_binary();
    case Kind::tags: split_tags(value, entry->tags); return;
    default: return;
  }
}

// A document that records no hash (KDBX 3.0 and older writers) is not refused.
bool DocumentReader::State::header_hash_differs(std::string_view recorded_text) const {
  if (!input.header_sha256) return false;
  const std::string_view recorded = base::trim_white_space(recorded_text);
  if (recorded.empty()) return false;
  const auto decoded = base::base64_decode(recorded, base::Base64Form::standard_padded);
  // A recorded value that does not decode, or is not 32 bytes long, counts as a difference as
  // well, so only an exact match passes.
  return !decoded || decoded->size() != 32 || sodium_memcmp(decoded->data(), input.header_sha256->data(), 32) != 0;
}

// Brings an attachment to its final bytes: protected content arrives already decoded and decrypted
// from end(), other content is decoded here, and decompression comes last in both cases.
void DocumentReader::State::add_meta_binary(std::string_view text_content, std::optional<base::SecretBytes> revealed) {
  base::SecretBytes content;
  if (revealed) {
    content = std::move(*revealed);
  } else {
    auto decoded = base64_content(text_content);
    if (!decoded) return refuse(decoded.error());
    content = std::move(*decoded);
  }
  // An empty attachment is written as no content at all, even when marked compressed.
  if (binary_compressed && !content.empty()) {
    // Draws on the same budget as the payload, so many small attachments cannot add up past the
    // limit.
    auto inflated = gunzip(content, budget);
    if (!inflated) return refuse(fmt::format("an attachment: {}", inflated.error()));
    content = std::move(*inflated);
  }
  // When an ID occurs twice the later attachment replaces the earlier one. Entries share the
  // stored bytes instead of copying them.
  meta_binaries.insert_or_assign(binary_id, std::make_shared<const base::SecretBytes>(std::move(content)));
}

// Looks a reference up in one of two ways. With attachments in Meta it is an ID compared as text,
// so "3" and "03" differ; otherwise it is a decimal index into the input's list, where both mean
// 3. An empty text, "3x", "-1" or an index past the end gives null.
std::shared_ptr<const base::SecretBytes> DocumentReader::State::binary_for(std::string_view ref) const {
  if (input.binaries_in_meta) {
    const auto found = meta_binaries.find(ref);
    return found == meta_binaries.end() ? nullptr : found->second;
  }
  std::size_t index = 0;
  const auto [end, ec] = std::from_chars(ref.data(), ref.data() + ref.size(), index);
  if (ec != std::errc() || end != ref.data() + ref.size() || index >= input.binaries.size()) return nullptr;
  return input.binaries[index];
}

void DocumentReader::State::close_entry_binary() {
  EntryField attached;
  attached.key = binary_key.view();
  attached.kind = FieldKind::attached_data;
  // Until Meta has closed, a failed lookup would prove nothing. The reference is stored as the
  // field's text with no data, the mark that resolve_deferred_refs looks for.
  if (input.binaries_in_meta && !meta_done) {
    attached.text = binary_ref;
    has_deferred_refs = true;
  } else {
    attached.data = binary_for(binary_ref);
    if (!attached.data) {
      // A reference that leads nowhere leaves just its name on the entry and adds no field, so
      // attachment fields in the finished tree have data.
      entry->missing_attachments.emplace_back(binary_key.view());
      return;
    }
  }
  entry->fields.push_back(std::move(attached));
}

// Hands the innermost group to its parent, or makes it the top when none is left. The rules allow
// one group directly under Root, so the top is set only once.
void DocumentReader::State::close_group() {
  std::unique_ptr<Group> closed = std::move(open_groups.back());
  open_groups.pop_back();
  if (open_groups.empty())
    top = std::move(closed);
  else
    open_groups.back()->children.emplace_back(std::move(closed));
}

void DocumentReader::State::resolve_deferred_refs(Group& group) const {
  for (GroupChild& child : group.children) {
    if (auto* sub = std::get_if<std::unique_ptr<Group>>(&child)) {
      resolve_deferred_refs(**sub);
      continue;
    }
    Entry& e = std::get<Entry>(child);
    // Rebuilt instead of erased from, which keeps the file order while leaving out fields whose
    // attachment is missing.
    std::vector<EntryField> kept;
    kept.reserve(e.fields.size());
    for (EntryField& f : e.fields) {
      if (f.kind == FieldKind::attached_data && !f.data) {
        f.data = binary_for(f.text.view());
        // The text was just the waiting reference; attachment fields do not carry one in the
        // finished tree.
        f.text = std::string_view();
        if (!f.data) {
          e.missing_attachments.emplace_back(f.key.view());
          continue;
        }
      }
      kept.push_back(std::move(f));
    }
    e.fields = std::move(kept);
  }
}

void DocumentReader::State::mark_recycle_bin() {
  // KeePass writes an all-zero id for "no recycle bin".
  if (!recycle_bin_enabled || recycle_bin_uuid.empty() || recycle_bin_uuid == "AAAAAAAAAAAAAAAAAAAAAA==") return;
  // Compares the Base64 texts as written, and marks each group that carries the id.
  for (auto& [group, uuid] : group_uuids)
    if (uuid == recycle_bin_uuid) group->recycle_bin = true;
}

namespace {

void XMLCALL on_start(void* state, const XML_Char* name, const XML_Char** attributes) {
  static_cast<DocumentReader::State*>(state)->start(name, attributes);
}
void XMLCALL on_end(void* state, const XML_Char*) { static_cast<DocumentReader::State*>(state)->end(); }
void XMLCALL on_characters(void* state, const XML_Char* data, int size) {
  static_cast<DocumentReader::State*>(state)->characters(data, size);
}
constexpr std::string_view doctype_refused = "the XML document has a document type declaration, which is refused";

// Fires as the declaration opens, before its contents are processed; on_entity below gives the
// same refusal for an entity declaration.
void XMLCALL on_doctype(void* state, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<DocumentReader::State*>(state)->refuse(std::string(doctype_refused));
}
void XMLCALL on_entity(void* state, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                       const XML_Char*, const XML_Char*) {
  static_cast<DocumentReader::State*>(state)->refuse(std::string(doctype_refused));
}

}  // namespace

DocumentReader::DocumentReader(InnerStream& stream, DocumentInput input, const ReadLimits& limits,
                               std::uint64_t& inflate_budget)
    : state_(std::make_unique<State>(stream, std::move(input), limits, inflate_budget)) {
  // Naming an encoding here overrides the one in the XML declaration, so the input is always read
  // as UTF-8.
  state_->parser = XML_ParserCreate_MM("UTF-8", &wiping_memory, nullptr);
  if (state_->parser == nullptr) {
    // A constructor has no result to return, so the failure is stored. feed() and finish() test it
    // before they touch the null parser.
    state_->refusal = "the XML document does not parse: out of memory";
    return;
  }
  // Expat keeps this address. It stays right when the reader is moved, because the state sits on
  // the heap and only the pointer to it changes hands.
  XML_SetUserData(state_->parser, state_.get());
  XML_SetElementHandler(state_->parser, on_start, on_end);
  XML_SetCharacterDataHandler(state_->parser, on_characters);
  XML_SetStartDoctypeDeclHandler(state_->parser, on_doctype);
  XML_SetEntityDeclHandler(state_->parser, on_entity);
}

// These are defined here, where State is complete, as deleting it through the unique_ptr requires.
DocumentReader::DocumentReader(DocumentReader&&) noexcept = default;
DocumentReader& DocumentReader::operator=(DocumentReader&&) noexcept = default;
DocumentReader::~DocumentReader() = default;

// Chunks may be cut anywhere, even inside a tag or a character, because expat keeps the unfinished
// rest. A 2.5 MiB chunk goes in as 1, 1 and 0.5 MiB. After a refusal, further calls parse nothing
// and return the same text.
std::expected<void, std::string> DocumentReader::feed(Bytes chunk) {
  // expat counts in int; a chunk at a time keeps far below it.
  constexpr std::size_t most_at_once = 1 << 20;
  while (!state_->refusal && !chunk.empty()) {
    const std::size_t size = std::min(chunk.size(), most_at_once);
    // Stopping the parser makes XML_Parse fail too, so the second test keeps refuse()'s reason
    // from being replaced by expat's generic one.
    if (XML_Parse(state_->parser, reinterpret_cast<const char*>(chunk.data()), static_cast<int>(size), XML_FALSE) !=
            XML_STATUS_OK &&
        !state_->refusal)
      state_->refusal = parse_failure(state_->parser);
    chunk = chunk.subspan(size);
  }
  if (state_->refusal) return std::unexpected(*state_->refusal);
  return {};
}

bool DocumentReader::header_hash_differs() const noexcept { return state_->recorded_hash_differs; }

// Call once, after the last feed(), as it moves the tree out of the reader.
std::expected<Group, std::string> DocumentReader::finish() {
  State& s = *state_;
  // The empty final call tells expat that the input is over, which is when a document cut off in
  // the middle shows up as an error.
  if (!s.refusal && XML_Parse(s.parser, nullptr, 0, XML_TRUE) != XML_STATUS_OK && !s.refusal)
    s.refusal = parse_failure(s.parser);
  if (s.refusal) return std::unexpected(*s.refusal);
  if (!s.keepass) return std::unexpected("the payload is not a KeePass XML document");
  if (!s.top) return std::unexpected("the XML document has no top group");
  // Both steps need the whole document and must come before the move below: group_uuids may point
  // at the top group object itself, and marking it afterwards would miss the returned one.
  s.mark_recycle_bin();
  if (s.has_deferred_refs) s.resolve_deferred_refs(*s.top);
  return std::move(*s.top);
}

// The one-call form for a document that is already in memory.
std::expected<Group, std::string> read_document(Bytes xml, InnerStream& stream, DocumentInput input,
                                                const ReadLimits& limits, std::uint64_t& inflate_budget) {
  DocumentReader reader(stream, std::move(input), limits, inflate_budget);
  if (auto fed = reader.feed(xml); !fed) return std::unexpected(fed.error());
  return reader.finish();
}

}  // namespace vault_core::import::kdbx::format
