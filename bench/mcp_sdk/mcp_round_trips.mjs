// Round trips of the official MCP SDK client to `orbalen mcp` beside the
// same client's round trips to a trivial stdio server made with the SDK
// itself. Prints one line per server and request: the median and the 90th
// percentile in microseconds.
// Usage: node bench/mcp_sdk/mcp_round_trips.mjs <path of orbalen> [rounds]
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport, getDefaultEnvironment } from '@modelcontextprotocol/sdk/client/stdio.js';

const orbalen = process.argv[2];
const rounds = Number(process.argv[3] ?? 2000);
if (!orbalen) {
  console.error('usage: node mcp_round_trips.mjs <path of orbalen> [rounds]');
  process.exit(2);
}
const scratch = mkdtempSync(join(tmpdir(), 'orbalen-mcp-bench-'));
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));
const env = { ...getDefaultEnvironment(), HOME: scratch, ORBALEN_DATA_DIR: join(scratch, 'data') };

async function measure(label, command, args) {
  const client = new Client({ name: 'round-trips', version: '1.0.0' });
  await client.connect(new StdioClientTransport({ command, args, env, stderr: 'inherit' }));
  for (const [name, call] of [['ping', () => client.ping()], ['tools/list', () => client.listTools()]]) {
    for (let i = 0; i < 100; ++i) await call();
    const micros = [];
    for (let i = 0; i < rounds; ++i) {
      const start = process.hrtime.bigint();
      await call();
      micros.push(Number(process.hrtime.bigint() - start) / 1e3);
    }
    micros.sort((a, b) => a - b);
    const at = (q) => micros[Math.min(micros.length - 1, Math.floor(q * micros.length))].toFixed(1);
    console.log(`${label} ${name}: median ${at(0.5)} us, p90 ${at(0.9)} us (${rounds} rounds)`);
  }
  await client.close();
}

await measure('orbalen mcp', orbalen, ['mcp']);
await measure('SDK McpServer', process.execPath, [join(dirname(fileURLToPath(import.meta.url)), 'trivial_server.mjs')]);
