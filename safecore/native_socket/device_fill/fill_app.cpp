#include "safecore/native_socket/device_fill/fill_app.hpp"

#include <fmt/format.h>

#include "base/json/writer.hpp"
#include "generated/safecore/api/totp/functions.hpp"
#include "safecore/cli_confirm/summary.hpp"
#include "safecore/native_socket/device_fill/adb.hpp"
#include "safecore/native_socket/item_selection.hpp"
#include "safecore/native_socket/lookups.hpp"
#include "safecore/native_socket/request_context.hpp"
#include "safecore/session/state.hpp"
#include "vault_core/types/text.hpp"

namespace safecore::native_socket::device_fill {

namespace {

using cli_confirm::pick_language;

struct FieldLabels {
  FillField field;
  std::string_view chinese;
  std::string_view english;
};

std::optional<FieldLabels> labels_of(std::string_view field) {
  if (field == "username") return FieldLabels{FillField::username, "账号", "username"};
  if (field == "password") return FieldLabels{FillField::password, "密码", "password"};
  if (field == "totp") return FieldLabels{FillField::totp, "验证码", "one-time code"};
  return std::nullopt;
}

std::expected<base::SecretString, std::string> value_of_field(session::CoreState& state, const FieldLabels& labels,
                                                              const CliItemDetail& detail) {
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
    return std::unexpected(localized_reply(fmt::format("「{}」里没有{}", detail.title, labels.chinese),
                                           fmt::format("“{}” has no {}", detail.title, labels.english)));
  return std::move(*value);
}

std::string ios_note(const CliItemDetail& detail) {
  const std::string user = detail.username ? std::string(detail.username->view()) : "";
  const std::string user_zh = user.empty() ? "" : fmt::format("(用户名 {})", user);
  const std::string user_en = user.empty() ? "" : fmt::format(" (username {})", user);
  const std::string check_zh = user.empty() ? "密码框是圆点" : fmt::format("账号框是 {}、密码框是圆点", user);
  const std::string check_en = user.empty()
                                   ? "the password field shows dots"
                                   : fmt::format("the username field shows {} and the password field shows dots", user);
  const std::string chinese = fmt::format(
      "iOS 上由系统自动填充来填,你只点、不打字,值不经过你:① "
      "点中密码输入框,让键盘弹出(别点账号框:用第三方输入法时那里的键盘上方没有钥匙键,"
      "密码框会换成系统键盘);② 点键盘上方的钥匙按钮(元素名「密码」或「Passwords」);③ 弹出来源选择时点「奥柏伦」;④ "
      "设备要面容 ID / 触控 ID "
      "时请用户在设备上完成,你等着,别去模拟;⑤ "
      "进了奥柏伦的账户列表后别照元素坐标点(有的工具读不到这里的元素,读得到的坐标也偏,会点到别的账户):"
      "先点顶部搜索框输入「{}」(打不进去就输入用户名或网址的一部分),截图后照截图里的位置点那一行{};⑥ 回到 App "
      "核对{},再点登录;"
      "账号不对就清空两个框重来。列表里找不到这条,说明那台设备上的奥柏伦里没有它(没同步,或模拟器里是另一份库),"
      "请用户处理。前提:那台 iPhone / "
      "模拟器装了奥柏伦,并在「设置 → 通用 → 自动填充与密码」里打开了它。",
      detail.title, user_zh, check_zh);
  const std::string english =
      "On iOS the system's AutoFill does the filling. You only tap, never type, and the value never passes through "
      "you: (1) tap the password field so the keyboard comes up (not the username field: with a third-party keyboard "
      "there's no key button there, while a password field always switches to the system keyboard); (2) tap the key "
      "button above the keyboard (labelled \"Passwords\" in the device's language); (3) if a source picker appears, "
      "tap Orbalen (shown under its name in the device's language); (4) if the device asks for Face ID / Touch ID, "
      "let the user do it on the device and wait; don't simulate it; (5) in Orbalen's account list, don't tap by "
      "element coordinates (some tools can't see these elements, and the coordinates others report are off, so you'd "
      "pick another account): tap the search field at the top, type \"" +
      detail.title +
      "\" (or part of the username or website if that doesn't work), take a screenshot and tap that row where the "
      "screenshot shows it" +
      user_en + "; (6) back in the app, check that " + check_en +
      ", then sign in; if the account is wrong, clear both fields and start over. If the item isn't in the list, "
      "Orbalen on that device doesn't have it (not synced yet, or the simulator has a separate vault); ask the user. "
      "This needs Orbalen installed on that iPhone or simulator and turned on under Settings → General → AutoFill & "
      "Passwords.";
  return localized_reply(chinese, english);
}

std::string device_text(const DeviceState& state, std::string_view serial) {
  return state.model.empty() ? std::string(serial) : fmt::format("{}({})", state.model, serial);
}

std::string filled_note(const FieldLabels& labels, const DeviceState& state, std::string_view device) {
  std::string note =
      state.app.empty()
          ? localized_reply(
                fmt::format("已把{}填进 {} 上的输入框,值没有经过 AI。接着点登录即可。", labels.chinese, device),
                fmt::format("Filled the {} into the field on {}; the value never passed through the AI. Tap "
                            "sign in next.",
                            labels.english, device))
          : localized_reply(
                fmt::format("已把{}填进 {} 上 {} 的输入框,值没有经过 AI。接着点登录即可。", labels.chinese, device,
                            state.app),
                fmt::format("Filled the {} into {}'s field on {}; the value never passed through the AI. Tap "
                            "sign in next.",
                            labels.english, state.app, device));
  if (state.ime.starts_with("com.tencent.wetype"))
    note += localized_reply(
        fmt::format("这台设备的输入法({})可能吞掉模拟输入,没填上的话换成系统键盘再试。", state.ime),
        fmt::format(" This device's keyboard ({}) may swallow simulated typing; if nothing appeared, switch to the "
                    "system keyboard and retry.",
                    state.ime));
  return note;
}

}  // namespace

void write_fill_app_reply(base::json::Writer& writer, const FillAppReply& reply) {
  writer.begin_object();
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
                                                            const AiFillApp& request) {
  auto detail = render_item_text(s.state, item_id, std::nullopt);
  if (!detail) return std::unexpected(std::move(detail.error()));
  if (!s.open_to_caller(detail->id)) return std::unexpected(ai_item_not_found_text());
  if (detail->kind != "login")
    return std::unexpected(localized_reply("fill_app 只能用于登录条目", "fill_app only works on login items"));
  const auto labels = labels_of(request.field);
  if (!labels)
    return std::unexpected(
        localized_reply(fmt::format("field 只能是 username / password / totp,不认 {}", request.field),
                        fmt::format("field must be username / password / totp, not {}", request.field)));
  const std::string platform = request.platform ? std::string(vault_core::trim_white_space(*request.platform)) : "";
  const std::string device = request.device ? std::string(vault_core::trim_white_space(*request.device)) : "";
  if (platform == "ios") {
    if (labels->field == FillField::totp)
      return std::unexpected(localized_reply("platform=ios 暂时只代填账号和密码;验证码请用户在手机上自己填",
                                             "platform=ios only fills usernames and passwords for now; ask the user to "
                                             "enter the one-time code on the phone"));
    return FillAppReply{detail->id, detail->title,    device.empty() ? "ios" : device, "", "", request.field,
                        false,      ios_note(*detail)};
  }
  {
    // Only whether the value exists matters here: it is read again just before typing.
    auto first = value_of_field(s.state, *labels, *detail);
    if (!first) return std::unexpected(std::move(first.error()));
  }
  if (platform == "mac")
    return std::unexpected(localized_reply("platform=mac 只能在 Mac 上用", "platform=mac only works on a Mac"));
  if (!platform.empty() && platform != "android")
    return std::unexpected(localized_reply(fmt::format("platform 只能是 android / mac / ios,不认 {}", platform),
                                           fmt::format("platform must be android / mac / ios, not {}", platform)));
  const auto adb = find_adb();
  if (!adb)
    return std::unexpected(localized_reply(
        "这台电脑上没找到 adb(安卓 SDK 的 platform-tools)。装好 Android Studio 或 platform-tools 后再试",
        "adb (Android SDK platform-tools) wasn't found on this computer. Install Android Studio or platform-tools and "
        "try again"));
  auto serial = choose_device(*adb, request.device);
  if (!serial) return std::unexpected(std::move(serial.error()));
  auto before = device_state(*adb, *serial);
  if (!before) return std::unexpected(std::move(before.error()));
  if (auto focus = check_focus(labels->field, before->focused, before->input_type); !focus)
    return std::unexpected(std::move(focus.error()));

  const std::string shown_device = device_text(*before, *serial);
  const std::string label = pick_language(std::string(labels->chinese), std::string(labels->english));
  const std::string header =
      pick_language(fmt::format("AI 要把「{}」的{}填进安卓 App", detail->title, labels->chinese),
                    fmt::format("AI wants to fill the {} of “{}” into an Android app", labels->english, detail->title));
  std::vector<ConfirmLine> lines{
      {pick_language("条目", "Item"), detail->title},
      {pick_language("用户名", "Username"), detail->username ? std::string(detail->username->view()) : ""},
      {pick_language("设备", "Device"), shown_device},
      {"App", before->app},
      {pick_language("填入", "Fills"), label},
  };
  if (auto confirmed = confirm_ai_fill(s, detail->id, header, std::move(lines)); !confirmed)
    return std::unexpected(std::move(confirmed.error()));

  auto after = device_state(*adb, *serial);
  if (!after) return std::unexpected(std::move(after.error()));
  if (auto focus = check_focus(labels->field, after->focused, after->input_type); !focus)
    return std::unexpected(std::move(focus.error()));
  if (!before->app.empty() && after->app != before->app)
    return std::unexpected(
        localized_reply(fmt::format("前台 App 从 {} 换成了 {},这次不填,请重新调用", before->app, after->app),
                        fmt::format("The foreground app changed from {} to {}; nothing was filled. Call fill_app again",
                                    before->app, after->app)));
  {
    auto value = value_of_field(s.state, *labels, *detail);
    if (!value) return std::unexpected(std::move(value.error()));
    if (auto typed = type_value(*adb, *serial, *value); !typed) return std::unexpected(std::move(typed.error()));
  }
  return FillAppReply{detail->id, detail->title, *serial, after->model,
                      after->app, request.field, true,    filled_note(*labels, *after, shown_device)};
}

}  // namespace safecore::native_socket::device_fill
