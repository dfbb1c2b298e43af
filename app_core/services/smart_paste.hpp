// Smart paste's reading of pasted account text: tables of accounts, lines
// of a label and a value in English and Chinese, addresses and e-mail
// addresses inside lines, title lines and unlabelled lines whose shape
// gives their role away. Pure functions of the text; lengths count UTF-16
// units and every pattern runs through the UI's regex layer. The text may
// hold secrets: nothing here logs or quotes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/secret.hpp"
#include "base/utf8.hpp"

namespace app_core::text {
class UiRegex;
}

namespace app_core::services {

// One recognised account; a non-empty `ssid` makes it a Wi-Fi item.
struct SmartPastePrefill {
  std::optional<std::string> title{};
  std::optional<std::string> url{};
  std::optional<std::string> username{};
  std::optional<base::SecretString> password{};
  std::optional<base::SecretString> notes{};  // note lines joined with "\n"
  std::optional<std::string> ssid{};
  bool password_guessed = false;  // picked by its shape, not by a label or header
  friend bool operator==(const SmartPastePrefill&, const SmartPastePrefill&) = default;
};

// `label` is empty for a line without one.
struct LabeledPair {
  std::string label{};
  base::SecretString value{};
  friend bool operator==(const LabeledPair&, const LabeledPair&) = default;
};

struct SectionHeading {
  std::string title{};
  std::string line{};
  friend bool operator==(const SectionHeading&, const SectionHeading&) = default;
};

// A new custom item: the labelled lines as text fields, the unlabelled
// ones as notes.
struct CustomItemPrefill {
  std::optional<std::string> title{};
  std::vector<LabeledPair> fields{};  // each with a non-empty label
  std::optional<base::SecretString> notes{};
  // The title alone makes no item worth opening.
  bool is_empty() const noexcept { return fields.empty() && (!notes || notes->empty()); }
  friend bool operator==(const CustomItemPrefill&, const CustomItemPrefill&) = default;
};

CustomItemPrefill build_custom_item_prefill(std::string_view text);

// The account groups of the text, in text order; never fails.
std::vector<SmartPastePrefill> parse_smart_paste_groups(std::string_view text);
std::vector<LabeledPair> parse_labeled_pairs(std::string_view text);
std::optional<std::string> guess_title_from_pairs(const std::vector<LabeledPair>& pairs);
// A short heading ending in a colon that introduces labelled lines.
std::optional<SectionHeading> section_header_title(const std::vector<LabeledPair>& pairs);
// The host of a web address: scheme, path and "www." removed; a port or
// user information stays.
std::optional<std::string> smart_paste_host_of(std::string_view address);

// The building blocks, for the typed detection and the tests.
namespace smart_paste_detail {

enum class LabelField { url, user, pass, notes, ssid };

struct InlineUrl {
  std::string address{};
  std::string rest{};  // the text before and after it, trimmed
};

struct LabeledLine {
  LabelField field{};
  std::string value{};
};

struct TitleLine {
  std::string title{};
  std::optional<std::string> address{};
};

struct InlinePart {
  LabelField field{};
  std::string value{};
  friend bool operator==(const InlinePart&, const InlinePart&) = default;
};

bool looks_like_email(std::string_view s);
bool looks_like_url(std::string_view s);
bool looks_like_sentence(std::string_view s);
std::optional<InlineUrl> extract_inline_url(std::string_view s);
std::optional<LabeledLine> match_labeled_line(std::string_view line);
std::optional<TitleLine> split_title_line(std::string_view line);
std::vector<InlinePart> split_inline(LabelField field, std::string_view text, bool single_line);
std::optional<std::vector<SmartPastePrefill>> parse_table_groups(std::string_view text);

// UTF-16 units, as the thresholds count them.
using base::utf16_length;
std::size_t code_point_count(std::string_view text);
// Lower case by the simple, one-to-one mapping of each character.
std::string simple_lower(std::string_view text);
// Whether the text has two commas on one line.
bool has_two_commas(std::string_view text);
// A fixed pattern compiled once (per thread); `ignore_case` folds ASCII
// letters only.
const text::UiRegex& smart_paste_regex(std::string_view pattern, bool ignore_case = false);

}  // namespace smart_paste_detail

}  // namespace app_core::services
