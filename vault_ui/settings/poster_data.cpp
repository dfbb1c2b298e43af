#include "vault_ui/settings/poster_data.hpp"

#include "vault_ui/settings/about_model.hpp"

namespace vault_ui::settings {

using design_system::ZelviIcons;

namespace {

constexpr std::array<PosterStyle, poster_style_count> styles{
    PosterStyle::navy, PosterStyle::blue, PosterStyle::light,   PosterStyle::warm,
    PosterStyle::dev,  PosterStyle::vibe, PosterStyle::devices, PosterStyle::otp};

constexpr std::array<Bi, poster_style_count> style_labels{{
    {"Scattered", "密码散落"},
    {"Built-in", "系统自带"},
    {"Security", "安全"},
    {"For family", "给家人"},
    {"For devs", "给开发者"},
    {"Vibe coding", "Vibe Coding"},
    {"Any device", "换手机"},
    {"2FA codes", "验证码"},
}};

constexpr std::array<std::uint32_t, poster_style_count> swatches{0xFF0F172A, 0xFF007AFF, 0xFFE2E8F0, 0xFFEA580C,
                                                                 0xFF0F766E, 0xFF7C3AED, 0xFF4F46E5, 0xFF0891B2};

// gradient (2 or 3 stops), glow, text, body, footer, accent, tile, chip, chip text, shadow, divider
constexpr std::array<PosterPalette, poster_style_count> palettes{{
    {{0xFF0B1220, 0xFF0F172A, 0xFF0B2A5C},
     3,
     0x8C0A84FF,
     0xFFFFFFFF,
     0xC2FFFFFF,
     0x80FFFFFF,
     0xFF8AB8FF,
     0x24FFFFFF,
     0x2EFFFFFF,
     0xFFFFFFFF,
     0x40000000,
     0x33FFFFFF},
    {{0xFF0A84FF, 0xFF0066D6, 0xFF003E8A},
     3,
     0x4DFFFFFF,
     0xFFFFFFFF,
     0xD9FFFFFF,
     0x99FFFFFF,
     0xFFD6E8FF,
     0x2EFFFFFF,
     0x33FFFFFF,
     0xFFFFFFFF,
     0x40002B5C,
     0x40FFFFFF},
    {{0xFFFFFFFF, 0xFFFFFFFF, 0},
     2,
     0x00000000,
     0xFF0F172A,
     0xFF475569,
     0xFF94A3B8,
     0xFF0F172A,
     0xFFF1F5F9,
     0xFFF1F5F9,
     0xFF475569,
     0x14000000,
     0xFFE2E8F0},
    {{0xFFFFF7EC, 0xFFFFF1DF, 0},
     2,
     0x2EEA580C,
     0xFF7C2D12,
     0xC97C2D12,
     0x8C7C2D12,
     0xFFEA580C,
     0x1FEA580C,
     0x1FEA580C,
     0xFFEA580C,
     0x2EEA580C,
     0x33EA580C},
    {{0xFF071A1C, 0xFF0B2A2E, 0xFF0F3D48},
     3,
     0x7A2DD4BF,
     0xFFFFFFFF,
     0xC2FFFFFF,
     0x80FFFFFF,
     0xFF5EEAD4,
     0x24FFFFFF,
     0x2EFFFFFF,
     0xFFFFFFFF,
     0x40000000,
     0x33FFFFFF},
    {{0xFF120A2A, 0xFF1E1147, 0xFF3B1A78},
     3,
     0x7A8B5CF6,
     0xFFFFFFFF,
     0xC2FFFFFF,
     0x80FFFFFF,
     0xFFC4B5FD,
     0x24FFFFFF,
     0x2EFFFFFF,
     0xFFFFFFFF,
     0x40000000,
     0x33FFFFFF},
    {{0xFF4F46E5, 0xFF4338CA, 0xFF312E81},
     3,
     0x4DFFFFFF,
     0xFFFFFFFF,
     0xD9FFFFFF,
     0x99FFFFFF,
     0xFFE0E7FF,
     0x2EFFFFFF,
     0x33FFFFFF,
     0xFFFFFFFF,
     0x40000000,
     0x40FFFFFF},
    {{0xFF070B14, 0xFF0B1324, 0xFF082F49},
     3,
     0x7A06B6D4,
     0xFFFFFFFF,
     0xC2FFFFFF,
     0x80FFFFFF,
     0xFF67E8F9,
     0x24FFFFFF,
     0x2EFFFFFF,
     0xFFFFFFFF,
     0x40000000,
     0x33FFFFFF},
}};

using StyleCopy = std::array<PosterCopyText, poster_variant_count>;

const std::array<StyleCopy, poster_style_count> copies{{
    // navy
    {{
        {{"Passwords in notes,\nspreadsheets and chats\nend badly", "密码记在备忘录、\nExcel 和聊天记录里\n早晚要出事"},
         {"Worse: dozens of accounts share one password — crack one site and the rest fall with it.",
          "更险的是几十个账号共用一个密码 —— 一个网站被撞开,其余全跟着遭殃。"},
         {{
             {ZelviIcons::folder,
              {"Sites, cards, Wi-Fi, IDs — 19 kinds, one place", "网站、银行卡、Wi-Fi、证件,19 类一处放"}},
             {ZelviIcons::shield_alert, {"Reused and weak passwords on one screen", "重复的、太弱的密码,一屏列清"}},
             {ZelviIcons::browser, {"Filled in for you when you need them", "要用时自动填好,不用再记"}},
         }}},
        {{"One password everywhere?\nOne leak opens them all", "一个密码用遍所有网站\n一家泄露,全部遭殃"},
         {"Attackers try leaked logins on every other site — it's called credential stuffing.",
          "黑客拿着泄露的账号密码挨个网站去试,这叫撞库。"},
         {{
             {ZelviIcons::password, {"A random, strong password for every site", "每个网站一个随机强密码,不用记"}},
             {ZelviIcons::weak_key, {"Reused and weak passwords on one screen", "重复的、太弱的密码一屏列出"}},
             {ZelviIcons::browser, {"Filled in for you when you need them", "要用时自动填好"}},
         }}},
        {{"\"Forgot password\"\nshouldn't be weekly", "「忘记密码」\n不该是每周的日常"},
         {"Reset, wait for the code, pick a new one, forget again… Keep it in one place instead.",
          "点找回、收验证码、设新密码、下次又忘……记在一个地方,一次就够。"},
         {{
             {ZelviIcons::folder,
              {"Sites, cards, IDs, Wi-Fi — 19 kinds, one place", "网站、银行卡、证件、Wi-Fi,19 类一处放"}},
             {ZelviIcons::search, {"Search, find, copy in a tap", "搜一下就找到,一点就复制"}},
             {ZelviIcons::browser, {"Filled in for you when you need them", "要用时自动填好"}},
         }}},
    }},
    // blue
    {{
        {{"Built-in Passwords\nonly covers website logins", "系统自带的「密码」\n只管得住网站账号"},
         {"Bank cards, IDs, Wi-Fi, server credentials, licence keys — they need a home too.",
          "银行卡、证件、Wi-Fi、服务器口令、软件序列号 —— 这些也得有地方放。"},
         {{
             {ZelviIcons::folder, {"Set a reminder; get nudged before IDs expire", "证件、银行卡设个提醒,快到期叫你"}},
             {ZelviIcons::device, {"One vault on iPhone, Mac and Android", "iPhone、Mac、安卓同一份库,不挑牌子"}},
             {ZelviIcons::sync, {"Move over from Apple Passwords in minutes", "从苹果「密码」搬过来,几分钟搞定"}},
         }}},
        {{"Someone at home on Android?\nApple Passwords can't follow", "家里有人用安卓\n苹果「密码」就管不到他"},
         {"Apple Passwords has no Android app. Orbalen is one vault on iPhone, Android and Mac.",
          "苹果「密码」没有安卓版。奥柏伦在 iPhone、安卓、Mac 上是同一份库。"},
         {{
             {ZelviIcons::import_icon, {"Move over from Apple Passwords in minutes", "从苹果「密码」导出,几分钟搬完"}},
             {ZelviIcons::sync, {"iPhone, Mac and Android stay in sync", "iPhone、Mac、安卓互相同步"}},
             {ZelviIcons::wifi, {"Wi-Fi, IDs and cards have a home too", "Wi-Fi、证件、银行卡也有地方放"}},
         }}},
        {{"Server logins, SSH keys\ndon't fit built-in Passwords", "服务器口令、SSH 密钥\n系统「密码」放不下"},
         {"Everything beyond website logins deserves encryption too — not a notes app.",
          "网站账号以外的东西,也该加密收好,而不是躺在备忘录里。"},
         {{
             {ZelviIcons::server,
              {"Dedicated types for servers, databases, SSH keys", "服务器、数据库、SSH 密钥都有专门格式"}},
             {ZelviIcons::license, {"Licence keys, routers, door codes too", "软件序列号、路由器、门禁密码一并存"}},
             {ZelviIcons::edit, {"Need another field? Add your own", "字段不够用,可以自己加"}},
         }}},
    }},
    // light
    {{
        {{"Your master password\nis the only key", "只有你的主密码\n能打开你的密码库"},
         {"Your vault isn't on our servers — even if we wanted to open it for you, we couldn't.",
          "我们的服务器上没有你的密码库 —— 就算想帮你打开,也打不开。"},
         {{
             {ZelviIcons::lock, {"No back door, no support agent who can open it", "没有后门,也没有客服能代开"}},
             {ZelviIcons::eye, {"The encryption core is public for anyone to audit", "加密核心公开可查,谁都能审"}},
             {ZelviIcons::check,
              {"Forgot it? Use the recovery key you printed at setup", "忘了主密码,还有建库时打印的恢复密钥"}},
         }}},
        {{"Encryption and decryption\nhappen on your device", "加密和解密\n都在你自己的设备上完成"},
         {"Only the encrypted vault is synced — to iCloud, Dropbox or WebDAV, whichever you choose.",
          "同步出去的只有加密后的密码库,存在你自己选的 iCloud、Dropbox 或 WebDAV。"},
         {{
             {ZelviIcons::device, {"Your master password is never stored or sent", "主密码不保存、不上传"}},
             {ZelviIcons::cloud, {"Sync goes to storage you pick", "同步走你自己指定的存储"}},
             {ZelviIcons::shield,
              {"Open-source crypto core, byte-for-byte this build", "加密核心开源,和你装的这版逐字节一致"}},
         }}},
        {{"Edited or deleted\nby mistake? Get it back", "改错了、删错了\n都能找回来"},
         {"Each item keeps its last 10 versions — restore just one field. Deleted items go to the trash first.",
          "每条记录留着最近 10 个历史版本,可以只恢复其中一个字段;删掉的先进回收站。"},
         {{
             {ZelviIcons::history, {"Restore a single field, with undo", "历史版本按字段恢复,还能撤销"}},
             {ZelviIcons::trash, {"Bring items back from the trash", "回收站里随时还原"}},
             {ZelviIcons::lock,
              {"A printed recovery key if you forget the password", "恢复密钥打印出来,忘了主密码也不丢数据"}},
         }}},
    }},
    // warm
    {{
        {{"Parents' passwords\ndon't belong on paper", "爸妈的银行密码\n别再写在小本子上"},
         {"A password book for family: look things up, set reminders for IDs that expire.",
          "帮家人建一份密码本:忘了就查,证件设个提醒,换手机也不丢。"},
         {{
             {ZelviIcons::bank, {"Bank, IDs, Wi-Fi, router — one place", "银行、证件、Wi-Fi、路由器,一处存放"}},
             {ZelviIcons::fingerprint, {"Unlock with fingerprint or face", "指纹 / 面容解锁,不用再记一堆密码"}},
             {ZelviIcons::device, {"We keep no copy; only you can open it", "我们的服务器上没有一份,只有你打得开"}},
         }}},
        {{"ID cards and passports\nremind you before they expire", "身份证、医保卡、护照\n过期前提醒你"},
         {"Keep the family's ID numbers and expiry dates handy, with a nudge before renewal.",
          "家里人的证件号和有效期都记下来,办事时一查就有,快到期了提醒你去换。"},
         {{
             {ZelviIcons::identity, {"Reminders before IDs and cards expire", "证件、银行卡到期前提醒"}},
             {ZelviIcons::attach, {"Keep photos of documents as attachments", "证件照片可以作为附件存着"}},
             {ZelviIcons::face_id, {"Open with Face ID or fingerprint", "面容 / 指纹一下就打开"}},
         }}},
        {{"Stop flipping the router\nfor the Wi-Fi password", "家里的 Wi-Fi 密码\n别再翻路由器背面了"},
         {"Wi-Fi, router admin, broadband account, smart lock — all the home passwords in one place.",
          "Wi-Fi、路由器后台、宽带账号、智能门锁,家里这些密码放在一处。"},
         {{
             {ZelviIcons::wifi, {"Guests over? Copy the Wi-Fi password in a tap", "来客人了,Wi-Fi 密码一点就复制"}},
             {ZelviIcons::home, {"Router, broadband and lock codes together", "路由器、宽带、门锁口令一处放"}},
             {ZelviIcons::device, {"Moves with you to a new phone", "换手机后原样同步过去"}},
         }}},
    }},
    // dev
    {{
        {{"Let AI write the code\nwithout pasting keys", "让 AI 帮你写代码\n密钥不用再复制粘贴"},
         {"Connect in one click on Mac. AI touches only what you open, and every read is logged.",
          "在 Mac 上点一下接上,AI 只能碰你开放的那几条,每次读取都有记录、随时收回。"},
         {{
             {ZelviIcons::ssh_key,
              {"API keys stop piling up in .env files and chats", "API Key 不再散落在 .env 和聊天记录里"}},
             {ZelviIcons::folder,
              {"Per project: dev / staging / prod kept apart", "按项目分开:开发 / 测试 / 生产各一套"}},
             {ZelviIcons::eye,
              {"Commands get the variables; values stay out of chat", "跑命令时自动带上变量,值不进对话"}},
         }}},
        {{"SSH keys and server logins\ndon't belong on your desktop", "SSH 密钥和服务器口令\n别再放在桌面上"},
         {"Dedicated types for servers, databases and SSH keys, organised by project and environment.",
          "服务器、数据库、SSH 密钥都有专门格式,按项目、按环境归好。"},
         {{
             {ZelviIcons::folder, {"Dev / staging / prod: one set per project", "开发 / 测试 / 生产,一个项目一套变量"}},
             {ZelviIcons::text, {"Inject variables into a process in one command", "一行命令把变量注入进程"}},
             {ZelviIcons::browser, {"Browser extension fills admin logins", "浏览器扩展一键填后台登录"}},
         }}},
        {{".env files\ndon't belong in git history", ".env 文件\n不该出现在 git 历史里"},
         {"Keep variables in Orbalen and inject them at run time — no plaintext copy in the repo.",
          "变量存在奥柏伦里,运行时注入进程,仓库里不用再放一份明文。"},
         {{
             {ZelviIcons::text, {"orbalen run brings every variable along", "orbalen run 一行带上全部变量"}},
             {ZelviIcons::sync, {"No more mixing up environments", "环境切换不再串台"}},
             {ZelviIcons::history, {"Every AI read is logged", "AI 每次读取都留记录"}},
         }}},
    }},
    // vibe
    {{
        {{"Vibe coding means\nmanaging project secrets", "Vibe Coding 时代\n项目密钥管理是刚需"},
         {"Keep API keys, database URLs and env vars in Orbalen. AI writes the code but reads only what you allow.",
          "API Key、数据库连接串、各环境变量交给奥柏伦。AI 帮你写代码,但只读你放行的那几条。"},
         {{
             {ZelviIcons::eye, {"Allow item by item; the rest stays invisible", "逐条放行,没放行的 AI 搜不到"}},
             {ZelviIcons::history, {"Every read is logged and revocable", "每次读取都有记录,随时收回"}},
             {ZelviIcons::device,
              {"Computer locked? Approve or deny on your iPhone", "电脑锁着时,在 iPhone 上一键允许或拒绝"}},
         }}},
        {{"Let your AI assistant\nfetch the keys itself", "让 AI 编程助手\n自己去取密钥"},
         {"No more pasting keys into chat. AI uses the items you open through Orbalen, and every read is logged.",
          "不用再把 Key 粘进对话框。AI 通过奥柏伦取用你开放的条目,用完留痕。"},
         {{
             {ZelviIcons::ai, {"Connect popular AI coding tools in one click", "一键接入常用 AI 编程工具"}},
             {ZelviIcons::folder, {"Open only what this project needs", "只开放这个项目需要的几条"}},
             {ZelviIcons::lock, {"Changed your mind? Revoke everything at once", "不放心?一键全部收回"}},
         }}},
        {{"AI code can be rewritten.\nLeaked keys can't", "AI 写的代码可以重来\n泄露的 Key 收不回来"},
         {"Once a key lands in a chat or a commit, the only fix is to revoke it. Keep it from spreading.",
          "密钥一旦贴进聊天记录或提交进仓库,就只能作废重发。从一开始就别让它散出去。"},
         {{
             {ZelviIcons::password, {"Keys live in Orbalen, injected at run time", "Key 存在奥柏伦,运行时才注入"}},
             {ZelviIcons::folder, {"Organised by project and environment", "按项目、按环境分开管"}},
             {ZelviIcons::eye, {"See exactly which items the AI read", "AI 读过哪一条,一目了然"}},
         }}},
    }},
    // devices
    {{
        {{"iPhone, Android, Mac —\none vault on all of them", "iPhone、安卓、Mac\n一份密码库都能用"},
         {"Mixed Android and Apple household? Everyone can manage passwords the same way.",
          "家里有人用安卓、有人用苹果,也能用同一套方法管密码。"},
         {{
             {ZelviIcons::cloud, {"Sync via iCloud, Dropbox or WebDAV", "iCloud、Dropbox、WebDAV 任选同步"}},
             {ZelviIcons::wifi, {"No cloud? Pair two devices on the same Wi-Fi", "没有网盘?同一 Wi-Fi 下两台直接配对"}},
             {ZelviIcons::device, {"New phone? Install and it syncs back", "换手机,装上就同步回来"}},
         }}},
        {{"New phone?\nNot a single password lost", "换新手机\n密码一个都不丢"},
         {"Install Orbalen, enter your master password, and your vault comes back from your sync storage.",
          "装上奥柏伦、输入主密码,密码库从你的同步存储里原样回来。"},
         {{
             {ZelviIcons::sync, {"Sync through cloud storage or your local network", "网盘或局域网,两种方式同步"}},
             {ZelviIcons::lock, {"A recovery key if you forget the password", "恢复密钥兜底,忘了主密码也能重设"}},
             {ZelviIcons::twofa, {"Passkeys and 2FA codes come along too", "通行密钥、验证码一起跟过来"}},
         }}},
        {{"Switching from another\npassword manager? Minutes", "从别的密码管理器\n几分钟搬过来"},
         {"Import from Apple Passwords, 1Password, Bitwarden, LastPass or KeePass.",
          "支持苹果「密码」、1Password、Bitwarden、LastPass、KeePass 导入。"},
         {{
             {ZelviIcons::import_icon, {"Logins, notes and 2FA codes come across", "账号、备注、验证码一并带过来"}},
             {ZelviIcons::check, {"See how many were imported or skipped", "导入完告诉你成功几条、跳过几条"}},
             {ZelviIcons::export_icon, {"Export any time — no lock-in", "导出也随时可以,不被锁住"}},
         }}},
    }},
    // otp
    {{
        {{"Passwords, 2FA codes, passkeys\nall in one place", "密码、验证码、通行密钥\n放在同一个地方"},
         {"No more switching to a separate authenticator app for that 6-digit code.",
          "两步验证的 6 位数,不用再切到单独的验证器 App。"},
         {{
             {ZelviIcons::qr, {"Scan a QR code to add 2FA", "扫码就能添加两步验证"}},
             {ZelviIcons::twofa, {"The code lives with its login", "验证码和账号放在同一条里"}},
             {ZelviIcons::fingerprint, {"Passkeys: sign in without typing a password", "通行密钥:登录不用再输密码"}},
         }}},
        {{"Changing phones is when\n2FA codes get lost", "换手机时\n验证器里的码最容易丢"},
         {"Codes sync encrypted with your vault, so you don't re-enrol every site.",
          "验证码跟着密码库一起加密同步,换手机不用逐个网站重新绑定。"},
         {{
             {ZelviIcons::sync, {"2FA codes sync encrypted", "验证码加密同步"}},
             {ZelviIcons::copy, {"Copy in a tap, with a visible countdown", "一点就复制,倒计时看得见"}},
             {ZelviIcons::lock, {"A recovery key as a safety net", "恢复密钥兜底"}},
         }}},
        {{"Passkeys are much harder\nto phish than passwords", "通行密钥\n比密码更难被骗走"},
         {"A passkey is tied to its website, so a fake site can't use it. Works on iPhone and Android.",
          "通行密钥和网站绑定,钓鱼网站拿不到。奥柏伦在 iPhone 和安卓上都能用。"},
         {{
             {ZelviIcons::check, {"Save it to Orbalen when you sign up", "注册时保存到奥柏伦"}},
             {ZelviIcons::face_id, {"Confirm with Face ID or fingerprint", "登录时面容 / 指纹确认"}},
             {ZelviIcons::sync, {"Synced and backed up with your passwords", "和密码一起同步备份"}},
         }}},
    }},
}};

}  // namespace

std::span<const PosterStyle> poster_styles() noexcept { return styles; }

std::size_t poster_style_index(PosterStyle style) noexcept { return static_cast<std::size_t>(style); }

std::string poster_style_label(const l10n::AppLocalizations& texts, PosterStyle style) {
  return pick(texts, style_labels[poster_style_index(style)]);
}

std::uint32_t poster_swatch(PosterStyle style) noexcept { return swatches[poster_style_index(style)]; }

const PosterPalette& poster_palette(PosterStyle style) noexcept { return palettes[poster_style_index(style)]; }

const PosterCopyText& poster_copy(PosterStyle style, long variant) noexcept {
  const auto count = static_cast<long>(poster_variant_count);
  const long index = ((variant % count) + count) % count;
  return copies[poster_style_index(style)][static_cast<std::size_t>(index)];
}

std::string poster_link() { return std::string(product_site_url()) + "/app?utm_source=app_poster"; }

}  // namespace vault_ui::settings
