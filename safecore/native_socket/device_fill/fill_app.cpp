/*
 * Answers an AI caller's request to fill one login field on a mobile device. handle_ai_fill_app
 * checks the item, field and platform, reads the device, asks the user, reads the device again and
 * only then types. For iOS it returns written steps and touches no device. Every refusal is a
 * finished text in the request's language, while the confirmation uses the desktop's language. The
 * value is fetched once as an early check and again right before typing, so it is not held while
 * the user decides.
 */
#include "safecore/native_socket/device_fill/fill_app.hpp"

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "generated/safecore/api/totp/functions.hpp"
#include "safecore/cli_confirm/summary.hpp"
#include "safecore/l10n/reply_texts.hpp"
#include "safecore/native_socket/device_fill/adb.hpp"
#include "safecore/session/state.hpp"
#include "safecore/socket_requests/item_selection.hpp"
#include "safecore/socket_requests/lookups.hpp"
#include "safecore/socket_requests/request_context.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::native_socket::device_fill {

namespace {

// Keeps the field and lets the caller choose the language of its label, because replies and the
// confirmation window may differ in language.
struct FieldLabels {
  FillField field;
  std::string_view in(const l10n::CoreLocalizations& texts) const {
    switch (field) {
      case FillField::username: return texts.fill_label_username();
      case FillField::password: return texts.fill_label_password();
      case FillField::totp: return texts.fill_label_totp();
    }
    return {};
  }
};

// Matches exact lower-case names only; "Password" gives nullopt, which the caller reports as an
// unknown field.
std::optional<FieldLabels> labels_of(std::string_view field) {
  if (field == "username") return FieldLabels{FillField::username};
  if (field == "password") return FieldLabels{FillField::password};
  if (field == "totp") return FieldLabels{FillField::totp};
  return std::nullopt;
}

// Username and password are copied from the given detail, whereas a one-time code is computed from
// the clock at each call, with milliseconds cut down to seconds: 59,900 becomes 59. A missing
// seed, a code that cannot be generated and an empty value all end in the same error.
std::expected<base::SecretString, std::string> value_of_field(session::CoreState& state, const FieldLabels& labels,
                                                              const pipe_records::CliItemDetail& detail) {
  std::optional<base::SecretString> value;
  switch (labels.field) {
    case FillField::username: value = detail.username; break;
    case FillField::password: value = detail.password; break;
    case FillField::totp:
      if (detail.totp_seed && !detail.totp_seed->empty())
        if (auto code = api::totp::generate_totp(*detail.totp_seed, state.clock().unix_ms() / 1000))
          value = std::move(code->code);
      break;
  }
  if (!value || value->empty())
    return std::unexpected(l10n::reply_texts().fill_field_empty_in_item(detail.title, labels.in(l10n::reply_texts())));
  return std::move(*value);
}

// The note names the username so the user can pick the right entry, but never the password.
// Without a username that hint is dropped and the check mentions only the dots.
std::string ios_note(const pipe_records::CliItemDetail& detail) {
  const auto& texts = l10n::reply_texts();
  const std::string user = detail.username ? std::string(detail.username->view()) : "";
  const std::string username_note = user.empty() ? std::string() : texts.ios_username_note(user);
  const std::string check =
      user.empty() ? std::string(texts.ios_check_dots()) : texts.ios_check_username_and_dots(user);
  return texts.ios_autofill_steps(detail.title, username_note, check);
}

// Gives "Pixel 7(emulator-5554)", or the serial alone when the model could not be read.
std::string device_text(const DeviceState& state, std::string_view serial) {
  return state.model.empty() ? std::string(serial) : fmt::format("{}({})", state.model, serial);
}

std::string filled_note(const FieldLabels& labels, const DeviceState& state, std::string_view device) {
  std::string note = state.app.empty()
                         ? l10n::reply_texts().fill_done(labels.in(l10n::reply_texts()), device)
                         : l10n::reply_texts().fill_done_in_app(labels.in(l10n::reply_texts()), state.app, device);
  // The setting holds the keyboard's package followed by its service, hence the prefix test
  // instead of an exact match.
  if (state.ime.starts_with("com.tencent.wetype")) note += l10n::reply_texts().keyboard_may_swallow_typing(state.ime);
  return note;
}

}  // namespace

void write_fill_app_reply(base::json::Writer& writer, const FillAppReply& reply) {
  writer.begin_object();
  // The pairs hold references into the reply, so no string is copied; the reply outlives the loop.
  for (const auto& [key, value] : {std::pair<std::string_view, const std::string&>{"item_id", reply.item_id},
                                   {"title", reply.title},
                                   {"device", reply.device},
                                   {"model", reply.model},
                                   {"app", reply.app},
                                   {"field", reply.field}}) {
    writer.key(key);
    writer.string(value);
  }
  writer.key("filled");
  writer.boolean(reply.filled);
  writer.key("note");
  writer.string(reply.note);
  writer.end_object();
}

std::expected<FillAppReply, std::string> handle_ai_fill_app(const FillServices& s, std::string_view item_id,
                                                            const pipe_records::AiFillApp& request) {
  auto detail = socket_requests::render_item_text(s.state, item_id, std::nullopt);
  if (!detail && detail.error().kind == socket_requests::SelectionFailure::Kind::no_match)
    return std::unexpected(socket_requests::ai_item_not_found_text());
  if (!detail) return std::unexpected(std::move(detail.error().text));
  // An item closed to the caller gets the same text as one that does not exist, so the reply does
  // not reveal that it exists.
  if (!s.open_to_caller(detail->id)) return std::unexpected(socket_requests::ai_item_not_found_text());
  if (detail->kind != "login") return std::unexpected(std::string(l10n::reply_texts().fill_app_login_only()));
  const auto labels = labels_of(request.field);
  if (!labels) return std::unexpected(l10n::reply_texts().fill_field_unknown(request.field));
  const std::string platform = request.platform ? std::string(vault_core::trim_white_space(*request.platform)) : "";
  const std::string device = request.device ? std::string(vault_core::trim_white_space(*request.device)) : "";
  // Returns before any device lookup or confirmation, with filled false, because the user carries
  // out the steps. No password or code is in this reply. A device name is only echoed back, and
  // "ios" stands in for a blank one.
  if (platform == "ios") {
    if (labels->field == FillField::totp) return std::unexpected(std::string(l10n::reply_texts().fill_ios_no_totp()));
    return FillAppReply{detail->id, detail->title,    device.empty() ? "ios" : device, "", "", request.field,
                        false,      ios_note(*detail)};
  }
  {
    // Only whether the value exists matters here: it is read again just before typing.
    auto first = value_of_field(s.state, *labels, *detail);
    if (!first) return std::unexpected(std::move(first.error()));
  }
  if (platform == "mac") return std::unexpected(std::string(l10n::reply_texts().fill_mac_only_on_mac()));
  // A missing or blank platform means Android, so only other non-empty names are refused here.
  if (!platform.empty() && platform != "android")
    return std::unexpected(l10n::reply_texts().fill_platform_unknown(platform));
  const auto adb = find_adb();
  if (!adb) return std::unexpected(std::string(l10n::reply_texts().adb_not_found()));
  auto serial = choose_device(*adb, request.device);
  if (!serial) return std::unexpected(std::move(serial.error()));
  // This first look comes before the confirmation so that the user is not asked about a fill that
  // cannot work, such as one with no focused field. It is also the state that the later look is
  // compared with.
  auto before = device_state(*adb, *serial);
  if (!before) return std::unexpected(std::move(before.error()));
  if (auto focus = check_focus(labels->field, before->focused, before->input_type); !focus)
    return std::unexpected(std::move(focus.error()));

  const std::string shown_device = device_text(*before, *serial);
  const auto& texts = l10n::desktop_texts();
  const std::string label(labels->in(texts));
  const std::string header = texts.confirm_ai_fill_app(label, detail->title);
  std::vector<ConfirmLine> lines{
      {std::string(texts.confirm_label_item()), detail->title},
      {std::string(texts.confirm_label_username()), detail->username ? std::string(detail->username->view()) : ""},
      {std::string(texts.confirm_label_device()), shown_device},
      {"App", before->app},
      {std::string(texts.confirm_label_fills()), label},
  };
  // The user sees the item, username, device and app, but not the password or code. Nothing has
  // been typed up to here, so a refusal leaves the device untouched.
  if (auto confirmed = confirm_ai_fill(s, detail->id, header, std::move(lines)); !confirmed)
    return std::unexpected(std::move(confirmed.error()));

  // The focus may have moved while the user was deciding, so the device is read and checked afresh
  // before the value is sent.
  auto after = device_state(*adb, *serial);
  if (!after) return std::unexpected(std::move(after.error()));
  if (auto focus = check_focus(labels->field, after->focused, after->input_type); !focus)
    return std::unexpected(std::move(focus.error()));
  // If the app was unknown before, there is nothing to compare and the fill goes on. If it was
  // known, losing it counts as a change: "com.example.app" followed by an empty name is refused.
  if (!before->app.empty() && after->app != before->app)
    return std::unexpected(l10n::reply_texts().foreground_app_changed(before->app, after->app));
  {
    // Computing the value here matters for one-time codes, as one made before the confirmation
    // could have expired by now. The block ends the value's life before the reply is built.
    auto value = value_of_field(s.state, *labels, *detail);
    if (!value) return std::unexpected(std::move(value.error()));
    if (auto typed = type_value(*adb, *serial, *value); !typed) return std::unexpected(std::move(typed.error()));
  }
  // The device member is the bare serial, which a later request can pass back as its device. Model
  // and app come from the second look, the one that preceded the typing.
  return FillAppReply{detail->id, detail->title, *serial, after->model,
                      after->app, request.field, true,    filled_note(*labels, *after, shown_device)};
}

}  // namespace safecore::native_socket::device_fill
