// Writes the page's settings.json from the settings table compiled into the
// WebAssembly module, so the page declares no setting of its own.
// Usage: node write_settings_json.mjs flurvane.wasm settings.json
import { readFileSync, writeFileSync } from 'node:fs';

const [wasmPath, outPath] = process.argv.slice(2);
let memory = null;
const { instance } = await WebAssembly.instantiate(readFileSync(wasmPath), {
  env: { emscripten_notify_memory_growth() {} },
  wasi_snapshot_preview1: {
    proc_exit(code) { throw new Error(`module exited with ${code}`); },
    environ_sizes_get(count, size) {  // no environment variables
      const view = new DataView(memory.buffer);
      view.setUint32(count, 0, true);
      view.setUint32(size, 0, true);
      return 0;
    },
    environ_get() { return 0; },
  },
});
memory = instance.exports.memory;
const core = instance.exports;
core._initialize();
const start = core.flurvane_settings_json();
const bytes = new Uint8Array(core.memory.buffer, start, core.flurvane_output_length());
const text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
JSON.parse(text);  // refuse to write anything but JSON
writeFileSync(outPath, text);
