// `orbalen mcp` checked by the official MCP SDK client, started as AI
// clients start it (the SDK's default environment only), and by raw lines
// for what the SDK does not speak: the stateless draft, batches, malformed
// lines and the failure exits.
// Usage: node check.mjs <path of orbalen>
import test from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const orbalen = process.argv[2];
assert.ok(orbalen, 'usage: node check.mjs <path of orbalen>');

// Without `npm ci` (scripts/setup) there is no client to check with: 77
// tells CTest the test was skipped.
let sdk;
try {
  sdk = {
    ...(await import('@modelcontextprotocol/sdk/client/index.js')),
    ...(await import('@modelcontextprotocol/sdk/client/stdio.js')),
  };
} catch (error) {
  console.error(`MCP SDK not installed (run scripts/setup): ${error.message}`);
  process.exit(77);
}
const { Client, StdioClientTransport, getDefaultEnvironment } = sdk;

// A scratch home, so that no preference of the user's own changes the
// language the server speaks.
const scratch = mkdtempSync(join(tmpdir(), 'orbalen-mcp-sdk-'));
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));
process.env.HOME = scratch;
// Only what the SDK hands a child, plus the data folder; never
// XDG_RUNTIME_DIR, which AI clients do not pass on.
const reducedEnv = (extra = {}) => ({ ...getDefaultEnvironment(), ORBALEN_DATA_DIR: join(scratch, 'data'), ...extra });

async function connect(extra = {}) {
  const transport = new StdioClientTransport({ command: orbalen, args: ['mcp'], env: reducedEnv(extra), stderr: 'pipe' });
  const client = new Client({ name: 'sdk-check', version: '1.0.0' });
  await client.connect(transport);
  return client;
}

// Runs `orbalen mcp` on raw input; resolves with its lines, error text and
// exit status.
function runRaw(input, extra = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(orbalen, ['mcp'], { env: reducedEnv(extra), stdio: ['pipe', 'pipe', 'pipe'] });
    const out = [];
    const err = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => err.push(chunk));
    child.on('error', reject);
    child.on('close', (status) => {
      const text = Buffer.concat(out).toString('utf8');
      resolve({ text, lines: text.split('\n').filter((l) => l !== ''), err: Buffer.concat(err).toString('utf8'), status });
    });
    child.stdin.end(input);
  });
}

const line = (message) => JSON.stringify(message) + '\n';
const stateless = (id, method, meta = {}, params = {}) =>
  line({
    jsonrpc: '2.0', id, method,
    params: { _meta: { 'io.modelcontextprotocol/protocolVersion': '2026-07-28', 'io.modelcontextprotocol/clientCapabilities': {}, ...meta }, ...params },
  });

test('the SDK client connects and sees the server identity, capabilities and instructions', async () => {
  for (const [lang, opening] of [['en', 'Orbalen local vault gateway'], ['zh', 'Orbalen(奥柏伦)']]) {
    const client = await connect({ ORBALEN_LANG: lang });
    assert.deepEqual(client.getServerVersion(), { name: 'orbalen', version: '1.12.4' });
    assert.deepEqual(client.getServerCapabilities(), { tools: {} });
    assert.ok(client.getInstructions().startsWith(opening), lang);
    assert.equal(client.getInstructions().split('\n').length, 14);
    await client.close();
  }
});

test('ping, tools/list twice and an unknown tool through the SDK', async () => {
  const client = await connect();
  assert.deepEqual(await client.ping(), {});
  const first = await client.listTools();
  const second = await client.listTools();
  assert.deepEqual(first, second);
  assert.equal(first.tools.length, 20);
  const result = await client.callTool({ name: 'no_such_tool', arguments: {} });
  assert.equal(result.isError, true);
  assert.deepEqual(result.content, [{ type: 'text', text: 'unknown tool: no_such_tool' }]);
  await client.close();
});

test('each legacy version is negotiated and any other is answered with the latest', async () => {
  const asked = ['2025-11-25', '2025-06-18', '2025-03-26', '2024-11-05', '2024-10-07', '2026-07-28', 5];
  const input = asked.map((v, i) => line({ jsonrpc: '2.0', id: i, method: 'initialize', params: { protocolVersion: v } })).join('');
  const run = await runRaw(input);
  assert.equal(run.status, 0);
  const chosen = run.lines.map((l) => JSON.parse(l).result.protocolVersion);
  assert.deepEqual(chosen, ['2025-11-25', '2025-06-18', '2025-03-26', '2024-11-05', '2025-11-25', '2025-11-25', '2025-11-25']);
});

test('raw edge cases of the loop', async () => {
  const input = [
    '\n', '  \r\n', '[{"jsonrpc":"2.0","id":1,"method":"ping"}]\n', '7\n', '{}\n', '{"jsonrpc":"2.0","id":1,"met\n',
    '{"jsonrpc":"2.0","id":null,"method":"ping"}\n', '{"jsonrpc":"2.0","method":"ping"}\n', '{"jsonrpc":"2.0","id":2,"method":5}\n',
    '{"jsonrpc":"2.0","id":"s","method":"ping"}\n', '{"jsonrpc":"2.0","id":1.5,"method":"ping"}\n',
    '{"jsonrpc":"2.0","id":true,"method":"ping"}\n', '{"jsonrpc":"2.0","id":{"k":[1]},"method":"ping"}\n',
    '{"id":3,"method":"ping"}\n',
  ].join('');
  const run = await runRaw(input);
  assert.equal(run.status, 0);
  const invalid = (message, id = null) => JSON.stringify({ error: { code: -32600, message }, id, jsonrpc: '2.0' });
  assert.deepEqual(run.lines, [
    invalid('batches are not supported'),
    invalid('invalid request'),
    invalid('invalid request'),
    '{"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"}',
    invalid('invalid request: id must be a string or a number'),
    invalid('invalid request: method must be a string', 2),
    '{"id":"s","jsonrpc":"2.0","result":{}}',
    '{"id":1.5,"jsonrpc":"2.0","result":{}}',
    invalid('invalid request: id must be a string or a number'),
    invalid('invalid request: id must be a string or a number'),
    invalid('invalid request: jsonrpc must be "2.0"', 3),
  ]);
  assert.ok(run.text.endsWith('\n') && !run.text.includes('\r'));
});

test('arguments outside the input schema are refused before the call runs', async () => {
  const client = await connect();
  const cases = [
    [{ length: '16' }, 'arguments.length: must be of type integer'],
    [{ length: 16, colour: 'red' }, 'arguments.colour: is not a known argument'],
    [{ length: 0 }, 'arguments.length: must be at least'],
  ];
  for (const [args, text] of cases) {
    const result = await client.callTool({ name: 'password_generate', arguments: args });
    assert.equal(result.isError, true, text);
    assert.ok(result.content[0].text.startsWith(text), result.content[0].text);
  }
  const missing = await client.callTool({ name: 'vault_get', arguments: { field: 'password' } });
  assert.equal(missing.content[0].text, 'arguments.item: is required');
  await client.close();
});

test('a version before 2025-11-25 hears of bad arguments as invalid params', async () => {
  const input = [
    line({ jsonrpc: '2.0', id: 1, method: 'initialize', params: { protocolVersion: '2025-06-18' } }),
    line({ jsonrpc: '2.0', id: 2, method: 'tools/call', params: { name: 'vault_search', arguments: { query: 5 } } }),
    line({ jsonrpc: '2.0', id: 3, method: 'tools/call', params: { arguments: {} } }),
  ].join('');
  const run = await runRaw(input);
  assert.deepEqual(run.lines.slice(1).map((l) => JSON.parse(l).error), [
    { code: -32602, message: 'invalid params: arguments.query: must be of type string' },
    { code: -32602, message: 'invalid params: name must be a string' },
  ]);
});

test('batches follow the negotiated version and an oversize line is answered', async () => {
  const ping = (id) => ({ jsonrpc: '2.0', id, method: 'ping' });
  const input = [
    line({ jsonrpc: '2.0', id: 1, method: 'initialize', params: { protocolVersion: '2025-03-26' } }),
    line([ping(2), { jsonrpc: '2.0', method: 'notifications/initialized' }, ping(3)]),
    line({ jsonrpc: '2.0', id: 4, method: 'ping', params: { pad: 'x'.repeat(2 * 1024 * 1024) } }),
    line(ping(5)),
  ].join('');
  const run = await runRaw(input);
  assert.equal(run.status, 0, run.err);
  assert.deepEqual(run.lines.slice(1), [
    '[{"id":2,"jsonrpc":"2.0","result":{}},{"id":3,"jsonrpc":"2.0","result":{}}]',
    '{"error":{"code":-32600,"message":"request too large"},"id":null,"jsonrpc":"2.0"}',
    '{"id":5,"jsonrpc":"2.0","result":{}}',
  ]);
});

test('stateless requests: version, metadata, discovery and finished results', async () => {
  const input = [
    stateless(1, 'tools/list'),
    stateless(2, 'tools/list', { 'io.modelcontextprotocol/protocolVersion': '2025-11-25' }),
    line({ jsonrpc: '2.0', id: 3, method: 'tools/list', params: { _meta: { 'io.modelcontextprotocol/protocolVersion': '2026-07-28' } } }),
    stateless(4, 'ping'),
    line({ jsonrpc: '2.0', id: 5, method: 'ping' }),
    stateless(6, 'server/discover'),
    line({ jsonrpc: '2.0', id: 6, method: 'server/discover' }),
    stateless(7, 'tools/call', {}, { name: 'x' }),
  ].join('');
  const run = await runRaw(input);
  assert.equal(run.status, 0);
  const [list, version, capabilities, ping, legacyPing, discover, legacyDiscover, call] = run.lines.map((l) => JSON.parse(l));
  const serverInfo = { 'io.modelcontextprotocol/serverInfo': { name: 'orbalen', version: '1.12.4' } };
  const { tools, ...listRest } = list.result;
  assert.deepEqual(listRest, { _meta: serverInfo, cacheScope: 'private', resultType: 'complete', ttlMs: 3600000 });
  assert.equal(tools.length, 20);
  assert.deepEqual(version.error, { code: -32022, data: { requested: '2025-11-25', supported: ['2026-07-28'] }, message: 'Unsupported protocol version' });
  assert.deepEqual(capabilities.error, { code: -32602, message: 'missing required _meta field: io.modelcontextprotocol/clientCapabilities' });
  assert.deepEqual(ping.error, { code: -32601, message: 'method not found: ping' });
  assert.deepEqual(legacyPing.result, {});
  assert.deepEqual(discover, legacyDiscover);
  assert.deepEqual(discover.result.supportedVersions, ['2026-07-28']);
  assert.deepEqual(discover.result._meta, serverInfo);
  assert.equal(call.result.resultType, 'complete');
  assert.equal(call.result.isError, true);
  assert.deepEqual(call.result._meta, serverInfo);
});

test('subscriptions are acknowledged, never answered, and 5, "5" and 5.0 are different ids', async () => {
  const listen = (id, wanted) => stateless(id, 'subscriptions/listen', {}, { notifications: { toolsListChanged: wanted } });
  const input = [
    listen(5, true), listen(5, true), listen(6, false),
    '{"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"5"}}\n',
    '{"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":5.0}}\n',
    line({ jsonrpc: '2.0', id: 8, method: 'ping' }),
  ].join('');
  const run = await runRaw(input);
  const ack = '{"jsonrpc":"2.0","method":"notifications/subscriptions/acknowledged","params":{"_meta":{"io.modelcontextprotocol/subscriptionId":';
  assert.deepEqual(run.lines, [
    ack + '5},"notifications":{"toolsListChanged":true}}}',
    ack + '5},"notifications":{"toolsListChanged":true}}}',
    ack + '6},"notifications":{}}}',
    '{"id":8,"jsonrpc":"2.0","result":{}}',
  ]);
});

test('a hand-over is announced before any input is read', async () => {
  const child = spawn(orbalen, ['mcp'], {
    env: reducedEnv({ ORBALEN_MCP_REEXEC: '{"legacy":true,"subs":[5,"6",5.0]}' }),
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  let text = '';
  await new Promise((resolve) => {
    child.stdout.on('data', (chunk) => {
      text += chunk.toString('utf8');
      if (text.split('\n').length > 4) resolve();
    });
  });
  const changed = '{"jsonrpc":"2.0","method":"notifications/tools/list_changed"';
  assert.deepEqual(text.split('\n').slice(0, 4), [
    changed + '}',
    changed + ',"params":{"_meta":{"io.modelcontextprotocol/subscriptionId":5}}}',
    changed + ',"params":{"_meta":{"io.modelcontextprotocol/subscriptionId":"6"}}}',
    changed + ',"params":{"_meta":{"io.modelcontextprotocol/subscriptionId":5.0}}}',
  ]);
  child.stdin.end();
  assert.equal(await new Promise((resolve) => child.on('close', resolve)), 0);
});

test('invalid UTF-8 ends with status 1 and the read failure', async () => {
  const run = await runRaw(Buffer.concat([Buffer.from('{"jsonrpc":"2.0","id":1,"method":"ping"}\n'), Buffer.from([0xc3, 0x28, 0x0a])]));
  assert.equal(run.status, 1);
  assert.deepEqual(run.lines, ['{"id":1,"jsonrpc":"2.0","result":{}}']);
  assert.equal(run.err, 'orbalen: read stdin: stream did not contain valid UTF-8\n');
});

test('a closed standard output ends with status 1 and the write failure', async () => {
  const child = spawn(orbalen, ['mcp'], { env: reducedEnv(), stdio: ['pipe', 'pipe', 'pipe'] });
  let err = '';
  child.stderr.on('data', (chunk) => { err += chunk.toString('utf8'); });
  child.stdout.destroy();
  child.stdin.write('{"jsonrpc":"2.0","id":1,"method":"ping"}\n');
  child.stdin.on('error', () => {});
  const status = await new Promise((resolve) => child.on('close', resolve));
  assert.equal(status, 1);
  assert.ok(err.startsWith('orbalen: write stdout: '), err);
});
