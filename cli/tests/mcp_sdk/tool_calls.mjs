// Every tool of `orbalen mcp` called once through the official MCP SDK
// client with valid arguments; the SDK checks each structured result
// against the tool's output schema, and ajv (strict mode) checks it again.
// The desktop program is whatever serves the endpoint of the inherited
// environment (the test starts a scripted one).
// Usage: node tool_calls.mjs <path of orbalen> [calls as JSON]
// With calls given, an error result is reported rather than refused.
// With --serve in place of the calls, each line of the standard input is a
// run of its own, {"env": {...}, "calls": [...]}, answered by one line
// {"results": {...}} or {"failure": "..."}: the SDK is loaded once for many
// runs, each with its own `orbalen mcp`, client and schema checks.
import assert from 'node:assert/strict';
import readline from 'node:readline';

const orbalen = process.argv[2];
let sdk;
let Ajv;
try {
  sdk = {
    ...(await import('@modelcontextprotocol/sdk/client/index.js')),
    ...(await import('@modelcontextprotocol/sdk/client/stdio.js')),
  };
  Ajv = (await import('ajv')).default;
} catch (error) {
  console.error(`MCP SDK or ajv not installed (run scripts/setup): ${error.message}`);
  process.exit(77);
}
const { Client, StdioClientTransport } = sdk;

const defaultCalls = [
  ['vault_status', {}],
  ['vault_list', { kind: 'login' }],
  ['vault_search', { query: 'github' }],
  ['vault_request_access', { needs: [{ name: 'GitHub' }], reason: 'deploy' }],
  ['vault_get', { item: 'gh' }],
  ['fill_login', { item: 'gh', open: false }],
  ['fill_app', { item: 'gh', field: 'password' }],
  ['vault_read_ref', { reference: 'op://gh/password' }],
  ['password_generate', { length: 24 }],
  ['vault_create', { title: 'GitHub', type: 'login', body: { username: 'ci' } }],
  ['vault_edit', { item: 'gh', field: 'notes', value: '' }],
  ['vault_delete', { item: 'gh' }],
  ['project_list', {}],
  ['project_get', { name: 'shop', stage: 'prod' }],
  ['project_set_variable', { name: 'shop', key: 'APP_ENV', literal: 'production' }],
  ['project_set_environment', { name: 'shop', stage: 'staging' }],
  ['project_capture', { name: 'shop', stage: 'prod', title: 'DB (prod)', type: 'database', body: { host: 'db' }, label: 'primary DB' }],
  ['project_link_item', { name: 'shop', stage: 'prod', item: 'gh', label: 'deploy' }],
  ['project_unlink_item', { name: 'shop', stage: 'prod', item: 'gh' }],
  ['project_remove_variable', { name: 'shop', key: 'APP_ENV' }],
];

// One run: `orbalen mcp` started with `env`, every call made through a
// client of its own, each structured result checked against its schema.
async function run(given, env) {
  const calls = given ?? defaultCalls;
  const transport = new StdioClientTransport({ command: orbalen, args: ['mcp'], env, stderr: 'inherit' });
  const client = new Client({ name: 'tool-calls', version: '1.0.0' });
  await client.connect(transport);
  try {
    const { tools } = await client.listTools();
    const ajv = new Ajv({ strict: true });
    const byName = Object.fromEntries(tools.map((t) => [t.name, ajv.compile(t.outputSchema)]));
    // A call can wait 60 s for an unlock or up to 170 s for the user's
    // approval, past the SDK's default of 60 s.
    const callOptions = { timeout: 180_000 };
    const results = {};
    for (const [name, args] of calls) {
      const result = await client.callTool({ name, arguments: args }, undefined, callOptions);
      if (!given) assert.equal(result.isError, false, `${name}: ${JSON.stringify(result.content)}`);
      if (!result.isError) assert.ok(byName[name](result.structuredContent), `${name}: ${JSON.stringify(byName[name].errors)}`);
      // A tool called twice keeps each result: the later ones as "name#2", "name#3".
      let key = name;
      for (let n = 2; key in results; n += 1) key = `${name}#${n}`;
      results[key] = { text: result.content[0].text, structured: result.structuredContent, isError: result.isError };
    }
    return results;
  } finally {
    await client.close();
  }
}

if (process.argv[3] === '--serve') {
  for await (const line of readline.createInterface({ input: process.stdin })) {
    const request = JSON.parse(line);
    let answer;
    try {
      answer = { results: await run(request.calls, request.env) };
    } catch (error) {
      answer = { failure: String(error?.stack ?? error) };
    }
    console.log(JSON.stringify(answer));
  }
} else {
  const given = process.argv[3] ? JSON.parse(process.argv[3]) : null;
  // With MCP_TEST_DEFAULT_ENV set, orbalen gets what an assistant gives a
  // server it starts: the SDK's default environment (no XDG_RUNTIME_DIR) plus
  // ORBALEN_DATA_DIR.
  const env = process.env.MCP_TEST_DEFAULT_ENV
    ? { ...sdk.getDefaultEnvironment(), ORBALEN_DATA_DIR: process.env.ORBALEN_DATA_DIR }
    : process.env;
  const results = await run(given, env);
  // The test reads the results from the last line.
  console.log(JSON.stringify(results));
}
