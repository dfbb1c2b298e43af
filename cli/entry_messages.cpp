#include "cli/entry_messages.hpp"

#include <array>
#include <cctype>
#include <optional>

#include <fmt/format.h>

#include "cli/ipc/reply_kind.hpp"
#include "cli/l10n/texts.hpp"
#include "cli/text/joined.hpp"
#include "cli/text/unicode_space.hpp"

namespace cli {

namespace {

using args::ErrorKind;
using ipc::Lang;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

using Texts = l10n::CliLocalizations;

// A note of the help up to its value ("[default: "): the note filled with
// nothing, less its closing bracket.
std::string note_opening(std::string note) {
  if (!note.empty()) note.pop_back();
  return note;
}

// The help is rendered in English; a Chinese run swaps the words the
// renderer writes itself, leaving the values in the notes as they are.
std::string chinese_help(std::string text) {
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
      if (prior == argument) return zh.parse_argument_repeated(argument);
      return zh.parse_argument_conflict(argument, prior);
    }
    case ErrorKind::missing_required_argument: return zh.parse_missing_required(argument);
    case ErrorKind::missing_subcommand:
      return zh.parse_missing_subcommand(item(ContextItem::subcommand), item(ContextItem::valid_values));
    case ErrorKind::invalid_utf8: return std::string(zh.parse_invalid_utf8());
    default: return std::string(zh.parse_failed());
  }
}

// The sentence of a reply kind; `always`: whatever text follows the code.
struct CodeSentence {
  ipc::ReplyKind kind;
  bool always;
  std::string_view (*sentence)(const Texts&);
};

constexpr std::array<CodeSentence, 15> code_sentences{{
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
}};

// A project variable without a value: the core names the variable after
// its code, and the sentence says what is missing.
struct VariableSentence {
  std::string_view code;
  std::string (*sentence)(const Texts&, std::string_view name);
};

constexpr std::array<VariableSentence, 3> variable_sentences{{
    {"unset", [](const Texts& t, std::string_view name) { return t.failure_variable_unset(name); }},
    {"broken_ref", [](const Texts& t, std::string_view name) { return t.failure_variable_broken_ref(name); }},
    {"field_empty", [](const Texts& t, std::string_view name) { return t.failure_variable_field_empty(name); }},
}};

const CodeSentence* find_sentence(ipc::ReplyKind kind) {
  for (const auto& entry : code_sentences)
    if (entry.kind == kind) return &entry;
  return nullptr;
}

// The core answers some failures with its error's debug form, such as
// `InvalidInput("length must be between 1 and 256")`: the kind, and the
// text in quotes with quotes and backslashes escaped.
struct DebugForm {
  std::string_view kind;
  std::optional<std::string> text;
};

std::optional<DebugForm> debug_form(std::string_view message) {
  std::size_t name_end = 0;
  while (name_end < message.size() && std::isalpha(static_cast<unsigned char>(message[name_end])) != 0) ++name_end;
  if (name_end == 0 || !std::isupper(static_cast<unsigned char>(message[0]))) return std::nullopt;
  DebugForm form{message.substr(0, name_end), std::nullopt};
  std::string_view rest = message.substr(name_end);
  if (rest.empty()) return form;
  if (!rest.starts_with("(\"") || !rest.ends_with("\")") || rest.size() < 4) return std::nullopt;
  rest = rest.substr(2, rest.size() - 4);
  std::string text;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
    text += rest[i];
  }
  form.text = std::move(text);
  return form;
}

struct KnownText {
  std::string_view core;
  std::string_view (*sentence)(const Texts&);
};

constexpr std::array<KnownText, 2> known_texts{{
    {"length must be between 1 and 256", [](const Texts& t) { return t.failure_length_out_of_range(); }},
    {"at least one non-empty character category must be enabled",
     [](const Texts& t) { return t.failure_no_character_kind(); }},
}};

// A kind's sentence; one that takes the error's own text has none without
// it.
struct KindSentence {
  std::string_view kind;
  bool takes_text;
  std::string (*sentence)(const Texts&, std::string_view text);
};

constexpr std::array<KindSentence, 9> kind_sentences{{
    {"NotUnlocked", false, [](const Texts& t, std::string_view) { return std::string(t.failure_vault_locked()); }},
    {"InvalidCredentials", false,
     [](const Texts& t, std::string_view) { return std::string(t.failure_wrong_master_password()); }},
    {"NotFound", false, [](const Texts& t, std::string_view) { return std::string(t.failure_vault_not_found()); }},
    {"InvalidInput", true, [](const Texts&, std::string_view text) { return std::string(text); }},
    {"Io", true, [](const Texts& t, std::string_view text) { return t.failure_io(text); }},
    {"Unavailable", true, [](const Texts& t, std::string_view text) { return t.failure_unavailable(text); }},
    {"Corrupted", true, [](const Texts& t, std::string_view text) { return t.failure_corrupted(text); }},
    {"SyncConflict", false, [](const Texts& t, std::string_view) { return std::string(t.failure_sync_conflict()); }},
    {"Internal", true, [](const Texts& t, std::string_view text) { return t.failure_internal(text); }},
}};

// A plain sentence for a debug form the program knows, else none.
std::optional<std::string> plain_sentence(std::string_view message, Lang lang) {
  auto form = debug_form(message);
  if (!form) return std::nullopt;
  const Texts& t = l10n::texts(lang);
  if (form->text)
    for (const auto& known : known_texts)
      if (known.core == *form->text) return std::string(known.sentence(t));
  for (const auto& entry : kind_sentences) {
    if (entry.kind != form->kind) continue;
    if (!entry.takes_text) return entry.sentence(t, {});
    if (!form->text || form->text->empty()) return std::nullopt;
    return entry.sentence(t, *form->text);
  }
  return std::nullopt;
}

std::string chosen_text(std::string_view message, Lang lang) {
  constexpr std::string_view internal = "internal error: ";
  if (message.size() >= internal.size() && message.starts_with(internal)) message.remove_prefix(internal.size());
  if (auto plain = plain_sentence(message, lang)) return std::move(*plain);
  const std::string_view code = ipc::error_code(message);
  if (code.empty()) return std::string(message);
  const std::size_t colon = message.find(':');
  std::string_view text =
      colon == std::string_view::npos ? std::string_view() : trim_unicode_space(message.substr(colon + 1));
  const Texts& t = l10n::texts(lang);
  for (const auto& entry : variable_sentences)
    if (entry.code == code && !text.empty()) return entry.sentence(t, text);
  const CodeSentence* sentence = find_sentence(ipc::reply_kind(message));
  auto own = [&] { return std::string(sentence->sentence(t)); };
  if (sentence != nullptr && sentence->always) return own();
  if (!text.empty()) return std::string(text);
  if (sentence != nullptr) return own();
  return std::string(message);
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
  bool help_on_empty = error.kind == ErrorKind::display_help_on_missing_argument_or_subcommand;
  if (lang == Lang::en) return {error.text, error.to_stdout(), error.exit_status()};
  if (error.is_help_or_version()) return {chinese_help(error.text), true, help_on_empty ? 2 : 0};
  return {Texts::zh().parse_failure(chinese_message(error), {}), false, 2};
}

std::string failure_text(std::string_view message, Lang lang) { return chosen_text(message, lang); }

std::string error_line(std::string_view message, Lang lang) {
  return fmt::format("orbalen: {}\n", chosen_text(message, lang));
}

}  // namespace cli
