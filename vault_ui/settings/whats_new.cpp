#include "vault_ui/settings/whats_new.hpp"

#include <array>

namespace vault_ui::settings {
namespace {

constexpr std::uint8_t whats_new_desktop = whats_new_macos | whats_new_windows | whats_new_linux;

constexpr WhatsNewItem notes_1_12[] = {
    {true, false, "新增", "New", 0},
    {false, false, "加密备份包含附件,换机恢复也能打开", "Encrypted backups now include attachments", 0},
    {true, false, "优化", "Improved", 0},
    {false, false, "导入、分享后不再留下临时文件,更省空间", "No leftover temp files after importing or sharing",
     whats_new_ios | whats_new_android},
    {false, false, "更新后自动删除旧安装包", "Old update installers are removed after updating",
     whats_new_android | whats_new_windows},
    {false, false, "奥柏伦锁着时,每次自动填充都要验证面容 ID", "Each AutoFill asks for Face ID while Orbalen is locked",
     whats_new_ios},
    {false, false, "已解锁时,AI 代填点「允许」即可,不再另按指纹",
     "When unlocked, just click Allow for AI sign-in; no extra fingerprint", whats_new_macos | whats_new_windows},
    {false, false, "开了指纹 / 面容解锁后,不再定期要你输主密码",
     "With fingerprint or Face ID on, no more periodic master password prompts", 0},
    {true, false, "修复", "Fixed", 0},
    {false, false, "「导入共享条目」选不了文件", "Couldn't pick a file in Open shared item", whats_new_ios},
    {false, false, "连点左上角「已同步」会重复打开同步设置",
     "Tapping the sync status repeatedly opened Sync settings several times", 0},
    {false, false, "自动锁定选「立即」时,切到别的 App 不锁",
     "Auto-lock set to Immediately didn't lock when switching apps", whats_new_desktop},
    {false, false, "手动选过的账号会在别的网站被推荐", "A login you picked by hand was suggested on other websites",
     whats_new_android},
    {false, false, "锁定后偶尔不用验证就能重新打开", "Could occasionally reopen without verifying after locking",
     whats_new_desktop},
    {false, false, "网页密码框带「显示密码」图标时,插件点不出账号、也填不进去",
     "The extension couldn't list or fill logins in password fields with a show-password icon", whats_new_desktop},
    {false, false, "登录框较矮时,插件的账号列表显示不全",
     "The extension's login list was cut off in short sign-in boxes", whats_new_desktop},
};

constexpr WhatsNewItem notes_1_11[] = {
    {true, false, "新增", "New", 0},
    {false, false, "浏览器插件能搜索全部账号、查看详情", "Search all your logins from the browser extension",
     whats_new_desktop},
    {false, false, "智能粘贴能认出银行卡、服务器等更多类型", "Smart Paste recognizes bank cards, servers and more", 0},
    {false, false, "AI 帮你登录 App 前会先问你", "AI can sign in to apps for you, with your OK each time",
     whats_new_desktop},
    {true, false, "优化", "Improved", 0},
    {false, false, "插件保存密码时可改名称,或更新已有账号", "Rename a login, or update an existing one, when saving",
     whats_new_desktop},
    {false, false, "插件新增设置页,常用账号排在前面", "New extension settings; frequent logins come first",
     whats_new_desktop},
    {false, false, "认不出的粘贴内容也会保存下来", "Pasted text that isn't recognized is still kept", 0},
    {false, false, "更多网站能显示自己的图标", "Site icons now show for more websites", 0},
    {false, false, "搜索时标题、用户名匹配的排在前面", "Search shows title and username matches first", 0},
    {false, false, "同步失败时按原因给出解决办法", "Sync errors now tell you how to fix them", 0},
    {false, false, "同步账号登录失效可直接重新连接", "Reconnect right away when a sync sign-in expires", 0},
    {false, false, "优化若干细节,提升稳定性与体验", "Various refinements for stability and polish", 0},
    {true, false, "修复", "Fixed", 0},
    {false, false, "AI 填网页时确认框被其他窗口挡住", "The AI fill confirmation could hide behind other windows",
     whats_new_desktop},
    {false, false, "网页创建通行密钥会重复保存,现在保存前先问你",
     "Passkeys made on websites no longer pile up; Orbalen asks before saving", whats_new_desktop},
    {false, false, "部分网站用通行密钥登录不上", "Signing in with a passkey failed on some websites",
     whats_new_desktop},
    {false, false, "多台设备同时改动后同步一直失败", "Sync kept failing after edits on several devices", 0},
    {false, false, "刚改的内容同步后变回旧内容", "Recent edits reverting to older content after sync", 0},
};

constexpr WhatsNewItem notes_1_10[] = {
    {true, false, "新增", "New", 0},
    {false, false, "同步时显示进度和已同步条数", "Sync now shows progress and item counts", 0},
    {false, false, "iPhone 重装后一步接回 iCloud 里的保险库",
     "Reconnect your iCloud vault in one step after reinstalling", whats_new_ios},
    {false, false, "可以批量更换条目类型", "Change the type of many items at once", 0},
    {false, false, "安全检查能发现 Dockerfile 里的密钥", "Security check now finds secrets in Dockerfiles",
     whats_new_desktop},
    {false, false, "锁定保险库时可自动停掉命令行任务", "Optionally stop command-line tasks when the vault locks",
     whats_new_desktop},
    {true, false, "优化", "Improved", 0},
    {false, false, "新设备接入保险库快很多", "Setting up a new device is much faster", 0},
    {false, false, "回收站里的条目也会同步到其他设备", "Trash now syncs to your other devices", 0},
    {false, false, "第一次输主密码后就提示开启面容或指纹",
     "Get prompted to turn on biometric unlock after your first password unlock",
     whats_new_ios | whats_new_android | whats_new_macos | whats_new_windows},
    {false, false, "条目很多时,解锁后很快就能自动填充", "Autofill is ready much sooner with large vaults",
     whats_new_ios | whats_new_android},
    {false, false, "优化若干细节,提升稳定性与体验", "Various refinements for stability and polish", 0},
    {true, false, "修复", "Fixed", 0},
    {false, false, "iPhone 面容解锁时 App 偶尔卡住", "App could freeze during Face ID unlock on iPhone", whats_new_ios},
    {false, false, "解锁后马上切走,填充时显示已锁定",
     "AutoFill showed locked if you switched apps right after unlocking", whats_new_ios},
    {false, false, "通行密钥登录时,填充界面偶尔闪退", "AutoFill could crash when signing in with a passkey",
     whats_new_ios},
    {false, false, "坚果云等同步目录带中文时报错", "Sync failed when the folder path had Chinese characters", 0},
};

constexpr WhatsNewItem notes_1_9[] = {
    {true, false, "新增", "New", 0},
    {false, false, "快捷键与 1Password 一致,上手即用", "Keyboard shortcuts now match 1Password", whats_new_desktop},
    {false, false, "浏览器里点输入框就能选账号", "Click a field in your browser to pick an account",
     whats_new_macos | whats_new_windows},
    {false, false, "加「网址」字段,多个网址都能自动填充", "Add Website fields to autofill on more sites", 0},
    {true, false, "优化", "Improved", 0},
    {false, false, "建好保险库后默认开机启动", "Opens at login once your vault is set up", whats_new_desktop},
    {false, false, "同一网站下的不同网址都能填充", "Fills on every address of the same site", 0},
    {false, false, "一台设备改了主密码,其他设备自动跟上", "Change your master password once, other devices follow", 0},
    {false, false, "网站图标大小统一,列表更整齐", "Site icons now line up at the same size", 0},
    {false, false, "Mac 上 App 登录显示本机 App 图标", "App logins on Mac show the app's own icon", whats_new_macos},
    {false, false, "优化若干细节,提升稳定性与体验", "Various refinements for stability and polish", 0},
    {true, false, "修复", "Fixed", 0},
    {false, false, "快捷面板有时找不到当前网站的账号", "Quick Access sometimes missing the current site's accounts",
     whats_new_desktop},
    {false, false, "同步没跑完就退出设置页会报错", "Error when leaving sync settings mid-sync", 0},
    {false, false, "部分浅色网站图标看不清", "Some light site icons were hard to see", 0},
    {false, false, "Windows 上快捷面板一出来就收起", "Quick Access closing right after opening on Windows",
     whats_new_windows},
};

constexpr WhatsNewItem notes_1_8[] = {
    {true, false, "新增", "New", 0},
    {false, false, "和家人共用保险库,一起看一起改", "Shared vaults: family members can view and edit", 0},
    {true, false, "优化", "Improved", 0},
    {false, false, "详情页「更多」里可更换类型", "Change an item's type from the More menu", 0},
    {false, false, "首次同步更快,中断后可接着传", "Faster first sync that resumes if interrupted", 0},
    {false, false, "网络盘上的同步文件夹也会自动更新", "Sync folders on network drives update on their own",
     whats_new_desktop},
    {false, false, "安全检查认得更多编码写法", "Security check recognizes more encoded passwords", whats_new_desktop},
    {false, false, "优化若干细节,提升稳定性与体验", "Various refinements for stability and polish", 0},
    {true, false, "修复", "Fixed", 0},
    {false, false, "坚果云同步一次后失败、新设备找不到库", "Nutstore sync failing, or new devices missing the vault",
     0},
    {false, false, "换回原类型后账号密码不在原位", "Login fields not restored after changing the type back", 0},
};

constexpr WhatsNewItem notes_1_7[] = {
    {true, false, "新增", "New", 0},
    {false, false, "安全检查也会查终端命令历史", "Security check now reads terminal history too", whats_new_desktop},
    {false, false, "用命令行存密码不用再写进命令", "Save passwords via the CLI without typing them in commands",
     whats_new_desktop},
    {true, false, "优化", "Improved", 0},
    {false, false, "安全检查能认出编码过的密码", "Security check finds encoded passwords too", whats_new_desktop},
    {false, false, "AI 规则提醒别把密码写进命令", "AI rules now say never to put passwords in commands",
     whats_new_desktop},
    {false, false, "访问记录如实标出认不出的程序", "Access log marks programs Orbalen can't identify", 0},
    {false, false, "优化若干细节,提升稳定性与体验", "Various refinements for stability and polish", 0},
    {true, false, "修复", "Fixed", 0},
    {false, false, "英文界面夹杂中文", "Chinese text showing in the English interface", 0},
};

constexpr WhatsNewItem notes_1_6[] = {
    {true, false, "新增", "New", 0},
    {false, false, "编辑时可直接更改条目类型", "Change an item's type right in the editor", 0},
    {false, false, "从苹果「密码」直接导入,含通行密钥", "Import from Apple Passwords, passkeys included",
     whats_new_macos},
    {false, false, "安全检查可查 AI 对话记录里的密码", "Security check finds passwords in AI chat logs",
     whats_new_desktop},
    {true, false, "优化", "Improved", 0},
    {false, false, "安全检查结果更准,国内也能查泄露", "More accurate security check; leak checks finish everywhere", 0},
    {false, false, "备注和网址里的密钥对 AI 也隐藏", "Secrets in notes and URLs stay hidden from AI",
     whats_new_desktop},
    {false, false, "优化若干细节,提升稳定性与体验", "Various refinements for stability and polish", 0},
    {true, false, "修复", "Fixed", 0},
    {false, false, "部分导入的卡号、密钥和验证码丢失", "Card numbers, keys or codes missing after some imports", 0},
    {false, false, "通行密钥详情显示错乱", "Passkey details displayed incorrectly", 0},
    {false, false, "iPhone Duo 竖排时侧栏残留上一条的按钮", "Leftover buttons in the iPhone Duo side column",
     whats_new_ios},
};

constexpr WhatsNewItem notes_1_5[] = {
    {true, false, "新增", "New", 0},
    {false, false, "适配 iPhone Duo:合上单手用,展开并排看", "Made for iPhone Duo: one hand folded, side by side open",
     whats_new_ios},
    {false, false, "iPad 上也能拍照识别新建条目", "Scan a label to add items on iPad", whats_new_ios},
    {true, false, "优化", "Improved", 0},
    {false, false, "开合 iPhone Duo 时停在刚才那一条", "iPhone Duo keeps your place when you fold or unfold",
     whats_new_ios},
    {false, false, "奥柏伦升级后,AI 工具不用重开也能接着用", "AI tools keep working after Orbalen updates",
     whats_new_desktop},
    {false, false, "优化若干细节,提升稳定性与体验", "Various refinements for stability and polish", 0},
    {true, false, "修复", "Fixed", 0},
    {false, false, "深色模式下启动和切回时短暂白屏", "Brief white flash at launch in dark mode", whats_new_ios},
    {false, false, "Touch ID 解锁偶尔失效", "Touch ID unlock occasionally stopped working", whats_new_macos},
};

constexpr WhatsNewItem notes_1_4[] = {
    {true, false, "新增", "New", 0},
    {false, false, "一个 AI 让另一个 AI 来取时,弹框写明是谁", "Prompts show when one AI works through another", 0},
    {false, false, "AI 工具里的奥柏伦规则可一键更新", "Update Orbalen rules in your AI tools in one click",
     whats_new_desktop},
    {true, false, "优化", "Improved", 0},
    {false, false, "AI 请你开放条目时,候选找得更准", "Better matches when AI asks you to share an item", 0},
    {false, false, "手机上也能搜到备注、网址和标签", "Search notes, URLs and tags on your phone",
     whats_new_ios | whats_new_android},
    {false, false, "网站图标更清晰,更多网站能显示", "Sharper site icons, shown for more websites", 0},
    {false, false, "AI 放行结束后不再推送通知", "No more notification when an AI session ends", whats_new_ios},
    {false, false, "优化若干细节,提升稳定性与体验", "Various refinements for stability and polish", 0},
    {true, false, "修复", "Fixed", 0},
    {false, false, "部分 AI 工具连不上或读写被拒", "Some AI tools could not connect or were denied", whats_new_desktop},
    {false, false, "没填用户名的登录在自动填充里找不到", "Logins without a username were missing from AutoFill",
     whats_new_ios},
};

constexpr WhatsNewItem notes_1_3[] = {
    {true, false, "新增", "New", 0},
    {false, false, "AI 找不到条目时,请你从库里挑一条", "Pick an item for AI when it can't find one", 0},
    {false, false, "AI 要新存的和已有条目很像时,先问你", "AI asks you before saving a near-duplicate", 0},
    {false, false, "拍照和粘贴可一次识别多个账号", "Photo and paste import read several accounts at once", 0},
    {true, false, "优化", "Improved", 0},
    {false, false, "多台设备同时修改,自动合并不丢内容", "Edits from several devices merge on their own", 0},
    {false, false, "电脑锁着时,AI 的请求可在手机上处理", "Answer AI requests from your phone while locked", 0},
    {false, false, "优化若干细节,提升稳定性与体验", "Various refinements for stability and polish", 0},
    {true, false, "修复", "Fixed", 0},
    {false, false, "编辑后附件或通行密钥可能丢失", "Attachments or passkeys could be lost after editing", 0},
    {false, false, "新密码偶尔被其他设备的旧密码覆盖", "A new password could be overwritten by an old one", 0},
    {false, false, "手机上点放行偶尔没反应", "Tapping Allow on the phone sometimes did nothing", 0},
};

constexpr WhatsNewItem notes_1_2[] = {
    {true, false, "新增", "New", 0},
    {false, false, "搜索页可按「收藏」「验证码」筛选", "Filter search by Favorites or Verification codes",
     whats_new_ios | whats_new_android},
    {false, false, "局域网配对码与二维码同屏,到点自动换新", "Pairing code and QR code on one screen; renews on its own",
     whats_new_desktop},
    {false, false, "Bitwarden、LastPass 导入先给出导出步骤", "Bitwarden and LastPass imports start with export steps",
     whats_new_desktop},
    {true, false, "优化", "Improved", 0},
    {false, false, "自动填充列表显示网站图标", "AutoFill lists show site icons", whats_new_ios | whats_new_android},
    {false, false, "首页、搜索和详情显示网站图标", "Home, search and item pages show site icons",
     whats_new_ios | whats_new_android},
    {false, false, "接入已有保险库改为只选一种方式", "Joining an existing vault now asks for one method only", 0},
    {false, false, "开关、切换、收藏的震动手感统一", "Haptics are consistent across switches, tabs and favorites",
     whats_new_android},
    {false, false, "新建条目后列表自动定位到它", "The list scrolls to a newly created item", whats_new_desktop},
    {false, false, "优化若干细节,提升稳定性与体验", "Various refinements for stability and polish", 0},
    {true, false, "修复", "Fixed", 0},
    {false, false, "找不到附近的电脑,或电脑换了网络后连不上",
     "Nearby computers were not found, or lost after a network change", whats_new_ios},
    {false, false, "键盘有时挡住底部弹层", "The keyboard could cover bottom sheets", whats_new_ios | whats_new_android},
    {false, false, "自动填充误显示「奥柏伦已锁定」", "AutoFill wrongly showed \"Orbalen is locked\"", whats_new_ios},
    {false, false, "电脑锁屏后局域网同步中断,解锁后报凭据失效",
     "LAN sync dropped when the computer locked and failed after unlocking", whats_new_android},
    {false, false, "1Password 导入多出无用字段;同步目录有多个库时接入报错",
     "1Password imports added junk fields; joining failed with several vaults in one folder", whats_new_desktop},
    {false, false, "AI 新建的条目没有立即同步到其他设备", "Items created by AI did not sync right away",
     whats_new_desktop},
};

constexpr WhatsNewItem notes_1_1[] = {
    {true, false, "新增", "New", 0},
    {false, false, "首次使用有功能导览,逐步介绍各处用法", "A guided tour on first use shows you around",
     whats_new_ios | whats_new_android},
    {false, false, "电脑锁着时,AI 的查找与代填也到手机确认",
     "AI searches and form fills also go to your phone while locked", 0},
    {false, false, "手机可给 AI 限时放行,到期自动收回", "Allow AI for a set time from your phone; it ends on its own",
     0},
    {false, false, "放行期间电脑菜单栏显示剩余时间,可立即锁定", "The menu bar shows time left; lock instantly any time",
     whats_new_macos},
    {false, false, "远程确认记录只存在你自己的设备上", "Approval history stays on your own devices", 0},
    {false, false, "电脑快捷面板可随时结束 AI 放行", "End an AI session any time from the quick panel",
     whats_new_macos},
    {true, false, "优化", "Improved", 0},
    {false, false, "确认页写清是谁、要什么、给到哪一步", "The approval page says who is asking, for what, and how far",
     0},
    {false, false, "手机「AI 授权中心」分栏查看,更清楚", "AI access on your phone is now split into clear tabs",
     whats_new_ios | whats_new_android},
    {false, false, "连续放行同一个 AI 合并成一条记录", "Back-to-back approvals for one AI show as a single entry", 0},
    {false, false, "优化若干细节,提升稳定性与体验", "Various refinements for stability and polish", 0},
    {true, false, "修复", "Fixed", 0},
    {false, false, "手机确认通知有时收不到或显示错乱", "Approval notifications sometimes went missing or stacked up",
     whats_new_ios | whats_new_android},
    {false, false, "安卓更新被系统拦下后再点,不再重新下载",
     "Retrying an update after Android blocks it no longer downloads it again", whats_new_android},
    {false, false, "电脑上的 Touch ID 不再挂着或被误关", "Touch ID on your Mac no longer lingers or turns itself off",
     whats_new_macos},
    {false, false, "手机解锁后底部标签栏有时不见", "The tab bar could disappear after unlocking", whats_new_ios},
};

constexpr WhatsNewItem notes_1_0[] = {
    {true, true, "奥柏伦 1.0 正式版。安全底座从头梳理了一遍,并在电脑、iPhone、安卓上逐项验证。",
     "Orbalen 1.0. We rebuilt the security foundation and verified it on Mac, iPhone and Android.", 0},
    {true, false, "新增", "New", 0},
    {false, false, "改主密码时可一并更换加密密钥", "Rotate encryption keys when changing your master password", 0},
    {false, false, "电脑锁着时,AI 的读取请求发到手机确认",
     "Approve AI requests on your phone while the computer is locked", 0},
    {false, false, "电脑上可查看、移除已连接的手机", "See and remove paired phones from your computer",
     whats_new_desktop},
    {true, false, "优化", "Improved", 0},
    {false, false, "错误报告默认不发送,可在设置里开启", "Error reports are off by default; turn on in Settings", 0},
    {false, false, "电脑睡眠、锁屏或切换用户时立即锁定", "Locks instantly when your Mac sleeps, locks or switches user",
     whats_new_macos},
    {false, false, "手机切到后台到时自动锁定,填充需重新验证",
     "Phone locks on time in the background; AutoFill re-verifies", whats_new_ios | whats_new_android},
    {false, false, "多台设备请一起更新,配对和手机确认才能用",
     "Update all devices together for pairing and phone approval", 0},
    {true, false, "修复", "Fixed", 0},
    {false, false, "被电脑移除的手机同步时提示重新配对", "A phone removed from the computer now asks to pair again",
     whats_new_ios | whats_new_android},
    {false, false, "修复升级 macOS 27 后无法打开的问题", "Fixed the app not opening after updating to macOS 27",
     whats_new_macos},
    {false, false, "修复若干细节,提升稳定性与安全性", "Various fixes for stability and security", 0},
};

constexpr WhatsNewItem notes_0_17[] = {
    {false, false, "两台设备各自建过保险库,现在也能合到一起:连接时输入对方的主密码,条目合并后保持同步。",
     "Two devices that each started their own vault can now be merged: enter the other vault's master password when "
     "connecting.",
     0},
    {false, false, "周期提醒可以选固定的日子:每周几、每月几号、每年几月几号。",
     "Recurring reminders can follow a fixed date: a weekday, a day of the month, or a date each year.", 0},
    {false, false, "有提醒到期时,「安全」图标上会显示数量。",
     "The Security tab now shows a count when reminders are due.", whats_new_ios | whats_new_android},
    {false, false, "按钮和对话框重新调整过大小与排列,更贴近系统习惯。",
     "Buttons and dialogs were resized and rearranged to feel more at home on your phone.",
     whats_new_ios | whats_new_android},
    {false, false, "「AI 助手」页可以一次收回全部条目的 AI 读取权限。",
     "The AI Assistant page can now revoke AI access for every item at once.", whats_new_desktop},
};

constexpr WhatsNewItem notes_0_10[] = {
    {false, false, "浏览器里存的密码更好搬了:Chrome、Edge、Firefox、Safari 各自怎么导出,App 里直接告诉你。",
     "Moving browser passwords is easier: Orbalen now shows the export steps for Chrome, Edge, Firefox and Safari.", 0},
    {false, false, "扫朋友分享的二维码可以直接打开奥柏伦了。", "Scanning a shared QR code now opens Orbalen directly.",
     whats_new_android},
    {false, false, "推荐给朋友的海报重做:五张分别讲清密码乱放的风险、和系统自带的差别、安全、给家人、给写代码的人。",
     "The share poster is redesigned — five versions, each answering one question people actually ask.", 0},
};

constexpr WhatsNewItem notes_0_9[] = {
    {false, false, "验证码自动填充:登录时验证码框直接填,不用再切回来复制。",
     "Verification code AutoFill: codes fill straight into the sign-in field.", whats_new_ios | whats_new_macos},
    {false, false, "从苹果「密码」App 一键搬家:在「密码」里选「导出数据到其他 App → 奥柏伦」。",
     "Move from Apple Passwords in one step: Export Data to Another App → Orbalen.", whats_new_ios | whats_new_macos},
    {false, false, "iPhone 注册账号时,奥柏伦会生成强密码并自动存下来,锁着也不会丢。",
     "On iPhone, Orbalen suggests a strong password when you sign up and saves it — even while locked.", whats_new_ios},
    {false, false, "iPhone 任意输入框都能从奥柏伦插入内容,服务器地址、令牌、卡号都行。",
     "On iPhone, insert anything from Orbalen into any text field: server addresses, tokens, card numbers.",
     whats_new_ios},
    {false, false, "密码有风险时,详情页可以一键跳到网站的改密码页。",
     "When a password is at risk, jump straight to the website’s change-password page.", 0},
};

constexpr WhatsNewItem notes_0_7[] = {
    {false, false, "新增「AI 授权中心」:哪些条目开放给 AI、AI 助手什么时候读了哪一条,一页看全,可一键全部收回。",
     "New AI Access center: see which items AI can read and exactly when an assistant read each one, and revoke "
     "everything in one tap.",
     0},
    {false, false, "电脑上的 AI 助手每读取一次都会留下记录,同步后在手机上也看得到。",
     "Every read by an AI assistant on your computer is logged, and shows up on your phone after sync.", 0},
    {false, false, "iPhone 支持 Siri 与快捷指令:说「搜索奥柏伦」「锁定奥柏伦」直达,进入后仍需解锁。",
     "Siri and Shortcuts on iPhone: say \"Search Orbalen\" or \"Lock Orbalen\" to jump straight there — you still "
     "unlock as usual.",
     whats_new_ios},
};

constexpr WhatsNewItem notes_0_5[] = {
    {false, false, "新增「项目」条目:一个项目的各环境变量放在一起,值可以引用别的条目,改一处处处生效。",
     "New \"Project\" item type: keep every environment’s variables together, reference other items, rotate once and "
     "it applies everywhere.",
     0},
    {false, false, "接入 AI 编程助手:开放给 AI 的条目可以在 Claude Code 等工具里直接读取,不用再复制粘贴密钥。",
     "AI coding assistants: items you open to AI can be read directly from Claude Code and similar tools, no more "
     "copy-pasting keys.",
     0},
    {false, false, "密码生成器重新排版,三种模式一键切换。",
     "Password generator redesigned, with three modes one tap apart.", 0},
    {false, false, "删除条目后 5 秒内可以直接撤销。", "Undo a delete right from the toast, within 5 seconds.", 0},
    {false, false, "关于页新增联系邮箱;iOS 支持长按图标快速生成密码、搜索、新建。",
     "Support email in About; on iOS, long-press the icon to generate, search or add.", 0},
};

constexpr std::array<WhatsNewEntry, 18> whats_new_table{{
    {"1.12", notes_1_12},
    {"1.11", notes_1_11},
    {"1.10", notes_1_10},
    {"1.9", notes_1_9},
    {"1.8", notes_1_8},
    {"1.7", notes_1_7},
    {"1.6", notes_1_6},
    {"1.5", notes_1_5},
    {"1.4", notes_1_4},
    {"1.3", notes_1_3},
    {"1.2", notes_1_2},
    {"1.1", notes_1_1},
    {"1.0", notes_1_0},
    {"0.17", notes_0_17},
    {"0.10", notes_0_10},
    {"0.9", notes_0_9},
    {"0.7", notes_0_7},
    {"0.5", notes_0_5},
}};

}  // namespace

std::span<const WhatsNewEntry> whats_new_entries() noexcept { return whats_new_table; }

std::optional<WhatsNewEntry> whats_new_for(std::string_view version) {
  for (const auto& entry : whats_new_table)
    if (entry.version == version) return entry;
  return std::nullopt;
}

std::vector<WhatsNewLine> WhatsNewEntry::lines(std::string_view code) const { return lines_for(code, whats_new_linux); }

std::vector<WhatsNewLine> WhatsNewEntry::lines_for(std::string_view code, std::uint8_t platform) const {
  const bool zh = code == "zh";
  std::vector<WhatsNewLine> shown;
  const auto ends_in_empty_heading = [&shown] { return !shown.empty() && shown.back().heading && !shown.back().lead; };
  for (const auto& item : items) {
    if (item.platforms != 0 && (item.platforms & platform) == 0) continue;
    if (item.heading && ends_in_empty_heading()) shown.pop_back();
    shown.push_back({std::string(zh ? item.zh : item.en), item.heading, item.lead});
  }
  if (ends_in_empty_heading()) shown.pop_back();
  return shown;
}

}  // namespace vault_ui::settings
