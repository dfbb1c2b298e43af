/*
 * Reads pasted text into login prefills, or into label and value pairs for a custom item.
 * parse_smart_paste_groups first tries the text as a table; failing that, it walks the paragraphs
 * line by line, where read_line finds labels and addresses and a GroupCollector fills one
 * GroupBuilder at a time. Lines without a label wait in the builder and get their role only in
 * build(). parse_labeled_pairs is a separate, looser reader that accepts free label text and feeds
 * build_custom_item_prefill. Both readers repair invalid UTF-8 first, because byte offsets and
 * views into the text are passed throughout.
 */
#include "app_core/services/smart_paste.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "app_core/text/ui_regex.hpp"
#include "app_core/text/ui_space.hpp"
#include "base/utf8.hpp"

namespace app_core::services {

using smart_paste_detail::code_point_count;
using smart_paste_detail::extract_inline_url;
using smart_paste_detail::has_two_commas;
using smart_paste_detail::InlinePart;
using smart_paste_detail::LabelField;
using smart_paste_detail::looks_like_email;
using smart_paste_detail::looks_like_url;
using smart_paste_detail::match_labeled_line;
using smart_paste_detail::parse_table_groups;
using smart_paste_detail::simple_lower;
using smart_paste_detail::split_title_line;
using smart_paste_detail::utf16_length;

namespace {

using text::UiRegex;

// Each fixed pattern compiles once; the table keeps them for the process.
struct PatternCache {
  struct Entry {
    std::string pattern;
    bool ignore_case;
    UiRegex regex;
  };
  std::deque<Entry> entries;  // references stay valid as it grows
};

const UiRegex& regex_of(std::string_view pattern, bool ignore_case = false) {
  // One table per thread, so no lock is needed, but a returned reference must not outlive its
  // thread. The pattern and the case flag together form the key.
  static thread_local PatternCache cache;
  for (const auto& entry : cache.entries)
    if (entry.ignore_case == ignore_case && entry.pattern == pattern) return entry.regex;
  const std::string source = ignore_case ? text::ascii_caseless_pattern(pattern) : std::string(pattern);
  // Compilation happens at first use, so a malformed pattern fails only when the code that names
  // it runs.
  cache.entries.push_back({std::string(pattern), ignore_case, UiRegex::compile(source).value()});
  return cache.entries.back().regex;
}

bool matches(std::string_view pattern, std::string_view s, bool ignore_case = false) {
  return regex_of(pattern, ignore_case).search(s);
}

std::string_view trim(std::string_view s) { return text::trim_ui_space(s); }

// ---- characters -------------------------------------------------------

struct CodePoint {
  char32_t value;
  std::size_t length;
};

// `at` must lie inside `s`. The length is at least 1, so loops that step by it end even on a
// broken byte, and at most four bytes are decoded without reading past the end. An ill-formed
// sequence gives U+FFFD.
CodePoint code_point_at(std::string_view s, std::size_t at) {
  const std::size_t length = std::max<std::size_t>(1, base::utf8_sequence_length(s.substr(at)));
  int32_t i = 0;
  UChar32 c = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(s.data() + at);
  U8_NEXT(bytes, i, static_cast<int32_t>(std::min<std::size_t>(4, s.size() - at)), c);
  return {c < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(c), length};
}

bool is_space_at(std::string_view s, std::size_t at) {
  return at < s.size() && text::is_ui_space(code_point_at(s, at).value);
}

// The text lowered character by character, with each character's byte
// offset in the original, so a label found here cuts the original text.
struct LoweredText {
  std::u32string chars;
  std::vector<std::size_t> offsets;  // one more than `chars`
};

// Each character maps to exactly one, so `chars` and `offsets` share their indexes; full case
// mapping could turn one character into two and shift the cuts. "密码 A" gives the offsets 0, 3, 6,
// 7 and the closing 8, which lets an index at the end of the text be looked up too.
LoweredText lowered(std::string_view s) {
  LoweredText out;
  for (std::size_t at = 0; at < s.size();) {
    const auto c = code_point_at(s, at);
    out.chars.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c.value))));
    out.offsets.push_back(at);
    at += c.length;
  }
  out.offsets.push_back(s.size());
  return out;
}

std::u32string to_u32(std::string_view s) {
  std::u32string out;
  for (std::size_t at = 0; at < s.size();) {
    const auto c = code_point_at(s, at);
    out.push_back(c.value);
    at += c.length;
  }
  return out;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The pieces are views into `s`, so the text must outlive them.
std::vector<std::string_view> split_lines(std::string_view s) { return regex_of(R"(\r?\n)").split(s); }

// The trimmed, non-empty lines.
std::vector<std::string_view> content_lines(std::string_view s) {
  std::vector<std::string_view> lines;
  for (const auto line : split_lines(s))
    if (const auto t = trim(line); !t.empty()) lines.push_back(t);
  return lines;
}

// ---- the label table --------------------------------------------------

struct Label {
  std::string_view text;
  LabelField field;
};

constexpr auto url_ = LabelField::url;
constexpr auto user_ = LabelField::user;
constexpr auto pass_ = LabelField::pass;
constexpr auto notes_ = LabelField::notes;
constexpr auto ssid_ = LabelField::ssid;

// Entries must be lower-case, because lowered text is compared with them as they stand. The array
// size must equal the number of rows: spare elements would hold empty labels, which every text
// starts with.
constexpr std::array<Label, 97> label_table{{
    {"网址", url_},
    {"地址", url_},
    {"链接", url_},
    {"网站", url_},
    {"域名", url_},
    {"网页", url_},
    {"主页", url_},
    {"website", url_},
    {"web site", url_},
    {"webpage", url_},
    {"web page", url_},
    {"homepage", url_},
    {"address", url_},
    {"domain", url_},
    {"site", url_},
    {"url", url_},
    {"uri", url_},
    {"link", url_},
    {"host", url_},
    {"用户名", user_},
    {"登录名", user_},
    {"登陆名", user_},
    {"登录账号", user_},
    {"登陆账号", user_},
    {"登录邮箱", user_},
    {"账户", user_},
    {"帐户", user_},
    {"账号", user_},
    {"帐号", user_},
    {"邮箱", user_},
    {"用户", user_},
    {"username", user_},
    {"user name", user_},
    {"account name", user_},
    {"login name", user_},
    {"login id", user_},
    {"loginid", user_},
    {"user id", user_},
    {"userid", user_},
    {"account", user_},
    {"login", user_},
    {"email", user_},
    {"e-mail", user_},
    {"mail", user_},
    {"user", user_},
    {"密码", pass_},
    {"登录密码", pass_},
    {"口令", pass_},
    {"无线密码", pass_},
    {"无线网络密码", pass_},
    {"wifi密码", pass_},
    {"wi-fi密码", pass_},
    {"wifi 密码", pass_},
    {"连接密码", pass_},
    {"初始密码", pass_},
    {"默认密码", pass_},
    {"管理密码", pass_},
    {"wifi password", pass_},
    {"wi-fi password", pass_},
    {"wireless password", pass_},
    {"network key", pass_},
    {"wireless key", pass_},
    {"wpa key", pass_},
    {"password", pass_},
    {"pass phrase", pass_},
    {"passphrase", pass_},
    {"passcode", pass_},
    {"passwd", pass_},
    {"secret", pass_},
    {"pwd", pass_},
    {"pass", pass_},
    {"pin", pass_},
    {"ssid", ssid_},
    {"无线名称", ssid_},
    {"网络名称", ssid_},
    {"无线网络名称", ssid_},
    {"无线网络", ssid_},
    {"wifi名称", ssid_},
    {"wi-fi名称", ssid_},
    {"wifi 名称", ssid_},
    {"网络名", ssid_},
    {"wifi name", ssid_},
    {"wi-fi name", ssid_},
    {"network name", ssid_},
    {"wireless name", ssid_},
    {"备注", notes_},
    {"说明", notes_},
    {"注释", notes_},
    {"description", notes_},
    {"comments", notes_},
    {"comment", notes_},
    {"remarks", notes_},
    {"notes", notes_},
    {"note", notes_},
    {"remark", notes_},
    {"desc", notes_},
    {"memo", notes_},
}};

// These words name a title column in a table header only; a line such as "name: x" isn't labelled
// by them.
constexpr std::array<std::string_view, 17> title_header_words{
    "名称", "名字", "平台",  "站点",     "应用",    "app",         "服务", "系统", "标题",
    "项目", "name", "title", "platform", "service", "application", "item", "where"};

struct SortedLabel {
  std::u32string chars;
  LabelField field;
  bool non_ascii;
};

// Longest first, by UTF-16 length; equal lengths never both match at one
// position.
const std::vector<SortedLabel>& labels_by_length() {
  // Built once, on first use. The order matters in match_labeled_line: for "user name: bob" the
  // label "user" would also fit, with the blank as its separator, and give the value "name: bob".
  static const std::vector<SortedLabel> sorted = [] {
    std::vector<Label> labels(label_table.begin(), label_table.end());
    std::stable_sort(labels.begin(), labels.end(),
                     [](const Label& a, const Label& b) { return utf16_length(a.text) > utf16_length(b.text); });
    std::vector<SortedLabel> out;
    for (const auto& label : labels) out.push_back({to_u32(label.text), label.field, !is_ascii(label.text)});
    return out;
  }();
  return sorted;
}

std::optional<LabelField> label_field(std::string_view lower_label) {
  for (const auto& label : label_table)
    if (label.text == lower_label) return label.field;
  return std::nullopt;
}

// A blank or hyphen is enough after a label that opens a line, as in "user - bob". Labels further
// in are held to stricter rules, since a common word such as "site" followed by a blank would
// otherwise cut a value in two.
bool is_separator_char(char32_t c) { return text::is_ui_space(c) || c == U':' || c == U'：' || c == U'=' || c == U'-'; }

bool is_colon_or_equals(char32_t c) { return c == U':' || c == U'：' || c == U'='; }

// ---- the group builder ------------------------------------------------

class GroupBuilder {
 public:
  // Only the very first entry of a group can be its title line; a value or line counted before it
  // rules that out. The line also waits in loose_ until build() decides.
  void add_unlabelled(std::string_view line) {
    if (count_ == 0 && !title_candidate_) title_candidate_ = std::string(line);
    ++count_;
    loose_.emplace_back(line);
  }

  // Returns false only when the field already holds a value, which tells the collector that a new
  // login begins. An empty value is accepted without being counted or stored, so a bare
  // "password:" neither fills the slot nor starts a group. Notes have no single slot and pile up.
  bool try_assign(LabelField field, std::string_view value) {
    if (value.empty()) return true;
    ++count_;
    switch (field) {
      case LabelField::url:
        if (url_) return false;
        url_ = url_value(value);
        return true;
      case LabelField::user: return fill(user_, value);
      case LabelField::pass: return fill(pass_, value);
      case LabelField::ssid: return fill(ssid_, value);
      case LabelField::notes: notes_.emplace_back(value); return true;
    }
    return true;
  }

  std::optional<SmartPastePrefill> build() {
    std::optional<std::string> line_title;
    // The title line comes first: it leaves loose_ and may supply the address, and a known address
    // decides below whether a loose line can be a password.
    if (title_candidate_) take_title_line(*title_candidate_, line_title);
    bool password_guessed = false;
    // classify_loose stands on the left so that `||` can't skip it; each line must be classified
    // even after a password was guessed.
    for (const auto& line : loose_) password_guessed = classify_loose(line) || password_guessed;
    // Notes alone make no login, so a paragraph of plain prose yields nothing.
    if (!url_ && !user_ && !pass_ && !ssid_) return std::nullopt;
    SmartPastePrefill prefill;
    // The title falls back from the network name to the title line, the address's host and the
    // user name, and stays empty when only a password was found.
    if (ssid_)
      prefill.title = ssid_;
    else if (line_title)
      prefill.title = line_title;
    else if (url_)
      prefill.title = smart_paste_host_of(*url_);
    else
      prefill.title = user_;
    prefill.url = url_;
    prefill.username = user_;
    if (pass_) prefill.password = base::SecretString(*pass_);
    if (!notes_.empty()) prefill.notes = base::SecretString(joined(notes_, "\n"));
    prefill.ssid = ssid_;
    prefill.password_guessed = password_guessed;
    return prefill;
  }

  ~GroupBuilder() {
    if (pass_) base::secure_wipe(pass_->data(), pass_->size());
    for (auto& line : loose_) base::secure_wipe(line.data(), line.size());
  }

 private:
  static bool fill(std::optional<std::string>& slot, std::string_view value) {
    if (slot) return false;
    slot = std::string(value);
    return true;
  }

  // Keeps just the address when the labelled value has words around it, and the whole value when
  // no address is found in it.
  static std::string url_value(std::string_view value) {
    if (looks_like_url(value)) return std::string(value);
    if (auto found = extract_inline_url(value)) return found->address;
    return std::string(value);
  }

  void take_title_line(const std::string& candidate, std::optional<std::string>& line_title) {
    const auto title_line = split_title_line(candidate);
    if (!title_line) return;
    line_title = title_line->title;
    if (!url_ && title_line->address) url_ = title_line->address;
    // The candidate is also in loose_; left there, it would be classified again and could end up
    // in the notes.
    if (const auto it = std::find(loose_.begin(), loose_.end(), candidate); it != loose_.end()) loose_.erase(it);
  }

  // Gives a loose line its role; true when it became a guessed password.
  bool classify_loose(std::string line) {
    // The tests run from the clearest shape to the vaguest: address, e-mail, password. A line
    // holding an address and more words goes on with the words left over.
    if (!url_) {
      if (looks_like_url(line)) {
        url_ = line;
        return false;
      }
      if (auto found = extract_inline_url(line)) {
        url_ = found->address;
        line = found->rest;
        if (line.empty()) return false;
      }
    }
    if (!user_ && looks_like_email(line)) {
      user_ = line;
      return false;
    }
    // A guess needs an address or user name known by now, so the order of the lines counts:
    // "x1y2z3" after an e-mail line becomes the password, but before it, in a group with no
    // labelled user or address, it becomes a note. The pattern takes 4 to 128 printable ASCII
    // characters without blanks.
    if (pass_ || (!url_ && !user_) || !matches(R"(^[\x21-\x7E]{4,128}$)", line)) {
      notes_.push_back(line);
      return false;
    }
    pass_ = line;
    return true;
  }

  std::optional<std::string> url_, user_, pass_, ssid_;
  std::vector<std::string> notes_;
  std::vector<std::string> loose_;
  int count_ = 0;
  std::optional<std::string> title_candidate_;
};

// Cuts the stream of values into logins. When the builder refuses a second value for a field, it
// is closed and the value goes to a fresh one, which has its slots free. So "user: a", "pass: b",
// "user: c" gives two groups, the second with only the user c.
class GroupCollector {
 public:
  void assign(LabelField field, std::string_view value) {
    if (builder_->try_assign(field, value)) return;
    close_group();
    builder_->try_assign(field, value);
  }
  void add_unlabelled(std::string_view line) { builder_->add_unlabelled(line); }
  void assign_parts(const std::vector<InlinePart>& parts) {
    for (const auto& part : parts) assign(part.field, part.value);
  }
  // Starts a new builder even if the old one gave nothing, so stray notes don't carry over into
  // the next group.
  void close_group() {
    if (auto prefill = builder_->build()) groups_.push_back(std::move(*prefill));
    builder_.emplace();
  }
  // Call it after the last close_group(); values still in the open builder aren't included.
  std::vector<SmartPastePrefill> take() { return std::move(groups_); }

 private:
  std::optional<GroupBuilder> builder_{std::in_place};
  std::vector<SmartPastePrefill> groups_;
};

void read_line(GroupCollector& groups, std::string_view line, bool single_line) {
  if (const auto labeled = match_labeled_line(line)) {
    groups.assign_parts(split_inline(labeled->field, labeled->value, single_line));
    return;
  }
  const auto t = trim(line);
  const auto found = extract_inline_url(t);
  // A line that is nothing but an address waits with the loose lines, while one with other words
  // gives up its address now and has the rest read like a line of its own.
  if (!found || looks_like_url(t)) {
    groups.add_unlabelled(t);
    return;
  }
  groups.assign(LabelField::url, found->address);
  if (found->rest.empty()) return;
  if (const auto labeled = match_labeled_line(found->rest)) {
    groups.assign_parts(split_inline(labeled->field, labeled->value, single_line));
    return;
  }
  // Notes is only the provisional field for the words before the first label. With "bob 密码: x1y2"
  // left after the address, the parts are the note "bob" and the password "x1y2". A single part
  // means no label was found, and the rest stays loose so that build() can still classify it.
  const auto parts = split_inline(LabelField::notes, found->rest, single_line);
  if (parts.size() < 2) {
    groups.add_unlabelled(found->rest);
    return;
  }
  for (const auto& part : parts)
    if (part.field != LabelField::notes || !part.value.empty()) groups.assign(part.field, part.value);
}

// ---- tables -----------------------------------------------------------

enum class Col { none, title, url, user, pass, ssid, notes };

Col col_of(LabelField field) {
  switch (field) {
    case LabelField::url: return Col::url;
    case LabelField::user: return Col::user;
    case LabelField::pass: return Col::pass;
    case LabelField::notes: return Col::notes;
    case LabelField::ssid: return Col::ssid;
  }
  return Col::none;
}

Col header_col(std::string_view cell) {
  const auto lower = simple_lower(trim(cell));
  if (std::find(title_header_words.begin(), title_header_words.end(), lower) != title_header_words.end())
    return Col::title;
  if (const auto field = label_field(lower)) return col_of(*field);
  return Col::none;
}

// Tells label and value lines from table rows: at least half of the cells must be labels. "user:
// bob pass: x1y2" split at blanks has 2 labels in 4 cells, so it counts as labelled and
// table_groups_by refuses the table.
bool labeled_row(const std::vector<std::string_view>& cells) {
  std::size_t count = 0;
  for (const auto cell : cells) {
    auto lower = simple_lower(cell);
    for (const std::string_view end : {":", "：", "="})
      if (lower.ends_with(end)) {
        lower.resize(lower.size() - end.size());
        break;
      }
    if (label_field(lower)) ++count;
  }
  return count >= 1 && count * 2 >= cells.size();
}

using Row = std::vector<std::string_view>;

// Stricter than the guess for loose lines: it also wants a character that isn't a letter, so
// columns of plain words score nothing.
bool password_shaped_cell(std::string_view cell) {
  return matches(R"(^[\x21-\x7E]{4,128}$)", cell) && !looks_like_email(cell) && !looks_like_url(cell) &&
         matches("[^A-Za-z]", cell);
}

// Guesses roles from the shapes of the cells; there must be a row, and all rows must be as wide as
// the first. For rows like "Shop bob x1y2" the third column scores as password, the nearest free
// column to its left becomes the user, and the first becomes the title.
std::optional<std::vector<Col>> guess_columns(const std::vector<Row>& rows) {
  const std::size_t width = rows.front().size();
  std::vector<std::size_t> addresses(width), emails(width), scores(width);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < width; ++c) {
      addresses[c] += looks_like_url(row[c]);
      emails[c] += looks_like_email(row[c]);
      scores[c] += password_shaped_cell(row[c]);
    }
  // Rounded up: with 3 rows a column needs 2 addresses or e-mails, with 5 rows it needs 3.
  const std::size_t half = (rows.size() + 1) / 2;
  std::vector<Col> roles(width, Col::none);
  for (std::size_t c = 0; c < width; ++c) {
    if (addresses[c] >= half)
      roles[c] = Col::url;
    else if (emails[c] >= half)
      roles[c] = Col::user;
  }
  std::optional<std::size_t> pass_column;
  // Ties go to the leftmost free column, since only a higher score replaces it.
  for (std::size_t c = 0; c < width; ++c)
    if (roles[c] == Col::none && (!pass_column || scores[c] > scores[*pass_column])) pass_column = c;
  // Strictly more than half of the cells must look like passwords: with 4 rows, 2 aren't enough
  // and 3 are.
  if (!pass_column || scores[*pass_column] * 2 <= rows.size()) return std::nullopt;
  roles[*pass_column] = Col::pass;
  if (std::find(roles.begin(), roles.end(), Col::user) == roles.end())
    for (std::size_t c = *pass_column; c-- > 0;)
      if (roles[c] == Col::none) {
        roles[c] = Col::user;
        break;
      }
  bool title_given = false;
  // The first column left over becomes the title and later ones notes, so no role stays none.
  for (auto& role : roles)
    if (role == Col::none) {
      role = title_given ? Col::notes : Col::title;
      title_given = true;
    }
  return roles;
}

std::optional<SmartPastePrefill> table_row_group(const Row& row, const std::vector<Col>& roles, bool password_guessed) {
  std::optional<std::string> title, url, user, pass, ssid;
  std::vector<std::string> notes;
  for (std::size_t c = 0; c < row.size(); ++c) {
    // Two columns may share a role; the first one fills the slot.
    const auto fill = [&](std::optional<std::string>& slot) {
      if (!slot) slot = std::string(row[c]);
    };
    switch (roles[c]) {
      case Col::title: fill(title); break;
      case Col::url: fill(url); break;
      case Col::user: fill(user); break;
      case Col::pass: fill(pass); break;
      case Col::ssid: fill(ssid); break;
      case Col::notes: notes.emplace_back(row[c]); break;
      case Col::none: break;
    }
  }
  if (!url && !user && !pass && !ssid) return std::nullopt;
  SmartPastePrefill prefill;
  prefill.title = ssid ? ssid : title ? title : url ? smart_paste_host_of(*url) : user;
  prefill.url = url;
  prefill.username = user;
  if (pass) prefill.password = base::SecretString(*pass);
  if (!notes.empty()) prefill.notes = base::SecretString(joined(notes, "\n"));
  prefill.ssid = ssid;
  prefill.password_guessed = password_guessed;
  if (pass) base::secure_wipe(pass->data(), pass->size());
  return prefill;
}

std::optional<std::vector<SmartPastePrefill>> table_groups_by(const std::vector<std::string_view>& lines,
                                                              std::string_view separator) {
  std::vector<Row> rows;
  for (const auto line : lines) {
    Row cells;
    // Empty cells are dropped, so a row with a gap comes out narrower, and the width check below
    // refuses the table rather than let its columns slip.
    for (const auto piece : regex_of(separator).split(line))
      if (const auto cell = trim(piece); !cell.empty()) cells.push_back(cell);
    // A line that doesn't split, such as a one-word heading above the table, is passed over.
    if (cells.size() >= 2) rows.push_back(std::move(cells));
  }
  if (rows.size() < 2) return std::nullopt;
  for (const auto& row : rows)
    if (row.size() != rows.front().size()) return std::nullopt;
  std::vector<Col> roles;
  for (const auto cell : rows.front()) roles.push_back(header_col(cell));
  bool password_guessed = false;
  // The first row is a header only if every cell in it names a known column, and it then needs two
  // data rows after it. Otherwise it counts as data itself and the roles are guessed.
  if (std::find(roles.begin(), roles.end(), Col::none) == roles.end()) {
    rows.erase(rows.begin());
    if (rows.size() < 2) return std::nullopt;
  } else {
    auto guessed = guess_columns(rows);
    if (!guessed) return std::nullopt;
    roles = std::move(*guessed);
    password_guessed = true;
  }
  const auto has = [&](Col col) { return std::find(roles.begin(), roles.end(), col) != roles.end(); };
  // A password column isn't enough: another column must say whose it is or where it belongs. Each
  // refusal here lets the caller try the next separator.
  if (!has(Col::pass) || !(has(Col::user) || has(Col::url) || has(Col::ssid))) return std::nullopt;
  if (std::any_of(rows.begin(), rows.end(), labeled_row)) return std::nullopt;
  std::vector<SmartPastePrefill> groups;
  for (const auto& row : rows)
    if (auto group = table_row_group(row, roles, password_guessed)) groups.push_back(std::move(*group));
  if (groups.size() < 2) return std::nullopt;
  return groups;
}

// Where a label stands in `rest` (from `from` on, never at the start) and
// where its value begins, or none.
struct Occurrence {
  std::size_t at;        // index into the lowered characters
  std::size_t value_at;  // index of the value's first character
};

std::optional<Occurrence> qualifying_occurrence(const LoweredText& text, const SortedLabel& label, std::size_t start,
                                                std::size_t from, bool single_line) {
  const std::u32string_view chars(text.chars);
  for (std::size_t at = chars.find(label.chars, from); at != std::u32string_view::npos;
       at = chars.find(label.chars, at + 1)) {
    // A label must follow a blank, so the "pin" in "my spin: x" is no match.
    if (at <= start || !text::is_ui_space(chars[at - 1])) continue;
    std::size_t i = at + label.chars.size();
    while (i < chars.size() && text::is_ui_space(chars[i])) ++i;
    if (i < chars.size() && is_colon_or_equals(chars[i])) {
      ++i;
      while (i < chars.size() && text::is_ui_space(chars[i])) ++i;
      return Occurrence{at, i};
    }
    const std::size_t after = at + label.chars.size();
    // In one-line text a label with non-ASCII characters may do without a colon: "bob 密码 x1y2"
    // splits, "bob pass x1y2" doesn't. Notes labels need the colon or equals sign in either case.
    if (single_line && label.field != LabelField::notes && label.non_ascii && after < chars.size() &&
        text::is_ui_space(chars[after])) {
      std::size_t j = after;
      while (j < chars.size() && text::is_ui_space(chars[j])) ++j;
      return Occurrence{at, j};
    }
  }
  return std::nullopt;
}

bool two_commas_in_line(std::string_view line) {
  const auto first = line.find(',');
  return first != std::string_view::npos && line.find(',', first + 1) != std::string_view::npos;
}

// The value rules of a labelled pair: short, no "。", not two commas.
bool pair_value_fits(std::string_view value) {
  return utf16_length(value) <= 60 && value.find("。") == std::string_view::npos && !has_two_commas(value);
}

}  // namespace

// ---- building blocks --------------------------------------------------

namespace smart_paste_detail {

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += code_point_at(text, at).length) ++count;
  return count;
}

// Lowers one character at a time, like lowered(), so table cells and line starts meet the label
// table in the same form.
std::string simple_lower(std::string_view text) {
  icu::UnicodeString out;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = code_point_at(text, at);
    out.append(static_cast<UChar32>(u_tolower(static_cast<UChar32>(c.value))));
    at += c.length;
  }
  std::string utf8;
  out.toUTF8String(utf8);
  return utf8;
}

// Shares the table of regex_of, where entries are never removed, so pass fixed patterns rather
// than ones built from input.
const text::UiRegex& smart_paste_regex(std::string_view pattern, bool ignore_case) {
  return regex_of(pattern, ignore_case);
}

// Counts ASCII commas line by line: "a,b,c" is true, while one comma on each of two lines is
// false.
bool has_two_commas(std::string_view text) {
  for (const auto line : split_lines(text))
    if (two_commas_in_line(line)) return true;
  return false;
}

bool looks_like_email(std::string_view s) {
  return s.find(' ') == std::string_view::npos && matches(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)", s);
}

bool looks_like_url(std::string_view s) {
  if (matches(R"(^(https?://|www\.)\S+$)", s, true)) return true;
  if (s.find(' ') != std::string_view::npos || s.find('@') != std::string_view::npos) return false;
  return matches(R"(^[a-z0-9][a-z0-9.\-]*\.[a-z]{2,}(/\S*)?$)", s, true);
}

bool looks_like_sentence(std::string_view s) {
  return utf16_length(s) > 60 || s.find("。") != std::string_view::npos || has_two_commas(s);
}

std::optional<InlineUrl> extract_inline_url(std::string_view s) {
  const auto found = regex_of(R"((?:https?://|www\.)[^\s,;]+)", true).first_spans(s);
  if (!found) return std::nullopt;
  const auto [begin, end] = (*found)[0];
  std::string_view address = s.substr(begin, end - begin);
  // Repeats until nothing more comes off: an address followed by ")." first loses the full stop,
  // then the bracket. These characters don't return in the rest, which resumes at the end of the
  // match.
  for (bool trimmed = true; trimmed && !address.empty();) {
    trimmed = false;
    for (const std::string_view tail : {")", "]", "}", ">", "'", "\"", "。", ",", "."})
      if (address.ends_with(tail)) {
        address.remove_suffix(tail.size());
        trimmed = true;
      }
  }
  if (utf16_length(address) < 8) return std::nullopt;
  // The blank keeps the words on both sides of the address apart.
  std::string rest(s.substr(0, begin));
  rest += ' ';
  rest += s.substr(end);
  return InlineUrl{std::string(address), std::string(trim(rest))};
}

// Offsets count from `start`, which is why it is added back. "User - Bob" is lowered to find
// "user", the run of separators ends at index 7, and "Bob" is cut from the original with its case
// kept. A label with only separators after it gives an empty value.
std::optional<LabeledLine> match_labeled_line(std::string_view line) {
  std::size_t start = 0;
  while (start < line.size() && is_space_at(line, start)) start += code_point_at(line, start).length;
  const auto text = lowered(line.substr(start));
  const std::u32string_view chars(text.chars);
  for (const auto& label : labels_by_length()) {
    if (!chars.starts_with(label.chars)) continue;
    std::size_t i = label.chars.size();
    // The label must end here: "username" isn't "user" plus a value. Shorter labels still get
    // their turn.
    if (i >= chars.size() || !is_separator_char(chars[i])) continue;
    while (i < chars.size() && is_separator_char(chars[i])) ++i;
    return LabeledLine{label.field, std::string(trim(line.substr(start + text.offsets[i])))};
  }
  return std::nullopt;
}

std::optional<TitleLine> split_title_line(std::string_view line) {
  const auto t = trim(line);
  const auto length = utf16_length(t);
  // Refuses what another reading explains better: a lone address, an e-mail, a sentence, or text
  // with a colon or equals sign. The last test asks for at least one Latin letter or Chinese
  // character.
  if (length < 1 || length > 30 || looks_like_url(t) || looks_like_email(t) || looks_like_sentence(t) ||
      matches("[:：=]", t) || !matches("[A-Za-z一-龥]", t))
    return std::nullopt;
  TitleLine result;
  std::vector<std::string> words;
  for (const auto word : regex_of(R"(\s+)").split(t)) {
    if (word.empty()) continue;
    // Only the first address-like word is taken out; the words left over must form the title.
    if (!result.address && looks_like_url(word)) {
      result.address = std::string(word);
      continue;
    }
    words.emplace_back(word);
  }
  if (words.empty()) return std::nullopt;
  for (const auto& word : words) {
    if (word.find('@') != std::string::npos) return std::nullopt;
    // An ASCII word has to start with a letter and hold only letters, ".", "&" and "-". One word
    // like "x1y2" rejects the whole line, as it could be a password.
    if (matches(R"(^[\x21-\x7E]+$)", word) && !matches(R"(^[A-Za-z][A-Za-z.&\-]*$)", word)) return std::nullopt;
  }
  result.title = joined(words, " ");
  return result;
}

// Cuts `text` at each label inside it; the words before the first one belong to the given `field`.
// For the user field and "bob 密码: x1y2" the label stands at index 4 and its value at 8, which is
// byte 12 because 密 and 码 take three bytes each. The parts are the user "bob" and the password
// "x1y2".
std::vector<InlinePart> split_inline(LabelField field, std::string_view text, bool single_line) {
  const auto lower = lowered(text);
  const auto& labels = labels_by_length();
  // The next qualifying occurrence of each label; it stays valid while it
  // lies after the start of the rest.
  std::vector<std::optional<Occurrence>> next(labels.size());
  std::vector<bool> searched(labels.size(), false);
  std::vector<InlinePart> parts;
  std::size_t start = 0;  // the rest begins here, in lowered characters
  while (true) {
    std::optional<std::size_t> winner;
    for (std::size_t l = 0; l < labels.size(); ++l) {
      // A position at or before the new start has been used up, perhaps as part of a longer label,
      // so that label is searched again. One searched without success is not: the start only moves
      // forward, so nothing new can appear.
      if (!searched[l] || (next[l] && next[l]->at <= start)) {
        next[l] = qualifying_occurrence(lower, labels[l], start, start + 1, single_line);
        searched[l] = true;
      }
      // The earliest label wins; at the same position it is the longer one, which comes first in
      // the list.
      if (next[l] && (!winner || next[l]->at < next[*winner]->at)) winner = l;
    }
    const auto rest_begin = lower.offsets[start];
    if (!winner) {
      parts.push_back({field, std::string(trim(text.substr(rest_begin)))});
      return parts;
    }
    const auto occurrence = *next[*winner];
    parts.push_back({field, std::string(trim(text.substr(rest_begin, lower.offsets[occurrence.at] - rest_begin)))});
    field = labels[*winner].field;
    start = occurrence.value_at;
  }
}

std::optional<std::vector<SmartPastePrefill>> parse_table_groups(std::string_view text) {
  const auto lines = content_lines(text);
  if (lines.size() < 2) return std::nullopt;
  // Runs of two or more blanks are tried before single ones, so a cell such as "Home Router" stays
  // whole when wider gaps mark the columns.
  for (const std::string_view separator : {R"(\t+)", R"(\s*\|\s*)", " {2,}", " +"})
    if (auto groups = table_groups_by(lines, separator)) return groups;
  return std::nullopt;
}

}  // namespace smart_paste_detail

// ---- the public operations --------------------------------------------

std::optional<std::string> smart_paste_host_of(std::string_view address) {
  // The regex layer's lengths hold for well-formed UTF-8 only.
  const std::string valid = base::is_valid_utf8(address) ? std::string() : base::lossy_utf8(address);
  // An empty `valid` means that no repaired copy was needed; otherwise the views point into
  // `valid`, so it has to live as long as they do.
  auto rest = trim(valid.empty() ? address : std::string_view(valid));
  // The scheme goes before the cut at the first slash, which would otherwise leave only "https:".
  // A port stays part of the result.
  if (const auto scheme = regex_of("^https?://", true).match_prefix(rest)) rest.remove_prefix(*scheme);
  rest = rest.substr(0, rest.find('/'));
  if (const auto www = regex_of(R"(^www\.)", true).match_prefix(rest)) rest.remove_prefix(*www);
  if (rest.empty()) return std::nullopt;
  return std::string(rest);
}

std::vector<SmartPastePrefill> parse_smart_paste_groups(std::string_view input) {
  // Offsets of the regex layer assume well-formed UTF-8.
  const std::string valid = base::is_valid_utf8(input) ? std::string() : base::lossy_utf8(input);
  const auto text = trim(valid.empty() ? input : std::string_view(valid));
  if (text.empty()) return {};
  // A table result holds at least two logins; anything less falls through to the line reader.
  if (auto table = parse_table_groups(text)) return std::move(*table);
  // Judged on the whole text, not on each paragraph, because it loosens the rule for labels
  // without a colon.
  const bool single_line = text.find('\n') == std::string_view::npos;
  GroupCollector groups;
  for (const auto block : regex_of(R"(\r?\n\s*\r?\n)").split(text)) {
    for (const auto line : split_lines(block))
      if (!trim(line).empty()) read_line(groups, line, single_line);
    // A blank line ends the login, so a value in the next paragraph can't fill a field left open
    // in this one.
    groups.close_group();
  }
  return groups.take();
}

// Every non-empty line ends up in a pair, as a label, a value or an entry with an empty label, so
// the caller can keep it as a note. A label is 1 to 24 characters without a colon or equals sign,
// so the first such sign splits: "a:b:c" gives "a" and "b:c".
std::vector<LabeledPair> parse_labeled_pairs(std::string_view input) {
  const std::string valid = base::is_valid_utf8(input) ? std::string() : base::lossy_utf8(input);
  const auto lines = content_lines(valid.empty() ? input : std::string_view(valid));
  std::vector<LabeledPair> pairs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto line = lines[i];
    if (const auto bare = regex_of("^([^:：=]{1,24})[:：=]$").first_spans(line); bare && i + 1 < lines.size()) {
      const auto next = lines[i + 1];
      // A label alone on its line takes the next line as its value, unless that line has a sign
      // that could make it a pair itself. The extra step of `i` keeps the value line from being
      // read twice.
      if (!matches("[:：=]", next) && pair_value_fits(next)) {
        const auto label = (*bare)[1];
        pairs.push_back({std::string(trim(line.substr(label.begin, label.end - label.begin))), next});
        ++i;
        continue;
      }
    }
    if (const auto labeled = regex_of(R"(^([^:：=]{1,24})[:：=]\s*(.+)$)").first_spans(line)) {
      const auto label = (*labeled)[1];
      const auto value_span = (*labeled)[2];
      const auto value = trim(line.substr(value_span.begin, value_span.end - value_span.begin));
      // Prose that happens to hold a colon tends to fail the value rules and then stays one
      // unlabelled line.
      if (!value.empty() && pair_value_fits(value)) {
        pairs.push_back({std::string(trim(line.substr(label.begin, label.end - label.begin))), value});
        continue;
      }
    }
    pairs.push_back({"", line});
  }
  return pairs;
}

std::optional<std::string> guess_title_from_pairs(const std::vector<LabeledPair>& pairs) {
  for (const auto& pair : pairs) {
    if (!pair.label.empty()) continue;
    const auto value = trim(pair.value);
    const auto length = utf16_length(value);
    // At least two code points are asked for, so a lone letter is no title; the upper limit of 30
    // counts UTF-16 units instead.
    if (length >= 1 && length <= 30 && code_point_count(value) >= 2 && matches("[A-Za-z一-龥]", value) &&
        value.find("。") == std::string_view::npos && !has_two_commas(value) && !matches("[:：]", value))
      return std::string(value);
  }
  return std::nullopt;
}

std::optional<SectionHeading> section_header_title(const std::vector<LabeledPair>& pairs) {
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (!pairs[i].label.empty()) continue;
    const auto value = trim(pairs[i].value);
    const auto heading = regex_of("^([^:：=]{1,24})[:：]$").first_spans(value);
    if (!heading) continue;
    // A heading must be followed directly by two labelled pairs. "Office:" above "name: x" and
    // "key: y" gives the title "Office"; with only one pair below, it is no heading.
    if (i + 2 >= pairs.size() || pairs[i + 1].label.empty() || pairs[i + 2].label.empty()) continue;
    const auto title = trim(value.substr((*heading)[1].begin, (*heading)[1].end - (*heading)[1].begin));
    if (code_point_count(title) >= 2 && pair_value_fits(title))
      return SectionHeading{std::string(title), std::string(pairs[i].value)};
  }
  return std::nullopt;
}

CustomItemPrefill build_custom_item_prefill(std::string_view text) {
  const auto pairs = parse_labeled_pairs(text);
  CustomItemPrefill prefill;
  std::optional<std::string> title_line = guess_title_from_pairs(pairs);
  prefill.title = title_line;
  if (!title_line)
    if (auto heading = section_header_title(pairs)) {
      prefill.title = heading->title;
      // Keeps the line with its colon, so the comparison below can leave it out of the notes.
      title_line = heading->line;
    }
  std::vector<std::string> notes;
  for (const auto& pair : pairs) {
    if (!pair.label.empty())
      prefill.fields.push_back(pair);
    else if (!title_line || pair.value != *title_line)
      notes.emplace_back(pair.value.view());
  }
  if (!notes.empty()) prefill.notes = base::SecretString(joined(notes, "\n"));
  for (auto& note : notes) base::secure_wipe(note.data(), note.size());
  return prefill;
}

}  // namespace app_core::services
