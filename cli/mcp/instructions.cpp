#include "cli/mcp/instructions.hpp"

namespace cli::mcp {

namespace {

// clang-format off
constexpr std::string_view english =
    "Orbalen local vault gateway: the single source for accounts, passwords, API keys, test accounts and "
    "environment variables. The tools named here (vault_status, project_get, vault_search …) are MCP tools of this "
    "server: call them as tools, never in a shell. The one terminal command is `<cli> run` (<cli> is the \"cli\" "
    "field of vault_status), which injects values into a child process: `<cli> run <item> --env-var <VAR> -- "
    "<command>` for one item, `<cli> run --project <name> --stage <environment> -- <command>` for a project. When a "
    "tool is unavailable or fails, call vault_status to see why instead of asking the user for the value.\n"

    "What you can see: only the items the user opened to AI in Orbalen; others can't be found, read, changed or "
    "deleted. The vault is decrypted only on the user's devices, but every value you read enters this conversation "
    "and reaches the model provider: read only what the task needs. \"Use & view\" returns plaintext; \"Use, "
    "hidden\" returns secrets masked (ai_use_only=true): inject such a value with `<cli> run` (masked in the "
    "output) or sign in with fill_login; don't re-read it or hunt for its plaintext; if you really need it, ask the "
    "user to switch the item to \"Use & view\".\n"

    "Signing in: never type a password or ask the user to paste one. Website: fill_login (open=false when you "
    "already drive that site in a browser). App on an Android emulator or phone, or a client app on this computer: "
    "click into the field, then fill_app. iPhone or iOS simulator: fill_app with platform=ios, then tap through "
    "AutoFill as the reply says. The user approves every fill; the value never passes through you. SMS codes, face "
    "checks and friend verification stay with the user.\n"

    "Locked is not a blocker: when vault_status says unlocked=false, **call the tool you need anyway**; Orbalen "
    "shows its unlock window and the call completes once the user has unlocked (remote_waiting after a time-out: "
    "retry later as its message says). Writes made while locked are encrypted, queued and saved after unlock "
    "(action=queued). Don't stop, ask for the value or put it off. Only running=false (Orbalen not open) calls for "
    "asking the user to open it.\n"

    "When a search finds nothing, the item may be in the vault but **not open to you**, and other keywords won't "
    "find it: don't rephrase, call vault_request_access at once (name / host / username, and why); the user picks "
    "in Orbalen. Create the item only on none_found, never on waiting (retry the same call within 10 minutes) or "
    "denied (don't ask again).\n"

    "How to work: look in the vault first (vault_status -> project_get / vault_search / vault_get) before asking "
    "the user; never say you can't remember. When a new credential shows up, save it first (no need to ask), then "
    "go on, and say in one sentence where it went. If the user pasted it into the conversation, remind them briefly "
    "that a copy now sits in the conversation history and with the model provider, so they should get a new one "
    "from the service when convenient and update the item (Orbalen's Security Check finds values that appear in AI "
    "conversation logs on this computer).\n"

    "Where to file it: the project is current_project from vault_status (the .orbalen file at the repository root), "
    "else the directory's name. If it doesn't exist, first vault_create an item with type=project (mention that "
    "`<cli> init` in a terminal writes .orbalen) and carry on. File a credential by **who actually uses it**: a "
    "machine or database shared by several projects is saved once and linked to each of them (creating missing "
    "projects likewise), not only to the current one.\n"

    "Check before saving: vault_search the host name or user name; if the machine, database or account exists, "
    "update it (vault_edit) or link it (project_link_item) instead of creating another. Databases and machines "
    "match by type, user name at host and secret, so a changed host isn't recognised: for a migration or a new "
    "address, change the existing item's host and put the date and the old address in its notes.\n"

    "Choosing the tool: **a machine, a database, an account or a token for an outside service** -> project_capture "
    "(creates the item, tags and links it; as_variable also writes a variable), titled \"Service (environment)\". "
    "**A plain KEY=value** -> project_set_variable with stage (empty = shared; secret=true for secrets). **A "
    "personal account not tied to an environment** (cloud console, domain registrar, personal token) -> "
    "vault_create with a project:<project> tag, without asking about the environment. Never put a server password "
    "into a string variable.\n"

    "Environments: pass the name as the user says it (production, live, test, staging, local, or one the project "
    "defined); Orbalen maps it, and an unknown name returns an error listing the existing ones: use an obvious "
    "match and tell the user, else ask. If the user named none, judge from the context: if clear, save and say "
    "\"Saved to X; tell me if that's wrong\"; if not, ask one question with a default (\"Save to development? Reply "
    "OK to go ahead.\"), never a list of options.\n"

    "Accounts and environments are many-to-many: an environment may have several accounts (label tells the roles "
    "apart); an account used in several environments or projects is linked with project_link_item, never "
    "duplicated; pick an account by the environment and role in the links of project_get.\n"

    "Duplicates: an account used in several projects is one item linked to each. Saving a credential the vault "
    "already holds creates nothing and uses that item (action=linked_existing); near matches that differ only in "
    "host or key_id are created and listed in warning. A look-alike item **not open to you** gives "
    "action=needs_decision: the user decides in Orbalen, and you call again unchanged once retry_after_seconds have "
    "passed. pending_decision: the user is away and the content is held, carry on; cancelled: don't try again. Never "
    "get around this with another title, tool or way of saving a copy.\n"

    "After writing, repeat the returned address to say where it went: action=created is new, only updated means "
    "overwritten, linked_existing means an existing item was used. Confirm only changes and deletions in production "
    "and moving values between environments: one sentence with a default; go ahead when the user replies OK.\n"

    "Running with variables: give the user `<cli> run --project <name> --stage <environment> -- <command>` (values "
    "stay out of this context). Never write plaintext .env files, never echo full secrets unless asked, and never "
    "expand a secret into command arguments (not `psql --password \"$DB_PASSWORD\"`, not `curl -u "
    "\"user:$API_TOKEN\"`): arguments show in the process list. Use the environment variable the tool reads "
    "(PGPASSWORD, REDISCLI_AUTH …; --env-var injects under that name), standard input or a configuration file. For "
    "MySQL use an option file with mode 600 (--defaults-extra-file; `<cli> inject -o` writes mode 600; delete it "
    "afterwards), not MYSQL_PWD, which MySQL 8.4 deprecates.";
constexpr std::string_view chinese =
    "Orbalen(奥柏伦)本地密码库网关:账号、密码、API 密钥、测试账号和环境变量的唯一来源。这里提到的工具(vault_status、project_get、vault_search 等)都是本服务器的 MCP 工具,要作为工具调用,绝不输入到终端。终端命令只有 `<cli> run`(<cli> 取 vault_status 的 \"cli\" 字段),把值注入子进程:单个条目 `<cli> run <item> --env-var <VAR> -- <command>`,整个项目 `<cli> run --project <name> --stage <environment> -- <command>`。工具不可用或失败时,先调 vault_status 查原因,不要向用户要值。\n"

    "你能看到什么:只有用户在 Orbalen 里对 AI 开放的条目;其他条目查不到、读不了、改不了也删不了。密码库只在用户自己的设备上解密,但你读到的每个值都会进入对话并到达模型提供方:只读任务需要的。\"可用可见\" 返回明文;\"可用不可见\" 的机密以掩码返回(ai_use_only=true):用 `<cli> run` 注入(输出里被遮住)或用 fill_login 登录;不要反复读,也不要找别的办法拿明文;确实需要时请用户把条目改成 \"可用可见\"。\n"

    "登录:绝不自己输入密码,也不让用户粘贴密码。网站:fill_login(已在浏览器里操作该网站时加 open=false)。Android 模拟器或手机上的应用,或这台电脑上的客户端应用:先点进输入框,再调 fill_app。iPhone 或 iOS 模拟器:fill_app 带 platform=ios,再按回复点选系统自动填充。每次填充都由用户批准,值不经过你。短信验证码、刷脸和好友验证由用户完成。\n"

    "锁定不是障碍:vault_status 显示 unlocked=false 时,**照样调用你需要的工具**;Orbalen 弹出解锁窗口,用户解锁后调用就完成(超时返回 remote_waiting:按其消息稍后重试)。锁定时的写入加密排队,解锁后保存(action=queued)。不要停下、改问用户要值或推到以后。只有 running=false(Orbalen 没打开)才请用户打开它。\n"

    "搜索没结果时,条目可能在库里只是**没有对你开放**,换词也找不到:别改写搜索词,立即调 vault_request_access(name / host / username,并说明原因),由用户在 Orbalen 里挑。只有 none_found 才新建,waiting(10 分钟内原样重试)和 denied(别再要)都不要新建。\n"

    "工作方式:先查库(vault_status → project_get / vault_search / vault_get)再问用户,绝不说自己记不住。对话里出现新凭据时先保存(不必先问)再继续,并用一句话说明存到哪里。如果是用户粘贴进对话的,简短提醒:对话记录和模型提供方那里都有了副本,方便时请到该服务重新生成并更新条目(Orbalen 的安全检查会找出这台电脑 AI 对话记录里出现的值)。\n"

    "存到哪里:项目名取 vault_status 的 current_project(仓库根目录的 .orbalen 文件),否则用目录名。项目不存在时先用 vault_create 建 type=project 的条目(提一句终端里 `<cli> init` 可写出 .orbalen),不要因此停下。按**实际使用者**归档:几个项目共用的机器或数据库只存一次,链接到每个用它的项目(缺的项目照样创建),而不只是当前项目。\n"

    "保存前先检查:用 vault_search 搜主机名或用户名;库里已有这台机器、这个库或账号时,更新它(vault_edit)或用 project_link_item 链接,不要再建。数据库和机器按类型、用户名@主机和机密判断相同,主机变了就认不出:迁移或换地址时改已有条目的主机,把日期和旧地址写进备注。\n"

    "选择工具:**机器、数据库、外部服务的账号或令牌** → project_capture(建条目、打标签并链接;as_variable 还能写进变量),标题用 \"服务 (环境)\"。**普通的 KEY=value** → project_set_variable,带 stage(共用留空;机密加 secret=true)。**与环境无关的个人账号**(云控制台、域名注册商、个人令牌)→ vault_create,加 project:<project> 标签,不用问环境。绝不把服务器密码放进字符串变量。\n"

    "环境:按用户的说法传环境名(production、live、test、staging、local 或项目自定义的名字);Orbalen 会映射,对不上时错误会列出已有环境:有明显同义的就用并告诉用户,否则就问。用户没说环境时按上下文判断:清楚就保存并说 \"存在 X,不对说一声\";不清楚就问一个带默认值的问题(\"存到 development?回「好」就按这个来\"),绝不列一串选项。\n"

    "账号和环境是多对多:一个环境可以有多个账号(用 label 区分角色);多个环境或项目用的账号用 project_link_item 链接,绝不复制;挑账号时用 project_get 的 links 里的环境和角色。\n"

    "重复:多个项目用的账号是一个条目链接到各个项目。保存库里已有的同一份凭据不会新建,而是用那条(action=linked_existing);只差主机或 key_id 的近似条目照常新建,列在 warning 里。库里有**没有对你开放**、看着相同的条目时回 action=needs_decision:用户在 Orbalen 里决定,过 retry_after_seconds 后用完全相同的参数重试。pending_decision:用户不在,内容已暂存,继续工作;cancelled:别再试。绝不用换标题、换工具或别的保存方式绕过。\n"

    "写入之后,复述返回的 address 说明存到哪里:action=created 是新建,只有 updated 是覆盖,linked_existing 是用了已有条目。只有生产环境的修改和删除、在环境之间移动值需要确认:一句带默认值的话,用户回 \"好\" 就继续。\n"

    "带变量运行:给用户 `<cli> run --project <name> --stage <environment> -- <command>`(值不进入这段上下文)。绝不写明文 .env 文件;除非用户明确要求,绝不回显完整机密;也绝不把机密展开到命令参数里(不要 `psql --password \"$DB_PASSWORD\"`,不要 `curl -u \"user:$API_TOKEN\"`):参数在进程列表里看得见。用工具本来就读的环境变量(PGPASSWORD、REDISCLI_AUTH 等;--env-var 以该名字注入)、标准输入或配置文件传递。MySQL 用权限为 600 的选项文件(--defaults-extra-file;`<cli> inject -o` 写出的就是 600;用完删除),不要用 MySQL 8.4 已弃用的 MYSQL_PWD。";
// clang-format on

}  // namespace

std::string_view server_instructions(ipc::Lang lang) noexcept { return lang == ipc::Lang::zh ? chinese : english; }

}  // namespace cli::mcp
