// A vault_search call of the official MCP SDK client to `orbalen mcp`, beside
// the same client's call of the trivial SDK server's one tool, and
// `orbalen search` and `orbalen read` of one value end to end (process start
// to exit) beside `orbalen --version`. Prints the median and the 99th
// percentile in microseconds for each.
// The desktop program is whatever serves the endpoint of the inherited
// environment (bench_mcp_tools starts the real core with a filled vault).
// Usage: node bench/mcp_sdk/mcp_tool_calls.mjs <path of orbalen> [rounds] [query] [reference]
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const orbalen = process.argv[2];
const rounds = Number(process.argv[3] ?? 500);
const query = process.argv[4] ?? 'mail';
const reference = process.argv[5] ?? 'op://Mail/password';
if (!orbalen) {
  console.error('usage: node mcp_tool_calls.mjs <path of orbalen> [rounds]');
  process.exit(2);
}

function report(label, micros) {
  micros.sort((a, b) => a - b);
  const at = (q) => micros[Math.min(micros.length - 1, Math.floor(q * micros.length))].toFixed(1);
  console.log(`${label}: median ${at(0.5)} us, p99 ${at(0.99)} us (${micros.length} rounds)`);
}

async function timed(call, count) {
  for (let i = 0; i < Math.min(50, count); ++i) await call();
  const micros = [];
  for (let i = 0; i < count; ++i) {
    const start = process.hrtime.bigint();
    await call();
    micros.push(Number(process.hrtime.bigint() - start) / 1e3);
  }
  return micros;
}

async function measureTool(label, command, args, name, toolArgs) {
  const client = new Client({ name: 'tool-calls', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command, args, env: process.env, stderr: 'inherit' }));
  await client.listTools();
  const first = await client.callTool({ name, arguments: toolArgs });
  if (first.isError) throw new Error(`${label}: ${JSON.stringify(first.content)}`);
  report(label, await timed(() => client.callTool({ name, arguments: toolArgs }), rounds));
  await client.close();
}

async function measureProcess(label, args) {
  const first = spawnSync(orbalen, args, { env: process.env, stdio: 'ignore' });
  if (first.status !== 0) throw new Error(`${label}: exit status ${first.status}`);
  report(label, await timed(async () => {
    spawnSync(orbalen, args, { env: process.env, stdio: 'ignore' });
  }, Math.min(rounds, 200)));
}

await measureTool('orbalen mcp vault_search', orbalen, ['mcp'], 'vault_search', { query });
// An AI read, logged in the vault's AI access log (filled to its 2000 entries).
await measureTool('orbalen mcp vault_get', orbalen, ['mcp'], 'vault_get', { item: reference.replace(/^op:\/\//, '').replace(/\/password$/, '') });
await measureTool('SDK McpServer echo', process.execPath, [join(dirname(fileURLToPath(import.meta.url)), 'trivial_server.mjs')],
  'echo', { text: query });
await measureProcess('orbalen search (process)', ['search', query]);
await measureProcess('orbalen read (process)', ['read', reference]);
await measureProcess('orbalen --version (process)', ['--version']);
