// A vault_search call of the official MCP SDK client to `orbalen mcp`, beside
// the same client's call of the trivial SDK server's one tool and beside
// `orbalen read` of one value end to end (process start to exit). Prints
// the median and the 99th percentile in microseconds for each.
// The desktop program is whatever serves the endpoint of the inherited
// environment (bench_mcp_tools starts the real core).
// Usage: node bench/mcp_sdk/mcp_tool_calls.mjs <path of orbalen> [rounds]
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const orbalen = process.argv[2];
const rounds = Number(process.argv[3] ?? 500);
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

await measureTool('orbalen mcp vault_search', orbalen, ['mcp'], 'vault_search', { query: 'mail' });
await measureTool('SDK McpServer echo', process.execPath, [join(dirname(fileURLToPath(import.meta.url)), 'trivial_server.mjs')],
  'echo', { text: 'mail' });
// The core answers the reference with an error until item references land;
// the process and the round trip are the same either way.
report('orbalen read (process)', await timed(async () => {
  spawnSync(orbalen, ['read', 'op://Mail/password'], { env: process.env, stdio: 'ignore' });
}, Math.min(rounds, 200)));
