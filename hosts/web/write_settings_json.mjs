// Writes the page's settings.json from the settings table compiled into the
// WebAssembly module, so the page declares no setting of its own.
// Usage: node write_settings_json.mjs flurvane.wasm settings.json
import { readFileSync, writeFileSync } from 'node:fs';

import { instantiateCore } from '../../web/flurvane.js';

const [wasmPath, outPath] = process.argv.slice(2);
const core = await instantiateCore(readFileSync(wasmPath));
const start = core.flurvane_settings_json();
const bytes = new Uint8Array(core.memory.buffer, start, core.flurvane_output_length());
const text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
JSON.parse(text);  // refuse to write anything but JSON
writeFileSync(outPath, text);
