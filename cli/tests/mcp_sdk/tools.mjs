// The tool catalogue of `orbalen mcp` as the official MCP SDK client sees
// it, every schema compiled by ajv in strict mode.
// Usage: node tools.mjs <path of orbalen>
import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const orbalen = process.argv[2];
assert.ok(orbalen, 'usage: node tools.mjs <path of orbalen>');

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
const { Client, StdioClientTransport, getDefaultEnvironment } = sdk;

const scratch = mkdtempSync(join(tmpdir(), 'orbalen-mcp-tools-'));
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }));

async function listIn(lang) {
  const env = { ...getDefaultEnvironment(), HOME: scratch, ORBALEN_DATA_DIR: join(scratch, 'data'), ORBALEN_LANG: lang };
  const transport = new StdioClientTransport({ command: orbalen, args: ['mcp'], env, stderr: 'pipe' });
  const client = new Client({ name: 'tools-check', version: '1.0.0' });
  await client.connect(transport);
  const listed = await client.listTools();
  await client.close();
  return listed.tools;
}

const names = [
  'vault_status', 'vault_list', 'vault_search', 'vault_request_access', 'vault_get', 'fill_login', 'fill_app',
  'vault_read_ref', 'password_generate', 'vault_create', 'vault_edit', 'vault_delete', 'project_list', 'project_get',
  'project_set_variable', 'project_set_environment', 'project_capture', 'project_link_item', 'project_unlink_item',
  'project_remove_variable',
];
const english = await listIn('en');
const chinese = await listIn('zh');

// The tree with every description and title blanked: what must be the same
// in both languages.
function structure(value, key = '') {
  if (Array.isArray(value)) return value.map((v) => structure(v));
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, structure(v, k)]));
  }
  return key === 'description' || key === 'title' ? typeof value : value;
}

function allKeys(value, found = new Set()) {
  if (Array.isArray(value)) value.forEach((v) => allKeys(v, found));
  else if (value && typeof value === 'object') {
    for (const [k, v] of Object.entries(value)) {
      found.add(k);
      allKeys(v, found);
    }
  }
  return found;
}

test('the 20 tools in order, each with its title beside the annotations', () => {
  for (const tools of [english, chinese]) {
    assert.deepEqual(tools.map((t) => t.name), names);
    for (const tool of tools) {
      assert.equal(tool.title, tool.annotations.title, tool.name);
      assert.equal(tool.annotations.openWorldHint, false, tool.name);
      assert.deepEqual(Object.keys(tool).sort(), ['annotations', 'description', 'inputSchema', 'name', 'outputSchema', 'title']);
    }
  }
  const hints = english.map((t) => [t.annotations.readOnlyHint, t.annotations.destructiveHint, t.annotations.idempotentHint]);
  const y = true;
  const n = false;
  assert.deepEqual(hints, [
    [y, n, y], [y, n, y], [y, n, y], [n, n, y], [y, n, y], [n, n, n], [n, n, n], [y, n, y], [y, n, n], [n, n, n],
    [n, n, y], [n, y, y], [y, n, y], [y, n, y], [n, n, y], [n, n, y], [n, n, n], [n, n, y], [n, y, y], [n, y, y],
  ]);
});

test('the English and Chinese catalogues differ only in their texts', () => {
  assert.deepEqual(structure(chinese), structure(english));
  assert.equal(english[0].title, 'Check Orbalen status');
  assert.equal(chinese[0].title, '查看 Orbalen 状态');
  assert.ok(english[0].description.startsWith('Orbalen vault entry point'));
  assert.ok(chinese[0].description.startsWith('Orbalen(奥柏伦)'));
  for (const tool of chinese) assert.match(tool.title, /[\u4e00-\u9fff]/, tool.name);
});

test('every input and output schema compiles with ajv in strict mode', () => {
  for (const tools of [english, chinese]) {
    const ajv = new Ajv({ strict: true, allErrors: true });
    for (const tool of tools) {
      assert.doesNotThrow(() => ajv.compile(tool.inputSchema), `${tool.name} input`);
      assert.doesNotThrow(() => ajv.compile(tool.outputSchema), `${tool.name} output`);
    }
  }
});

test('schemas use only the agreed keywords and share their pieces', () => {
  const allowed = new Set(['type', 'properties', 'required', 'additionalProperties', 'items', 'enum', 'anyOf',
    'description', 'minLength', 'maxLength', 'minItems', 'maxItems', 'minimum', 'maximum']);
  for (const tool of english) {
    for (const schema of [tool.inputSchema, tool.outputSchema]) {
      // Property names are keys too: only look at schema objects.
      const walk = (s) => {
        for (const [k, v] of Object.entries(s)) {
          assert.ok(allowed.has(k), `${tool.name}: ${k}`);
          if (k === 'properties') Object.values(v).forEach(walk);
          else if (k === 'items' || (k === 'additionalProperties' && typeof v === 'object')) walk(v);
          else if (k === 'anyOf') v.forEach(walk);
        }
      };
      walk(schema);
    }
    assert.equal(tool.inputSchema.additionalProperties, false, tool.name);
    assert.equal('additionalProperties' in tool.outputSchema, false, tool.name);
  }
  assert.ok(!allKeys(english).has('default') && !allKeys(english).has('$ref') && !allKeys(english).has('format'));
  const byName = Object.fromEntries(english.map((t) => [t.name, t]));
  const writers = ['vault_create', 'vault_edit', 'vault_delete', 'project_set_variable', 'project_set_environment',
    'project_capture', 'project_link_item', 'project_unlink_item', 'project_remove_variable'];
  for (const name of writers) assert.deepEqual(byName[name].outputSchema, byName.vault_create.outputSchema, name);
  assert.deepEqual(byName.vault_search.outputSchema, byName.vault_list.outputSchema);
  assert.deepEqual(byName.vault_request_access.outputSchema.properties.items.items, byName.vault_list.outputSchema.properties.items.items);
  for (const name of ['vault_status', 'project_list']) {
    assert.deepEqual(byName[name].inputSchema, { additionalProperties: false, properties: {}, type: 'object' });
  }
  assert.deepEqual(byName.vault_get.outputSchema.properties.body.type, ['object', 'null']);
  assert.deepEqual(byName.password_generate.outputSchema.properties.entropy_bits.type, ['number', 'null']);
  assert.deepEqual(byName.project_capture.inputSchema.required, ['name', 'stage', 'title', 'type', 'body', 'label']);
  assert.equal(byName.vault_create.inputSchema.properties.type.enum.length, 12);
});
