/*
 * Turns parse errors and failure messages into the text the user reads, in English or Chinese. For
 * a parse that ended early, early_output passes the parser's English through, or else swaps words
 * in the rendered help or rebuilds the message from the error's fields. For a failed command,
 * error_line and failure_text share chosen_text, which reads the reply code, tries three constant
 * tables in a fixed order and falls back on the message's own text. Nothing is kept between calls,
 * and printing is left to the caller.
 */
#include "cli/entry_messages.hpp"

#include <array>
#include <optional>

#include <fmt/format.h>

#include "cli/ipc/reply_kind.hpp"
#include "cli/l10n/texts.hpp"
#include "cli/text/joined.hpp"
#include "cli/text/unicode_space.hpp"
#include "pipe_records/reply_code.hpp"

namespace cli {

namespace {

using args::ErrorKind;
using ipc::Lang;

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again: "a" to "aa" turns "aba" into "aabaa". The pattern must not be empty, since an
// empty one is found at every position and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

using Texts = l10n::CliLocalizations;

// A note of the help up to its value ("[default: "): the note filled with
// nothing, less its closing bracket.
std::string note_opening(std::string note) {
  // Removes one byte, so the closing bracket has to be a single-byte character in both languages:
  // "[default: ]" becomes "[default: ". The test is needed because pop_back on an empty string is
  // undefined.
  if (!note.empty()) note.pop_back();
  return note;
}

// The help is rendered in English; a Chinese run swaps the words the
// renderer writes itself, leaving the values in the notes as they are.
std::string chinese_help(std::string text) {
  // The English texts act as search patterns, so they must equal what the renderer writes byte for
  // byte; a word that differs simply stays English.
  const Texts& en = Texts::en();
  const Texts& zh = Texts::zh();
  replace_all(text, en.help_options_word(), zh.help_options_word());
  replace_all(text, note_opening(en.help_default_note("")), note_opening(zh.help_default_note("")));
  replace_all(text, note_opening(en.help_possible_values_note("")), note_opening(zh.help_possible_values_note("")));
  replace_all(text, note_opening(en.help_aliases_note("")), note_opening(zh.help_aliases_note("")));
  return text;
}

// The parser's error in Chinese, from the same row as the English it wrote.
std::string chinese_message(const args::ParseError& error) {
  const Texts& zh = Texts::zh();
  auto item = [&](ContextItem which) { return error_context_text(error, which); };
  const std::string argument = item(ContextItem::argument);
  switch (error.kind) {
    case ErrorKind::invalid_value:
    case ErrorKind::value_validation: {
      std::string message = zh.parse_invalid_value(item(ContextItem::value), argument);
      // The list of choices is added only when the parser supplied one; a value refused by a
      // validator may have none.
      if (!error.valid_values.empty()) message += zh.parse_possible_values(item(ContextItem::valid_values));
      return message;
    }
    case ErrorKind::unknown_argument: return zh.parse_unknown_argument(argument);
    case ErrorKind::invalid_subcommand: return zh.parse_invalid_subcommand(item(ContextItem::subcommand));
    case ErrorKind::no_equals: return zh.parse_no_equals(argument);
    case ErrorKind::too_many_values:
    case ErrorKind::wrong_number_of_values: return zh.parse_unexpected_value(item(ContextItem::value), argument);
    case ErrorKind::too_few_values: return zh.parse_value_missing(argument);
    case ErrorKind::argument_conflict: {
      const std::string prior = item(ContextItem::prior);
      // An argument in conflict with itself was given twice: with "--json" as both argument and
      // prior, the message says it is repeated instead of naming a conflict.
      if (prior == argument) return zh.parse_argument_repeated(argument);
      return zh.parse_argument_conflict(argument, prior);
    }
    case ErrorKind::missing_required_argument: return zh.parse_missing_required(argument);
    case ErrorKind::missing_subcommand:
      return zh.parse_missing_subcommand(item(ContextItem::subcommand), item(ContextItem::valid_values));
    case ErrorKind::invalid_utf8: return std::string(zh.parse_invalid_utf8());
    // Kinds without a wording of their own get the general sentence. Help and version do not come
    // here, as early_output handles them first.
    default: return std::string(zh.parse_failed());
  }
}

// The sentence of a reply kind; `always`: whatever text follows the code.
struct CodeSentence {
  ipc::ReplyKind kind;
  // When false, the sentence is used only if the reply carries no text of its own, because that
  // text says more.
  bool always;
  // A plain function pointer, which lambdas without captures convert to, so the table can be
  // constexpr and the language is chosen at the call.
  std::string_view (*sentence)(const Texts&);
};

// The size must equal the number of rows: a surplus row does not compile, and a missing one leaves
// an entry whose function pointer is null. The lookup takes the first row of a kind, so a second
// row for it would have no effect.
constexpr std::array<CodeSentence, 16> code_sentences{{
    {ipc::ReplyKind::queued, true, [](const Texts& t) { return t.failure_queued(); }},
    {ipc::ReplyKind::vault_locked, true, [](const Texts& t) { return t.failure_vault_locked(); }},
    {ipc::ReplyKind::remote_denied, true, [](const Texts& t) { return t.failure_remote_denied(); }},
    {ipc::ReplyKind::remote_expired, true, [](const Texts& t) { return t.failure_remote_expired(); }},
    {ipc::ReplyKind::remote_waiting, true, [](const Texts& t) { return t.failure_remote_waiting(); }},
    {ipc::ReplyKind::remote_pending, true, [](const Texts& t) { return t.failure_remote_waiting(); }},
    {ipc::ReplyKind::remote_granted_retry, true, [](const Texts& t) { return t.failure_remote_granted_retry(); }},
    {ipc::ReplyKind::password_empty, true, [](const Texts& t) { return t.failure_password_empty(); }},
    {ipc::ReplyKind::caller_not_trusted, true, [](const Texts& t) { return t.failure_caller_not_trusted(); }},
    {ipc::ReplyKind::not_found, false, [](const Texts& t) { return t.failure_not_found(); }},
    {ipc::ReplyKind::ambiguous, false, [](const Texts& t) { return t.failure_ambiguous(); }},
    {ipc::ReplyKind::auth_required, false, [](const Texts& t) { return t.failure_auth_required(); }},
    {ipc::ReplyKind::denied, false, [](const Texts& t) { return t.failure_denied(); }},
    {ipc::ReplyKind::length_out_of_range, true, [](const Texts& t) { return t.failure_length_out_of_range(); }},
    {ipc::ReplyKind::no_character_kind, true, [](const Texts& t) { return t.failure_no_character_kind(); }},
    {ipc::ReplyKind::sync_conflict, true, [](const Texts& t) { return t.failure_sync_conflict(); }},
}};

// A project variable without a value: the core names the variable after
// its code, and the sentence says what is missing.
struct VariableSentence {
  // Compared with the code as it stands in the reply, not with a ReplyKind.
  std::string_view code;
  std::string (*sentence)(const Texts&, std::string_view name);
};

constexpr std::array<VariableSentence, 3> variable_sentences{{
    {"unset", [](const Texts& t, std::string_view name) { return t.failure_variable_unset(name); }},
    {"broken_ref", [](const Texts& t, std::string_view name) { return t.failure_variable_broken_ref(name); }},
    {"field_empty", [](const Texts& t, std::string_view name) { return t.failure_variable_field_empty(name); }},
}};

// The pointer leads into the constant table and stays valid for the whole run; null means that the
// kind has no row.
const CodeSentence* find_sentence(ipc::ReplyKind kind) {
  for (const auto& entry : code_sentences)
    if (entry.kind == kind) return &entry;
  return nullptr;
}

// A failure of the core's own kind, worded with what it names.
struct DetailSentence {
  ipc::ReplyKind kind;
  std::string (*sentence)(const Texts&, std::string_view detail);
};

constexpr std::array<DetailSentence, 3> detail_sentences{{
    {ipc::ReplyKind::io_failed, [](const Texts& t, std::string_view detail) { return t.failure_io(detail); }},
    {ipc::ReplyKind::unavailable,
     [](const Texts& t, std::string_view detail) { return t.failure_unavailable(detail); }},
    {ipc::ReplyKind::corrupted, [](const Texts& t, std::string_view detail) { return t.failure_corrupted(detail); }},
}};

std::optional<std::string> detail_sentence(ipc::ReplyKind kind, std::string_view detail, const Texts& t) {
  // Without a detail there is nothing to name, so the caller goes on to its next choice.
  if (detail.empty()) return std::nullopt;
  for (const auto& entry : detail_sentences)
    if (entry.kind == kind) return entry.sentence(t, detail);
  return std::nullopt;
}

// By the reply's code alone; the text after it is only ever shown.
std::string chosen_text(std::string_view message, Lang lang) {
  const pipe_records::ReplyCode read = pipe_records::read_reply_code(message);
  // Without a code there is nothing to look up, and the detail is shown untrimmed.
  if (read.code.empty()) return std::string(read.detail);
  // Trimmed first, so that a detail of spaces alone counts as no text in the tests below.
  const std::string_view text = trim_unicode_space(read.detail);
  const Texts& t = l10n::texts(lang);
  // These come before the tables by kind. With code "unset" and text "DB_URL" the sentence names
  // DB_URL; with no text the row is passed over and the general choices apply.
  for (const auto& entry : variable_sentences)
    if (entry.code == read.code && !text.empty()) return entry.sentence(t, text);
  const ipc::ReplyKind kind = ipc::reply_kind(message);
  const CodeSentence* sentence = find_sentence(kind);
  // Dereferences the pointer, so it may be called only after a null test.
  auto own = [&] { return std::string(sentence->sentence(t)); };
  if (sentence != nullptr && sentence->always) return own();
  // The order from here on matters: a worded detail, then the bare text, then the kind's sentence.
  // A not_found reply with the text "no such item" shows that text, and one without text shows the
  // table's sentence.
  if (auto worded = detail_sentence(kind, text, t)) return std::move(*worded);
  if (!text.empty()) return std::string(text);
  if (sentence != nullptr) return own();
  // Last resort for a code with neither text nor sentence: the message itself, less the internal
  // prefix where it was marked as internal.
  return std::string(read.internal ? message.substr(pipe_records::internal_error_prefix.size()) : message);
}

}  // namespace

std::string error_context_text(const args::ParseError& error, ContextItem item) {
  switch (item) {
    case ContextItem::argument: return joined(error.argument, Texts::zh().parse_list_separator());
    case ContextItem::prior: return error.prior.value_or(std::string());
    case ContextItem::value: return error.value.value_or(std::string());
    case ContextItem::valid_values: return joined(error.valid_values, Texts::zh().parse_list_separator());
    case ContextItem::subcommand: return error.subcommand.value_or(std::string());
  }
  return {};
}

EarlyOutput early_output(const args::ParseError& error, Lang lang) {
  // Used in the Chinese help branch below: help shown because something was missing exits with 2,
  // help or version that was asked for with 0.
  bool help_on_empty = error.kind == ErrorKind::display_help_on_missing_argument_or_subcommand;
  // English takes text, stream and status from the parser, while the Chinese branches set stream
  // and status here, so a change to either has to be matched in the other.
  if (lang == Lang::en) return {error.text, error.to_stdout(), error.exit_status()};
  if (error.is_help_or_version()) return {chinese_help(error.text), true, help_on_empty ? 2 : 0};
  return {Texts::zh().parse_failure(chinese_message(error), {}), false, 2};
}

std::string failure_text(std::string_view message, Lang lang) { return chosen_text(message, lang); }

std::string error_line(std::string_view message, Lang lang) {
  // The message is an argument and not the format string, so braces in it are printed unchanged.
  return fmt::format("orbalen: {}\n", chosen_text(message, lang));
}

}  // namespace cli
