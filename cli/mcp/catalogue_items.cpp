// Tools 5 to 12: reading, filling, resolving, generating and writing items.
#include "cli/mcp/catalogue_schema.hpp"

namespace cli::mcp::catalogue {

namespace {

json::Object get_tool(const SchemaKit& kit) {
  json::Object custom = SchemaKit::result(
      {{"label", SchemaKit::typed("string")},
       {"type",
        kit.typed("string", {"text / email / url / phone / date / password / concealed / otp / file / multiline",
                             "text / email / url / phone / date / password / concealed / otp / file / "
                             "multiline"})},
       {"value", kit.typed("string", {"The value; password / concealed / otp masked for \"Use, hidden\" items",
                                      "值;password / concealed / otp 在「可用不可见」时打码"})}},
      {"label", "type", "value"});
  // The body is null when the desktop program sends none, so the schema
  // admits null beside the free-form object.
  json::Object body;
  body.insert_or_assign("type", json::Array{json::Value("object"), json::Value("null")});
  body.insert_or_assign("additionalProperties", true);
  body = kit.described(std::move(body),
                       {"All fields for this type (with the type tag)", "该类型的完整字段(带 type 标签)"});
  json::Object output = SchemaKit::result(
      {{"id", SchemaKit::typed("string")},
       {"title", SchemaKit::typed("string")},
       {"kind", SchemaKit::typed("string")},
       {"username", SchemaKit::nullable("string")},
       {"password", kit.nullable("string", {"Plaintext password; masked for \"Use, hidden\" items",
                                            "明文密码;「可用不可见」的条目为打码串"})},
       {"urls", SchemaKit::string_array()},
       {"totp_seed", SchemaKit::nullable("string")},
       {"notes", SchemaKit::nullable("string")},
       {"selected_field", SchemaKit::nullable("string")},
       {"selected_field_value", SchemaKit::nullable("string")},
       {"body", std::move(body)},
       {"tags", SchemaKit::string_array()},
       {"ai_readable", kit.typed("boolean", {"Whether the item itself is open to AI; false is normal when reached "
                                             "through an open project",
                                             "条目自身是否开放给 AI;经开放的项目读到时为 false 属正常"})},
       {"ai_use_only",
        kit.typed("boolean", {"true = \"Use, hidden\": secret fields masked; inject with orbalen run or "
                              "fill with fill_login",
                              "true = 「可用不可见」,密钥字段已打码;用 orbalen run 注入或 fill_login 代填"})},
       {"custom_fields", kit.array_of(std::move(custom), {"Fields the user added (absent if none); field=<label> gets "
                                                          "one",
                                                          "用户自己加的字段(没有就不出现);单取一个用 field=<label>"})}},
      {"id", "title", "kind", "urls", "tags"});
  return kit.tool(
      "vault_get", {"Read item", "读取条目"}, {true, false, true},
      {"Read one item open to AI in full (field = just one field). Secrets come back in plaintext and enter the "
       "conversation: read only what you need. \"Use, hidden\" items come back masked (ai_use_only=true): inject "
       "them with `orbalen run` or sign in with fill_login / fill_app; don't re-read them or ask the user to paste the "
       "plaintext. not_found may mean not open to you: call vault_request_access rather than create a new item. Items "
       "linked through an open project are readable too (ai_readable=false then).",
       "读取一条开放给 AI 的条目全文(field 只取一个字段)。密钥为明文,会进入对话:只读需要的。「可用不可见」"
       "的条目密钥打码(ai_use_only=true):用 `orbalen run` 注入或 fill_login / fill_app 代填;不要反复读,"
       "也不要让用户粘贴明文。not_found 可能是没开放给你:调 vault_request_access,不要新建。经开放项目挂着的条目"
       "也能读(此时 ai_readable=false)。"},
      SchemaKit::arguments(
          {{"item", item_argument(kit)},
           {"field",
            kit.typed("string", {"Just one field: username / password / url / totp / notes / title, a body "
                                 "field of the type (host / port / connection_string / token / key_id …) or "
                                 "a custom field name",
                                 "只取单字段:username / password / url / totp / notes / title、该类型 body "
                                 "的字段(host / port / connection_string / token / key_id …)或自定义字段名"})}},
          {"item"}),
      std::move(output));
}

constexpr Words login_item_words{"The login item: its id, or a title that matches exactly one item",
                                 "登录条目:id 或唯一命中的标题"};

json::Object fill_login_tool(const SchemaKit& kit) {
  json::Object output = SchemaKit::result(
      {{"item_id", SchemaKit::typed("string")},
       {"title", SchemaKit::typed("string")},
       {"url", kit.typed("string", {"The URL that was opened", "实际打开的网址"})},
       {"queued",
        kit.typed("boolean", {"Queued; fills when the page loads within 60 seconds", "已排队;60 秒内页面加载即填"})},
       {"note", kit.typed("string", {"A note for the user. Pass it on as is", "给用户的说明,原样转达"})}},
      {"item_id", "title", "url", "queued", "note"});
  return kit.tool(
      "fill_login", {"Fill website login", "代填网页登录"}, {false, false, false},
      {"Have Orbalen sign the user in to a website. **The password never passes through you.** The user approves on "
       "the computer (unlocking first if needed); the browser extension then fills username, password (and one-time "
       "code), submits, and clears the fields if the sign-in fails.\n"
       "The URL opens in the default browser; when you already drive this site in a browser (e.g. Claude in Chrome), "
       "pass open=false to fill the open page or one that loads within 60 seconds, and don't read its input fields "
       "meanwhile.\n"
       "Without url the item's first URL is used; a url must belong to this login's website, else the call is "
       "refused. Declined or not approved within 120 seconds: an error; don't call again and again. Needs Orbalen's "
       "browser extension; desktop app on Mac, Windows and Linux.",
       "让 Orbalen 替用户登录网站。**密码始终不经过你。**用户先在电脑上批准(锁着就先解锁),再由浏览器扩展"
       "填入用户名、密码(和一次性验证码)并提交;登录没成功就清空输入框。\n"
       "网址用默认浏览器打开;你已经在浏览器里操作这个网站时(如 Claude in Chrome)传 open=false,扩展填已打开的"
       "页面或 60 秒内加载完的页面,其间别读页面输入框。\n"
       "不传 url 用条目里的第一个网址;传的 url 须属于这个登录的网站,否则拒绝。用户拒绝或 120 秒内没批准返回错误;"
       "不要反复调用。需要 Orbalen 浏览器扩展;Mac、Windows、Linux 桌面版都支持。"},
      SchemaKit::arguments(
          {{"item", kit.typed("string", login_item_words)},
           {"url", kit.typed("string", {"URL to open (optional); must belong to a website saved in the item",
                                        "要打开的网址(可选),须属于该条目登记的网站"})},
           {"open", kit.typed("boolean", {"Open the URL in a new tab of the default browser (default true); false "
                                          "when the site's login page is already open in your browser",
                                          "是否用默认浏览器新开这个网址(默认 true);浏览器里已开着登录页时传 false"})}},
          {"item"}),
      std::move(output));
}

json::Object fill_app_tool(const SchemaKit& kit) {
  json::Object output = SchemaKit::result(
      {{"item_id", SchemaKit::typed("string")},
       {"title", SchemaKit::typed("string")},
       {"device", kit.typed("string", {"adb serial; mac on a Mac; for iOS what you passed, or ios",
                                       "adb 序列号;Mac 上为 mac;iOS 为传入的设备或 ios"})},
       {"model", kit.typed("string", {"Device model", "设备型号"})},
       {"app", kit.typed("string", {"Package name of the foreground app", "前台 App 的包名"})},
       {"field", kit.typed("string", {"What was filled: username / password / totp",
                                      "填的是哪一项:username / "
                                      "password / totp"})},
       {"filled",
        kit.typed("boolean", {"Typed in; false on iOS: follow note", "已打进输入框;iOS 为 false,照 note 点"})},
       {"note", kit.typed("string", {"Android / Mac: pass it on to the user as is. iOS: steps for you",
                                     "安卓 / Mac:原样转达给用户;iOS:你要照着点的步骤"})}},
      {"item_id", "title", "device", "model", "app", "field", "filled", "note"});
  return kit.tool(
      "fill_app", {"Fill app login", "代填 App 登录"}, {false, false, false},
      {"Have Orbalen type a login's username, password or one-time code into the focused field of an app's sign-in "
       "screen. **The value never passes through you.**\n"
       "- platform=android (default): **an Android emulator or an Android phone connected by cable**, typed through "
       "adb; device may be left out with one device connected, else the adb serial (e.g. emulator-5554); needs adb "
       "on this computer.\n"
       "- platform=mac: the app in front **on a Mac** (WeChat, Lark …) through macOS Accessibility; this computer "
       "runs Linux, so it's refused here.\n"
       "- platform=ios: **an iPhone or iOS simulator**. Nothing is typed: you get tap-only steps (the system's "
       "AutoFill with Orbalen; the user approves with Face ID there; filled=false); follow them, check the username, "
       "sign in. Don't type the password with WebDriverAgent: it ends up in the device log.\n"
       "On Android first click the field, then call with field username / password / totp; the user approves on the "
       "computer (unlocking first if needed), the value is typed, you sign in. A password needs a masked password "
       "field, else it's refused. Don't reveal the password afterwards. SMS codes, face checks and friend "
       "verification are the user's.",
       "让 Orbalen 把登录的用户名、密码或一次性验证码打进 App 登录界面当前聚焦的输入框。**值始终不经过你。**\n"
       "- platform=android(默认):**安卓模拟器或用数据线连着的安卓手机**,经 adb 输入;只连一台设备时 device "
       "可省略,否则填 adb 序列号(如 emulator-5554);这台电脑要装 adb。\n"
       "- platform=mac:**Mac 上**前台的 App(微信、飞书等),经 macOS 辅助功能输入;这台电脑运行 Linux,这里会拒绝。\n"
       "- platform=ios:**iPhone 或 iOS 模拟器**。不打字:返回只需点击的步骤(设备上用系统自动填充选 Orbalen,"
       "用户在设备上用 Face ID 批准;filled=false);照着点,核对用户名,再登录。不要改用 WebDriverAgent "
       "输入密码:会进设备日志。\n"
       "安卓上先点一下输入框,再带 field(username / password / totp)调用;用户在电脑上批准(锁着先解锁)后值被"
       "打进去,由你登录。填密码时聚焦的须是打码的密码框,否则拒绝。填完不要按「显示密码」。短信验证码、人脸核验、"
       "好友验证由用户完成。"},
      SchemaKit::arguments(
          {{"item", kit.typed("string", login_item_words)},
           {"field", kit.string_enum({"username", "password", "totp"},
                                     {"What to fill: username / password / totp (one-time code)",
                                      "填哪一项:username(账号)/ password(密码)/ totp(一次性验证码)"})},
           {"device", kit.typed("string", {"Android: adb serial, optional with one device connected. iOS: device "
                                           "name or UDID, optional, only echoed back",
                                           "安卓:adb 序列号,只连一台设备时可省略;iOS:设备名或 UDID,可选,只回显"})},
           {"platform", kit.string_enum({"android", "mac", "ios"},
                                        {"android (default: emulator / phone) / mac (the app in front on a Mac; "
                                         "unavailable on Linux) / ios (iPhone / simulator; returns tap steps)",
                                         "android(默认,模拟器 / 手机)/ mac(Mac 上前台的 App;Linux 上不可用)/ "
                                         "ios(iPhone / 模拟器,回你点击步骤)"})}},
          {"item", "field"}),
      std::move(output));
}

json::Object read_ref_tool(const SchemaKit& kit) {
  return kit.tool(
      "vault_read_ref", {"Read referenced field", "读取引用字段"}, {true, false, true},
      {"Resolve a secret reference to the field's plaintext (it enters the conversation): op://item/field, "
       "op://vault/item/field or project://project/environment/VARIABLE. The field is any body field of the item's "
       "type (host / connection_string / token …) or a custom field's name; totp gives the current one-time code. "
       "\"Use, hidden\" items, and secret variables of projects so set, return use_only: inject those with `orbalen "
       "run`.",
       "解析密钥引用,返回字段明文(会进入对话):op://条目/字段、op://库/条目/字段或 project://项目/环境/变量名。"
       "字段可以是该类型 body 的任意字段名(host / connection_string / token …)或自定义字段名;totp 返回当前"
       "一次性验证码。「可用不可见」的条目和项目的机密变量返回 use_only:改用 `orbalen run` 注入。"},
      SchemaKit::arguments({{"reference", kit.typed("string", {"op://[vault/]item/field", "op://[vault/]item/field"})}},
                           {"reference"}),
      SchemaKit::result(
          {{"value", kit.typed("string", {"The resolved field value (plaintext)", "解析出的字段值(明文)"})}},
          {"value"}));
}

json::Object generate_tool(const SchemaKit& kit) {
  json::Object length = kit.typed("integer", {"Length, default 20", "长度,默认 20"});
  length.insert_or_assign("minimum", 1);
  length.insert_or_assign("maximum", 256);
  // The strength estimate may be missing from the reply; null then.
  json::Object entropy;
  entropy.insert_or_assign("type", json::Array{json::Value("number"), json::Value("null")});
  return kit.tool(
      "password_generate", {"Generate password", "生成密码"}, {true, false, false},
      {"Generate a new strong random password (not saved to the vault).", "生成一个新的强随机密码(不写入密码库)。"},
      SchemaKit::arguments({{"length", std::move(length)},
                            {"no_lowercase", kit.typed("boolean", {"No lowercase letters", "不含小写字母"})},
                            {"no_uppercase", kit.typed("boolean", {"No uppercase letters", "不含大写字母"})},
                            {"no_digits", kit.typed("boolean", {"No digits", "不含数字"})},
                            {"no_symbols", kit.typed("boolean", {"No symbols", "不含符号"})},
                            {"exclude_ambiguous", kit.typed("boolean", {"Exclude look-alike characters 0/O/1/l/I",
                                                                        "排除易混字符 0/O/1/l/I"})}},
                           {}),
      SchemaKit::result({{"password", SchemaKit::typed("string")},
                         {"entropy_bits", kit.described(std::move(entropy), {"Entropy in bits", "熵(bit)"})}},
                        {"password", "entropy_bits"}));
}

}  // namespace

void add_item_tools(const SchemaKit& kit, const json::Object& write_result, json::Array& tools) {
  tools.emplace_back(get_tool(kit));
  tools.emplace_back(fill_login_tool(kit));
  tools.emplace_back(fill_app_tool(kit));
  tools.emplace_back(read_ref_tool(kit));
  tools.emplace_back(generate_tool(kit));
  add_item_write_tools(kit, write_result, tools);
}

}  // namespace cli::mcp::catalogue
