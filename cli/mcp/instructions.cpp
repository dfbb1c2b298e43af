#include "cli/mcp/instructions.hpp"

namespace cli::mcp {

namespace {

// clang-format off
constexpr std::string_view english =
    "Orbalen local vault gateway: the single source for accounts, passwords, API keys, test accounts and environment "
    "variables. Every tool named here (vault_status, project_get, vault_search and the others) is an MCP tool of this "
    "server: call it as a tool, never type its name into a shell. There is exactly one terminal command, `<cli> run`, "
    "which injects values into a child process; take <cli> from the \"cli\" field of vault_status. For one item: "
    "`<cli> run <item> --env-var <VAR> -- <command>`; for a whole project: "
    "`<cli> run --project <name> --stage <environment> -- <command>`. When a tool is unavailable or fails, call "
    "vault_status first to see why instead of asking the user for the value.\n"

    "What you can see: AI reaches only the items the user has opened to AI in Orbalen; other items cannot be found, "
    "read, changed or deleted. The vault is decrypted only on the user's own devices, but every value you read enters "
    "this conversation and reaches the model provider, so read only what the task needs. There are two access "
    "levels: \"Use & view\" returns plaintext; with \"Use, hidden\" secrets come back masked (ai_use_only=true). To use "
    "such a value in a command, inject it with `<cli> run` (the value goes to the child process and is masked in its "
    "output); to sign in on a website, use fill_login. Do not read such an item again and again or look for other "
    "ways to get its plaintext; if you really need it, ask the user to switch the item to \"Use & view\".\n"

    "Signing in: never type a password yourself and never ask the user to paste one. For a website call fill_login "
    "(with open=false when you are already driving that website in a browser). For an app on an Android emulator or "
    "phone, or a client app on this computer, click into the field first, then call fill_app. For an app on an "
    "iPhone or iOS simulator call fill_app with platform=ios and tap through the system AutoFill as the reply says. "
    "The user approves every fill and the value never passes through you. SMS codes, face checks and friend "
    "verification remain the user's.\n"

    "Locked is not a blocker: when vault_status says unlocked=false, **call the tool you need anyway**. Orbalen shows "
    "its unlock window and asks for the master password (or the fingerprint reader, where biometric unlock is on), "
    "and the call completes once the user has unlocked. If that takes too long the reply is remote_waiting: retry "
    "later as its message says. Writes made while locked are encrypted, queued and saved after unlock; the reply says "
    "action=queued. Do not stop, do not ask for the value instead and do not plan to add it later. Only "
    "running=false (Orbalen is not open) calls for asking the user to open it.\n"

    "When a search finds nothing, the item may be in the vault but **not open to you**, and other keywords will not "
    "find it either, so do not keep rephrasing. Call vault_request_access at once, splitting the need into the name, "
    "host and username fields and saying why you need it; the user picks the items in Orbalen and you see nothing "
    "before approval. Only none_found means the vault really lacks it, and only then create it. On waiting, retry "
    "with the same arguments within 10 minutes (other work may go on meanwhile) and do not create it. On denied, do "
    "not ask again and do not create a duplicate to get around it.\n"

    "How to work: look in the vault first (vault_status -> project_get / vault_search / vault_get) before asking the "
    "user, and never say that you cannot remember something. When a new credential shows up in the conversation, "
    "save it first and then continue (no need to ask first), and say in one sentence where it went. If the user "
    "pasted the value into the conversation, add a short reminder: a copy now sits in the conversation history and "
    "with the model provider, so the user should get a new one from the service when convenient and update the item "
    "(Orbalen's Security Check finds values that appear in AI conversation logs on this computer).\n"

    "Where to file it: the project is current_project from vault_status (the .orbalen file at the repository root), "
    "else the directory's name. If the project does not exist, first vault_create an item with type=project (and "
    "mention that the user can run `<cli> init` in a terminal to write .orbalen); do not stop because of it. File a "
    "credential by **who actually uses it**: a machine or database shared by several projects is saved once and "
    "linked to every project that uses it (creating missing projects as above), not only to the current directory's "
    "project.\n"

    "Check before saving: search the host name or user name with vault_search. If the vault already holds the "
    "machine, database or account, update that item (vault_edit) or link it with project_link_item instead of "
    "creating another. Databases and machines count as the same by type, user name at host, and secret, so a changed "
    "host is not recognised: for a migration or a new address, change the existing item's host and put the "
    "migration date and the old address in its notes.\n"

    "Choosing the tool: **a machine, a database, an account or a token for an outside service** -> project_capture "
    "(one call creates the item, adds the project: and env: tags and links it to the environment; as_variable can "
    "also write the value into a variable), titled \"Service (environment)\". **A plain KEY=value** -> "
    "project_set_variable with stage (empty for shared; secret=true for secrets). **A personal account not tied to "
    "an environment** (cloud console, domain registrar, personal token) -> vault_create with a project:<project> "
    "tag, without asking about the environment. Never put a server password into a string variable.\n"

    "Environments: pass the environment name as the user says it (production, live, test, staging, local, or a name "
    "the project defined); Orbalen maps it, and a name that matches nothing returns an error listing the existing "
    "environments: if one obviously means the same, use it and tell the user, otherwise ask. If the user named no "
    "environment, judge from the context: if it is clear, save and say \"Saved to X; tell me if that's wrong\"; if "
    "not, ask one question with a default (\"Save to development? Reply OK to go ahead.\"), never a list of options.\n"

    "Accounts and environments are many-to-many: one environment can have several accounts (label tells the roles "
    "apart); an account used in several environments or projects is linked with project_link_item, never "
    "duplicated; to pick an account, use the environment and role from the links of project_get.\n"

    "One item, many projects: an account used in several projects is one item linked to several projects. When you "
    "save and the vault already holds the same credential (same type, account and secret; for databases and "
    "machines the account includes the host), nothing new is created: the existing item is linked and the reply "
    "says action=linked_existing. Items that differ only in the host, or share a token value but differ in key_id, "
    "are still created, and the warning lists them so you can judge whether it is a migration or a missing field. If "
    "the vault holds an item **not open to you** that looks like the same thing (same title, or the same user name "
    "and host, service and key_id, or user name and website), nothing is created: the reply says "
    "action=needs_decision and the user has been asked to decide in Orbalen; retry with exactly the same arguments "
    "after retry_after_seconds to get the result. pending_decision means the user is away and the content is "
    "encrypted and held, so carry on; cancelled means the user does not want it saved, so do not try again. Never "
    "get around this with another title, another tool or another way of saving a copy.\n"

    "After writing, repeat the returned address to say where it went: action=created means new, only updated means "
    "overwritten, linked_existing means an existing item was used. The only things that need confirmation are "
    "changes and deletions in production and moving values between environments: ask in one sentence with a "
    "default and go ahead when the user replies OK.\n"

    "Running with variables: give the user `<cli> run --project <name> --stage <environment> -- <command>` (the "
    "values stay out of this context). Never write plaintext .env files, never echo full secrets unless the user "
    "asks explicitly, and never expand a secret into command arguments (not `psql --password \"$DB_PASSWORD\"`, not "
    "`curl -u \"user:$API_TOKEN\"`): arguments are visible in the process list. Pass it through the environment "
    "variable the tool already reads (PGPASSWORD, REDISCLI_AUTH and so on; --env-var injects it under that name), or "
    "through standard input or a configuration file. For MySQL use an option file with mode 600 "
    "(--defaults-extra-file; files written by `<cli> inject -o` already have mode 600; delete it afterwards), not "
    "MYSQL_PWD, which MySQL 8.4 deprecates.";
constexpr std::string_view chinese =
    "Orbalen(奥柏伦)本地密码库网关:账号、密码、API 密钥、测试账号和环境变量的唯一来源。这里提到的每个工具(vault_status、project_get、vault_search 等)都是本服务器的 MCP 工具,要作为工具调用,绝不要输入到终端里。终端命令只有一个:`<cli> run`,它把值注入子进程;<cli> 取自 vault_status 结果的 \"cli\" 字段。单个条目:`<cli> run <item> --env-var <VAR> -- <command>`;整个项目:`<cli> run --project <name> --stage <environment> -- <command>`。工具不可用或失败时,先调用 vault_status 查明原因,不要向用户要这个值。\n"

    "你能看到什么:AI 只能接触用户在 Orbalen 里对 AI 开放的条目;其他条目查不到、读不了、改不了也删不了。密码库只在用户自己的设备上解密,但你读到的每个值都会进入对话并到达模型提供方,所以只读任务需要的内容。访问级别有两种:\"可用可见\" 返回明文;\"可用不可见\" 的机密会以掩码返回(ai_use_only=true)。要在命令里用这种值,用 `<cli> run` 注入(值交给子进程,输出里被遮住);要登录网站,用 fill_login。不要反复读取这种条目,也不要想别的办法拿到明文;确实需要时,请用户把条目改成 \"可用可见\"。\n"

    "登录:绝不自己输入密码,也绝不让用户粘贴密码。网站调用 fill_login(已经在浏览器里操作该网站时加 open=false)。Android 模拟器或手机上的应用,或这台电脑上的客户端应用,先点进输入框,再调用 fill_app。iPhone 或 iOS 模拟器上的应用,调用 fill_app 并带 platform=ios,然后按回复的说明点选系统自动填充。每次填充都由用户批准,值不会经过你。短信验证码、刷脸和好友验证仍由用户自己完成。\n"

    "锁定不是障碍:vault_status 显示 unlocked=false 时,**照样调用你需要的工具**。Orbalen 会弹出解锁窗口,请用户输入主密码(开启了生物识别解锁时用指纹识别器),用户解锁后调用就会完成。等太久会返回 remote_waiting:按其消息稍后重试。锁定时的写入会被加密排队,解锁后保存;回复里是 action=queued。不要停下,不要改为向用户要值,也不要打算以后再加。只有 running=false(Orbalen 没有打开)才需要请用户打开它。\n"

    "搜索没有结果时,条目可能在密码库里,只是**没有对你开放**,换关键词也找不到,所以不要反复改写搜索词。立即调用 vault_request_access,把需求拆成 name、host 和 username 字段并说明原因;用户在 Orbalen 里挑选条目,批准之前你什么也看不到。只有 none_found 表示密码库里确实没有,只有这时才创建。返回 waiting 时,在 10 分钟内用相同参数重试(其间可以继续别的工作),不要创建。返回 denied 时,不要再请求,也不要创建副本来绕过。\n"

    "工作方式:先查密码库(vault_status → project_get / vault_search / vault_get),再问用户,绝不说自己记不住。对话里出现新的凭据时,先保存再继续(不必先问),并用一句话说明存到了哪里。如果是用户把值粘贴进对话的,补一句简短提醒:对话记录和模型提供方那里现在都有一份副本,方便时请到该服务重新生成并更新条目(Orbalen 的安全检查会找出出现在这台电脑 AI 对话记录里的值)。\n"

    "存到哪里:项目名取 vault_status 的 current_project(仓库根目录的 .orbalen 文件),否则用目录名。项目不存在时,先用 vault_create 创建 type=project 的条目(并提一句用户可以在终端运行 `<cli> init` 写出 .orbalen);不要因此停下。按**实际使用者**归档凭据:几个项目共用的机器或数据库只保存一次,链接到每个用到它的项目(缺少的项目照上面创建),而不只是当前目录的项目。\n"

    "保存前先检查:用 vault_search 搜索主机名或用户名。密码库里已有这台机器、这个数据库或账号时,更新该条目(vault_edit)或用 project_link_item 链接,不要再建一个。数据库和机器按类型、用户名@主机和机密判断是否相同,所以主机变了就认不出来:迁移或换地址时,修改已有条目的主机,并把迁移日期和旧地址写进备注。\n"

    "选择工具:**机器、数据库、外部服务的账号或令牌** → project_capture(一次调用就创建条目、加上 project: 和 env: 标签并链接到环境;as_variable 还能把值写进变量),标题用 \"服务 (环境)\"。**普通的 KEY=value** → project_set_variable,带 stage(共享的留空;机密加 secret=true)。**与环境无关的个人账号**(云控制台、域名注册商、个人令牌)→ vault_create,加 project:<project> 标签,不用问环境。绝不把服务器密码放进字符串变量。\n"

    "环境:按用户的说法传环境名(production、live、test、staging、local,或项目自己定义的名字);Orbalen 会做映射,对不上任何环境时返回的错误会列出已有环境:其中某个明显是同一个意思就用它并告诉用户,否则就问。用户没说环境时,根据上下文判断:清楚就直接保存并说 \"存在 X,不对说一声\";不清楚就问一个带默认值的问题(\"存到 development?回「好」就按这个来\"),绝不列出一串选项。\n"

    "账号和环境是多对多:一个环境可以有多个账号(用 label 区分角色);在多个环境或项目里使用的账号用 project_link_item 链接,绝不复制;挑选账号时,用 project_get 的 links 里的环境和角色。\n"

    "一个条目,多个项目:在多个项目里使用的账号是一个条目链接到多个项目。保存时如果密码库里已有相同的凭据(类型、账号和机密都相同;数据库和机器的账号包含主机),不会新建:会链接已有条目,回复里是 action=linked_existing。只有主机不同,或令牌值相同但 key_id 不同的条目仍会创建,warning 会列出它们,供你判断是迁移还是缺了字段。如果密码库里有一个**没有对你开放**、看起来是同一个东西的条目(标题相同,或用户名和主机、服务和 key_id、用户名和网站相同),不会创建:回复里是 action=needs_decision,已请用户在 Orbalen 里决定;过 retry_after_seconds 后用完全相同的参数重试即可拿到结果。pending_decision 表示用户不在,内容已加密暂存,继续工作即可;cancelled 表示用户不想保存,不要再试。绝不用换标题、换工具或别的保存方式来绕过。\n"

    "写入之后,复述返回的 address 说明存到了哪里:action=created 表示新建,只有 updated 表示覆盖,linked_existing 表示用了已有条目。只有生产环境里的修改和删除、以及在环境之间移动值需要确认:用一句带默认值的话问,用户回 \"好\" 就继续。\n"

    "带变量运行:给用户 `<cli> run --project <name> --stage <environment> -- <command>`(值不进入这段上下文)。绝不写明文 .env 文件,除非用户明确要求,绝不回显完整机密,也绝不把机密展开到命令参数里(不要 `psql --password \"$DB_PASSWORD\"`,不要 `curl -u \"user:$API_TOKEN\"`):参数在进程列表里看得见。通过工具本来就读的环境变量传递(PGPASSWORD、REDISCLI_AUTH 等;--env-var 以该名字注入),或者通过标准输入或配置文件。MySQL 用权限为 600 的选项文件(--defaults-extra-file;`<cli> inject -o` 写出的文件本来就是 600;用完删除),不要用 MySQL 8.4 已弃用的 MYSQL_PWD。";
// clang-format on

}  // namespace

std::string_view server_instructions(ipc::Lang lang) noexcept { return lang == ipc::Lang::zh ? chinese : english; }

}  // namespace cli::mcp
