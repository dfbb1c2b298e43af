// The size of the listing tools' results as an assistant receives them over
// the official MCP SDK client: each result's JSON (its text content and its
// structuredContent), for vault_list with the default and the largest limit
// and vault_search of a word every item has, beside the whole vault's
// number of items the result says there are.
// The desktop program is whatever serves the endpoint of the inherited
// environment (bench_mcp_tools starts the real core with a filled vault).
// Usage: node bench/mcp_sdk/mcp_result_sizes.mjs <path of orbalen> <broad word>
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const orbalen = process.argv[2];
const word = process.argv[3] ?? 'account';
if (!orbalen) {
  console.error('usage: node mcp_result_sizes.mjs <path of orbalen> [broad word]');
  process.exit(2);
}

const client = new Client({ name: 'result-sizes', version: '1.0.0' });
await client.connect(new StdioClientTransport({ command: orbalen, args: ['mcp'], env: process.env, stderr: 'inherit' }));
const { tools } = await client.listTools();
const limit = tools.find((t) => t.name === 'vault_list').inputSchema.properties.limit.maximum;
const calls = [
  ['vault_list', {}],
  ['vault_list', { limit }],
  ['vault_search', { query: word }],
  ['vault_search', { query: word, limit }],
];
for (const [name, args] of calls) {
  const result = await client.callTool({ name, arguments: args });
  if (result.isError) throw new Error(`${name}: ${JSON.stringify(result.content)}`);
  const bytes = Buffer.byteLength(JSON.stringify(result));
  const { count, total } = result.structuredContent;
  console.log(`${name} ${JSON.stringify(args)}: ${bytes} bytes, ${count} of ${total} items`);
}
await client.close();
