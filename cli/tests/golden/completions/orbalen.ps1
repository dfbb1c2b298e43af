using namespace System.Management.Automation
using namespace System.Management.Automation.Language

Register-ArgumentCompleter -Native -CommandName 'orbalen' -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)

    $command = 'orbalen'
    $known = @(
        'orbalen'
        'orbalen;status'
        'orbalen;init'
        'orbalen;list'
        'orbalen;search'
        'orbalen;get'
        'orbalen;request'
        'orbalen;read'
        'orbalen;inject'
        'orbalen;generate'
        'orbalen;project'
        'orbalen;project;list'
        'orbalen;project;get'
        'orbalen;project;export'
        'orbalen;project;set'
        'orbalen;project;unset'
        'orbalen;project;link'
        'orbalen;project;unlink'
        'orbalen;project;env'
        'orbalen;project;open'
        'orbalen;run'
        'orbalen;copy'
        'orbalen;completions'
        'orbalen;man'
        'orbalen;install-mcp-host'
        'orbalen;install-native-host'
        'orbalen;create'
        'orbalen;edit'
        'orbalen;delete'
    )
    foreach ($element in $commandAst.CommandElements | Select-Object -Skip 1) {
        if ($element -isnot [StringConstantExpressionAst] -or $element.Value -eq $wordToComplete) { break }
        if ($known -contains "$command;$($element.Value)") { $command = "$command;$($element.Value)" }
    }

    $completions = @(switch ($command) {
        'orbalen' {
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-V', '-V', [CompletionResultType]::ParameterName, 'Print version')
            [CompletionResult]::new('--version', '--version', [CompletionResultType]::ParameterName, 'Print version')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('status', 'status', [CompletionResultType]::ParameterValue, 'Check whether Orbalen is running and unlocked')
            [CompletionResult]::new('init', 'init', [CompletionResultType]::ParameterValue, 'Write .orbalen in the current directory to link this repository to an Orbalen project (used by AI assistants and orbalen run)')
            [CompletionResult]::new('list', 'list', [CompletionResultType]::ParameterValue, 'List items (without passwords)')
            [CompletionResult]::new('search', 'search', [CompletionResultType]::ParameterValue, 'Search by title, username, URL or tag')
            [CompletionResult]::new('get', 'get', [CompletionResultType]::ParameterValue, 'Show an item, by UUID or a word from its title (must match one item)')
            [CompletionResult]::new('request', 'request', [CompletionResultType]::ParameterValue, 'Ask you for an item that isn''t open to AI yet (same as MCP vault_request_access): you pick it in Orbalen, then the agent can get / run it. Give at least one field; for AI agents only')
            [CompletionResult]::new('read', 'read', [CompletionResultType]::ParameterValue, 'Resolve a secret reference and print only that field (for $(orbalen read op://...)). Format: op://item/field or op://vault/item/field; totp returns the current code')
            [CompletionResult]::new('inject', 'inject', [CompletionResultType]::ParameterValue, 'Fill a template: replace each {{ op://... }} with its value and print the result. Reads stdin without -i, writes stdout without -o; files written with -o get mode 0600')
            [CompletionResult]::new('generate', 'generate', [CompletionResultType]::ParameterValue, 'Generate a strong password. Prints only the password, for $(orbalen generate -l 32)')
            [CompletionResult]::new('project', 'project', [CompletionResultType]::ParameterValue, 'Projects: manage development secrets by project × environment × variable, for AI coding tools and scripts')
            [CompletionResult]::new('run', 'run', [CompletionResultType]::ParameterValue, 'Run a command with an item''s field (default: password) injected as an environment variable')
            [CompletionResult]::new('copy', 'copy', [CompletionResultType]::ParameterValue, 'Copy an item''s field (default: password) to the clipboard and clear it after N seconds if unchanged')
            [CompletionResult]::new('completions', 'completions', [CompletionResultType]::ParameterValue, 'Print a shell completion script (doesn''t connect to Orbalen). Example: orbalen completions zsh > ~/.zfunc/_orbalen')
            [CompletionResult]::new('man', 'man', [CompletionResultType]::ParameterValue, 'Print the man page in roff format (doesn''t connect to Orbalen). Example: orbalen man > ~/.local/share/man/man1/orbalen.1')
            [CompletionResult]::new('install-mcp-host', 'install-mcp-host', [CompletionResultType]::ParameterValue, 'Register Orbalen with Claude Desktop (adds mcpServers.orbalen to claude_desktop_config.json). AI can then use only the items you open to it, while the app is unlocked')
            [CompletionResult]::new('install-native-host', 'install-native-host', [CompletionResultType]::ParameterValue, 'Install the native messaging host manifest for the browser extension (all supported browsers at once)')
            [CompletionResult]::new('create', 'create', [CompletionResultType]::ParameterValue, 'Create a login item. From a terminal it is written after you confirm in Orbalen; from a script or AI agent (no terminal on stdin) it is saved at once and open to AI')
            [CompletionResult]::new('edit', 'edit', [CompletionResultType]::ParameterValue, 'Change one field (title / username / password / url / totp / notes); login items only for now. Confirmed in Orbalen. An empty value clears the field (the title can''t be empty)')
            [CompletionResult]::new('delete', 'delete', [CompletionResultType]::ParameterValue, 'Move an item to the trash (restorable in the app). Confirmed in Orbalen')
            break
        }
        'orbalen;status' {
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;init' {
            [CompletionResult]::new('--force', '--force', [CompletionResultType]::ParameterName, 'Overwrite an existing .orbalen')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;list' {
            [CompletionResult]::new('--kind', '--kind', [CompletionResultType]::ParameterName, 'Only list one kind (login / password / secure_note / api_token …)')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;search' {
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;get' {
            [CompletionResult]::new('--field', '--field', [CompletionResultType]::ParameterName, 'Print a single field: username / password / url / totp / notes / title')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;request' {
            [CompletionResult]::new('--name', '--name', [CompletionResultType]::ParameterName, 'Item, service or database name')
            [CompletionResult]::new('--host', '--host', [CompletionResultType]::ParameterName, 'Host, IP or website domain')
            [CompletionResult]::new('--username', '--username', [CompletionResultType]::ParameterName, 'Username, login email, or account / key ID')
            [CompletionResult]::new('--reason', '--reason', [CompletionResultType]::ParameterName, 'Why it''s needed (shown to you, up to 120 characters)')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;read' {
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;inject' {
            [CompletionResult]::new('-i', '-i', [CompletionResultType]::ParameterName, 'Template file (default: stdin)')
            [CompletionResult]::new('--in', '--in', [CompletionResultType]::ParameterName, 'Template file (default: stdin)')
            [CompletionResult]::new('-o', '-o', [CompletionResultType]::ParameterName, 'Output file (default: stdout; contains plain secrets, created with mode 0600)')
            [CompletionResult]::new('--out', '--out', [CompletionResultType]::ParameterName, 'Output file (default: stdout; contains plain secrets, created with mode 0600)')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;generate' {
            [CompletionResult]::new('-l', '-l', [CompletionResultType]::ParameterName, 'Length, 1–256 (default 20)')
            [CompletionResult]::new('--length', '--length', [CompletionResultType]::ParameterName, 'Length, 1–256 (default 20)')
            [CompletionResult]::new('--no-lowercase', '--no-lowercase', [CompletionResultType]::ParameterName, 'No lowercase letters')
            [CompletionResult]::new('--no-uppercase', '--no-uppercase', [CompletionResultType]::ParameterName, 'No uppercase letters')
            [CompletionResult]::new('--no-digits', '--no-digits', [CompletionResultType]::ParameterName, 'No digits')
            [CompletionResult]::new('--no-symbols', '--no-symbols', [CompletionResultType]::ParameterName, 'No symbols')
            [CompletionResult]::new('--exclude-ambiguous', '--exclude-ambiguous', [CompletionResultType]::ParameterName, 'Exclude look-alike characters 0/O/1/l/I')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;project' {
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('list', 'list', [CompletionResultType]::ParameterValue, 'List projects: environments and their variable names (no values)')
            [CompletionResult]::new('get', 'get', [CompletionResultType]::ParameterValue, 'Show an environment''s variables (names only; --values to include values)')
            [CompletionResult]::new('export', 'export', [CompletionResultType]::ParameterValue, 'Export an environment as .env text (stdout; files written with -o get mode 0600)')
            [CompletionResult]::new('set', 'set', [CompletionResultType]::ParameterValue, 'Set a variable: orbalen project set myapp DATABASE_URL --stage staging (value read from stdin), or copy an item''s field with --ref "Orders DB" --field connection_string. Confirmed in Orbalen')
            [CompletionResult]::new('unset', 'unset', [CompletionResultType]::ParameterValue, 'Remove a variable (with --stage, only that environment''s value). Confirmed in Orbalen')
            [CompletionResult]::new('link', 'link', [CompletionResultType]::ParameterValue, 'Link an item to an environment with a role: orbalen project link myapp production "Deploy server" --as deploy. Confirmed in Orbalen')
            [CompletionResult]::new('unlink', 'unlink', [CompletionResultType]::ParameterValue, 'Unlink an item (the item itself is kept). Confirmed in Orbalen')
            [CompletionResult]::new('env', 'env', [CompletionResultType]::ParameterValue, 'Create or update an environment: orbalen project env myapp staging --url https://staging.example.com. Confirmed in Orbalen')
            [CompletionResult]::new('open', 'open', [CompletionResultType]::ParameterValue, 'Open one environment of a project to AI for a while: orbalen project open myapp staging --for 30m (locking or quitting Orbalen closes it sooner). Confirmed in Orbalen')
            break
        }
        'orbalen;project;list' {
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;project;get' {
            [CompletionResult]::new('--values', '--values', [CompletionResultType]::ParameterName, 'Include values (plain text)')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;project;export' {
            [CompletionResult]::new('-o', '-o', [CompletionResultType]::ParameterName, 'Output file (default: stdout)')
            [CompletionResult]::new('--output', '--output', [CompletionResultType]::ParameterName, 'Output file (default: stdout)')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;project;set' {
            [CompletionResult]::new('--stage', '--stage', [CompletionResultType]::ParameterName, 'Environment; omit to share across all environments')
            [CompletionResult]::new('--value', '--value', [CompletionResultType]::ParameterName, 'Value. Without this and --ref, it''s read from stdin (a pipe, or hidden input in a terminal). Keep secrets off the command line: they stay in shell history and show up in ps')
            [CompletionResult]::new('--ref', '--ref', [CompletionResultType]::ParameterName, 'Item to copy from (UUID or a unique title)')
            [CompletionResult]::new('--field', '--field', [CompletionResultType]::ParameterName, 'Field to copy (password / host / connection_string / token …)')
            [CompletionResult]::new('--plain', '--plain', [CompletionResultType]::ParameterName, 'Mark as not secret (secret by default)')
            [CompletionResult]::new('--description', '--description', [CompletionResultType]::ParameterName, 'Description')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;project;unset' {
            [CompletionResult]::new('--stage', '--stage', [CompletionResultType]::ParameterName, 'Environment; omit to remove the whole variable')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;project;link' {
            [CompletionResult]::new('--as', '--as', [CompletionResultType]::ParameterName, 'Role or purpose; defaults to the item title')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;project;unlink' {
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;project;env' {
            [CompletionResult]::new('--url', '--url', [CompletionResultType]::ParameterName, 'Entry URL (omit to keep)')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;project;open' {
            [CompletionResult]::new('--for', '--for', [CompletionResultType]::ParameterName, 'How long it stays open: a number with s, m or h (default 1h)')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;run' {
            [CompletionResult]::new('--project', '--project', [CompletionResultType]::ParameterName, 'Project name: inject every variable of one environment (use with --stage)')
            [CompletionResult]::new('--stage', '--stage', [CompletionResultType]::ParameterName, 'Environment (development / test / staging / production / custom)')
            [CompletionResult]::new('--only', '--only', [CompletionResultType]::ParameterName, 'Only inject these variables (comma-separated). Use it when running another project''s program; injecting everything would also override its own DATABASE_URL and the like')
            [CompletionResult]::new('--allow-foreign', '--allow-foreign', [CompletionResultType]::ParameterName, 'Inject everything even if the current directory isn''t part of the project (refused by default; see --only)')
            [CompletionResult]::new('--env-var', '--env-var', [CompletionResultType]::ParameterName, 'Environment variable name (default: ORBALEN_VAULT_SECRET)')
            [CompletionResult]::new('--field', '--field', [CompletionResultType]::ParameterName, 'Field to inject (default: password; also username / notes / totp / url)')
            [CompletionResult]::new('--env-file', '--env-file', [CompletionResultType]::ParameterName, 'Env file: one NAME=op://[vault/]item/field per line, all resolved and injected (# comments and blank lines skipped). When given, the item, --field and --env-var are ignored')
            [CompletionResult]::new('--stop-on-lock', '--stop-on-lock', [CompletionResultType]::ParameterName, 'Stop this command when the vault locks or Orbalen quits: TERM first, KILL after 5 seconds. Off by default, so auto-lock won''t interrupt a running migration')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;copy' {
            [CompletionResult]::new('--field', '--field', [CompletionResultType]::ParameterName, 'Field to copy (default: password)')
            [CompletionResult]::new('--clear-after', '--clear-after', [CompletionResultType]::ParameterName, 'Seconds before clearing the clipboard (0 = never)')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;completions' {
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;man' {
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;install-mcp-host' {
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;install-native-host' {
            [CompletionResult]::new('--extension-id', '--extension-id', [CompletionResultType]::ParameterName, 'Browser extension ID, shown on chrome://extensions; repeat for several. Without it, Orbalen''s own extension is allowed')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;create' {
            [CompletionResult]::new('--username', '--username', [CompletionResultType]::ParameterName, 'Username')
            [CompletionResult]::new('--password', '--password', [CompletionResultType]::ParameterName, 'Password. On the command line it stays in shell history and shows up in ps; prefer --password-stdin')
            [CompletionResult]::new('--password-stdin', '--password-stdin', [CompletionResultType]::ParameterName, 'Read the password from stdin (a pipe, or hidden input in a terminal)')
            [CompletionResult]::new('--url', '--url', [CompletionResultType]::ParameterName, 'Website URL')
            [CompletionResult]::new('--notes', '--notes', [CompletionResultType]::ParameterName, 'Notes')
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;edit' {
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
        'orbalen;delete' {
            [CompletionResult]::new('--json', '--json', [CompletionResultType]::ParameterName, 'Print JSON instead of plain text (for scripts)')
            [CompletionResult]::new('-h', '-h', [CompletionResultType]::ParameterName, 'Print help')
            [CompletionResult]::new('--help', '--help', [CompletionResultType]::ParameterName, 'Print help')
            break
        }
    })

    $completions.Where{ $_.CompletionText -like "$wordToComplete*" } |
        Sort-Object -Property ListItemText
}
