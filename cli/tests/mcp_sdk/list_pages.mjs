// One listing tool of `orbalen mcp` called through the official MCP SDK
// client from its first result to its last, each call with the cursor the
// one before returned. Prints {"pages", "total", "items": [{id, title}]}.
// Usage: node list_pages.mjs <path of orbalen> <tool> [arguments as JSON]
const orbalen = process.argv[2];
const tool = process.argv[3];
const args = JSON.parse(process.argv[4] ?? '{}');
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
const { Client, StdioClientTransport } = sdk;

const client = new Client({ name: 'list-pages', version: '1.0.0' });
await client.connect(new StdioClientTransport({ command: orbalen, args: ['mcp'], env: process.env, stderr: 'inherit' }));
const items = [];
let pages = 0;
let total = null;
for (let cursor; ;) {
  const result = await client.callTool({ name: tool, arguments: cursor ? { ...args, cursor } : args });
  if (result.isError) throw new Error(`${tool} page ${pages + 1}: ${result.content[0].text}`);
  pages += 1;
  total = result.structuredContent.total;
  for (const { id, title } of result.structuredContent.items) items.push({ id, title });
  cursor = result.structuredContent.next_cursor;
  if (!cursor) break;
}
await client.close();
console.log(JSON.stringify({ pages, total, items }));
