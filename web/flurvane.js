// Flurvane's page: runs the saver core (flurvane.wasm, no JavaScript glue)
// on a canvas that fills the window, with the nine settings as controls.
//
// The settings are kept as the texts an INI file would hold; the core loads
// them exactly as the saver loads Flurvane.ini and says what each control
// shows. A change starts the saver anew, as a new saver process with those
// settings would. The address holds the settings (so a link shares them)
// and so does local storage.
//
// The exact-frame mode, ?size=WxH&step=T&frame=N (with settings in the
// address as usual), draws frame N on a canvas of exactly W x H pixels,
// stops and sets document.body.dataset.frame to N. With &bench=M it also
// times the last M frames and M presents of the final one.

const kFrameInterval = 1000 / 60;  // never more than 60 frames a second
const kTimeStep = 0.0325;          // the calibration's step on a present-day machine
const kStorageKey = 'flurvane.settings';
const kMaxSide = 16384;
// Servers answer 414 to longer addresses: what the page writes stays below
// this many bytes, and settings that do not fit are kept in local storage
// only, the address then saying so with kRestParam.
const kAddressLimit = 8192;
const kRestParam = 'rest';

// Decides, for each animation-frame callback at time `now` (ms), whether a
// frame is drawn: one per interval on average whatever the display's refresh
// rate (on 75 Hz, four callbacks of five). A callback up to `early` ms before
// the due time counts (the callbacks of a 60 Hz display jitter around the
// interval). Due times advance by exactly one interval per frame, so no
// second holds more frames than a 60 Hz display shows; a frame later than
// one interval moves the schedule on instead of being caught up.
export function createPacer(interval = kFrameInterval, early = 1) {
  let due = -Infinity;
  return (now) => {
    if (now < due - early) return false;
    due = now - due > interval ? now + interval : due + interval;
    return true;
  };
}

// Instantiates the module (bytes of flurvane.wasm) with what it imports:
// no JavaScript glue, no environment variables. The exports, initialised.
export async function instantiateCore(bytes) {
  let memory = null;
  const { instance } = await WebAssembly.instantiate(bytes, {
    env: { emscripten_notify_memory_growth() {} },
    wasi_snapshot_preview1: {
      proc_exit(code) { throw new Error(`the core stopped (${code})`); },
      environ_sizes_get(count, size) {
        const view = new DataView(memory.buffer);
        view.setUint32(count, 0, true);
        view.setUint32(size, 0, true);
        return 0;
      },
      environ_get() { return 0; },
      // The C library's stdio, linked in for the core's one-line messages
      // (none of which the page's calls lead to): writes go to the console.
      fd_write(fd, iovs, count, written) {
        const view = new DataView(memory.buffer);
        let total = 0;
        let text = '';
        for (let i = 0; i < count; i += 1) {
          const start = view.getUint32(iovs + 8 * i, true);
          const length = view.getUint32(iovs + 8 * i + 4, true);
          text += new TextDecoder().decode(new Uint8Array(memory.buffer, start, length));
          total += length;
        }
        if (text.trim()) console.warn(`flurvane.wasm: ${text.trim()}`);
        view.setUint32(written, total, true);
        return 0;
      },
      fd_close() { return 0; },
      fd_seek() { return 70; },  // ESPIPE: the console cannot seek
    },
  });
  memory = instance.exports.memory;
  instance.exports._initialize();
  return instance.exports;
}

// The WebAssembly module and its exports.
class Core {
  static async load(url) {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
    return new Core(await instantiateCore(await response.arrayBuffer()));
  }

  constructor(exports) {
    this.x = exports;
    this.encoder = new TextEncoder();
    this.width = 0;
    this.height = 0;
  }

  bytes(start, length) { return new Uint8Array(this.x.memory.buffer, start, length); }

  // The nine texts, in table order, loaded as the saver loads its file.
  // Each reaches the core whole; one longer than a settings file can be
  // (16 MiB) is refused instead, as the saver refuses such a file: it loads
  // as empty (its default), and the indexes of the refused texts are
  // returned.
  setTexts(texts) {
    const refused = [];
    texts.forEach((text, index) => {
      const bytes = this.encoder.encode(text);
      let start = this.x.flurvane_text_buffer();
      if (bytes.length > this.x.flurvane_text_capacity()) start = this.x.flurvane_text_reserve(bytes.length);
      if (!start) {
        refused.push(index);
        this.x.flurvane_set_text(index, 0);
        return;
      }
      this.bytes(start, bytes.length).set(bytes);
      this.x.flurvane_set_text(index, bytes.length);
    });
    this.x.flurvane_load_settings();
    return refused;
  }

  sizeFits(width, height) { return this.x.flurvane_size_fits(width, height) === 1; }

  // The largest size of the proportions of width x height that fits.
  fittedSize(width, height) {
    if (this.sizeFits(width, height)) return [width, height];
    const scale = Math.min(Math.sqrt(this.x.flurvane_max_pixels() / (width * height)), kMaxSide / width,
                           kMaxSide / height);
    let w = Math.max(1, Math.floor(width * scale));
    let h = Math.max(1, Math.floor(height * scale));
    while (!this.sizeFits(w, h) && w > 1) {
      w -= 1;
      h = Math.max(1, Math.floor((w * height) / width));
    }
    return [w, h];
  }

  control(index) { return this.x.flurvane_control(index); }
  toggleSwitch(state) { return this.x.flurvane_toggle_switch(state); }

  start(width, height, timeStep) {
    if (!this.x.flurvane_start(width, height, timeStep)) throw new Error(`cannot start on ${width}x${height}`);
    this.width = width;
    this.height = height;
  }

  resize(width, height) {
    if (!this.x.flurvane_resize(width, height)) throw new Error(`cannot resize to ${width}x${height}`);
    this.width = width;
    this.height = height;
  }

  // Frames drawn without being shown (each erases the one before it).
  advance(count) { this.x.flurvane_advance(count); }
  // One frame as the saver shows it, into the RGBA copy.
  frame() { this.x.flurvane_frame(); }
  // The copy of a saver that has drawn nothing yet: black.
  refresh() { this.x.flurvane_refresh(); }

  // The RGBA copy: a view of the module's memory, made again only when the
  // memory grew or the copy moved, so that frames allocate nothing.
  pixels() {
    const buffer = this.x.memory.buffer;
    const start = this.x.flurvane_rgba();
    const length = this.width * this.height * 4;
    const view = this.pixelView;
    if (!view || view.buffer !== buffer || view.byteOffset !== start || view.length !== length) {
      this.pixelView = new Uint8ClampedArray(buffer, start, length);
    }
    return this.pixelView;
  }

  // Calls put(x, y, width, height) for each part of the RGBA copy the last
  // frame wrote, read in place from the module's memory.
  forEachChanged(put) {
    if (!this.words || this.words.buffer !== this.x.memory.buffer) this.words = new Int32Array(this.x.memory.buffer);
    const first = this.x.flurvane_changed() / 4;
    const end = first + this.x.flurvane_changed_count() * 4;
    for (let k = first; k < end; k += 4) put(this.words[k], this.words[k + 1], this.words[k + 2], this.words[k + 3]);
  }

  // Flurvane.ini as the settings dialog saves it for these controls.
  iniBytes() {
    const start = this.x.flurvane_save_ini();
    return this.bytes(start, this.x.flurvane_output_length()).slice();
  }
}

// Draws the core's frames on the canvas, reusing one ImageData for as long
// as the pixels stay where they are.
class Presenter {
  constructor(canvas, core) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.core = core;
    this.image = null;
    this.putPart = (x, y, width, height) => this.context.putImageData(this.image, 0, 0, x, y, width, height);
  }

  // Puts the parts of the RGBA copy the last frame changed on the canvas
  // (all of it after a new start, size or memory).
  present() {
    const { width, height } = this.core;
    let whole = false;
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
      whole = true;
    }
    const data = this.core.pixels();
    if (!this.image || this.image.data.buffer !== data.buffer || this.image.data.byteOffset !== data.byteOffset ||
        this.image.width !== width || this.image.height !== height) {
      this.image = new ImageData(data, width, height);
      whole = true;
    }
    if (whole) this.context.putImageData(this.image, 0, 0);
    else this.core.forEachChanged(this.putPart);
  }
}

function showFailure(message) {
  const box = document.getElementById('failure');
  box.textContent = message;
  box.hidden = false;
}

// A line on the page about what it had to do differently (empty: none).
function showNotice(message) {
  const box = document.getElementById('notice');
  box.textContent = message;
  box.hidden = !message;
}

function refusedMessage(table, refused) {
  if (!refused.length) return '';
  const names = refused.map((index) => `${table[index].key} (${table[index].english})`).join(', ');
  return `Settings longer than a settings file can be (16 MiB) are not used: ${names} ` +
         'took the default.';
}

// The settings as texts, from the address (when it names any setting) or
// else from local storage; a missing setting is an empty text (its default),
// or, when the address says the rest are stored (kRestParam), the stored
// text.
function textsFromAddress(table, params) {
  if (!table.some((row) => params.has(row.name))) return null;
  const stored = params.has(kRestParam) ? textsFromStorage(table) : null;
  return table.map((row, index) => params.get(row.name) ?? stored?.[index] ?? '');
}

function textsFromStorage(table) {
  try {
    const stored = JSON.parse(localStorage.getItem(kStorageKey) ?? 'null');
    if (!stored || typeof stored !== 'object') return null;
    return table.map((row) => (typeof stored[row.name] === 'string' ? stored[row.name] : ''));
  } catch {
    return null;  // storage refused or not ours: start from the defaults
  }
}

// The address takes the settings in table order while it stays under
// kAddressLimit bytes (with room for the marker); the rest go to local
// storage only, and the marker says so. Local storage holds them all.
function keepTexts(table, texts) {
  const params = new URLSearchParams();
  const stored = {};
  const base = location.origin.length + location.pathname.length + 1;
  const room = kAddressLimit - 1 - base - `&${kRestParam}=1`.length;
  let rest = false;
  table.forEach((row, index) => {
    if (texts[index] === '') return;
    stored[row.name] = texts[index];
    params.set(row.name, texts[index]);
    if (params.toString().length > room) {
      params.delete(row.name);
      rest = true;
    }
  });
  if (rest) params.set(kRestParam, '1');
  const query = params.toString();
  history.replaceState(null, '', query ? `?${query}` : location.pathname);
  try {
    localStorage.setItem(kStorageKey, JSON.stringify(stored));
  } catch {
    // Without storage the address still holds the settings.
  }
}

// Whether the reader's first language, as the browser is set, is Japanese.
function readsJapanese() {
  const first = (navigator.languages && navigator.languages[0]) || navigator.language || '';
  return first.toLowerCase().startsWith('ja');
}

// The sliders and switches, built from settings.json.
function buildControls(form, table, onChange) {
  const inputs = [];
  const switches = document.createElement('div');
  switches.className = 'switches';
  table.forEach((row, index) => {
    const id = `setting-${row.name}`;
    const label = document.createElement('label');
    label.htmlFor = id;
    // The dialog's Japanese caption and its English name: the caption first
    // for a Japanese reader, as the dialog does under a Japanese locale, the
    // English name first for everyone else; the other one beside it, small.
    const key = document.createElement('span');
    key.lang = 'ja';
    key.textContent = row.key;
    const english = document.createElement('span');
    english.className = 'english';
    english.textContent = row.english;
    if (readsJapanese()) {
      english.classList.add('aside');
      label.append(key, ' ', english);
    } else {
      key.classList.add('aside');
      label.append(english, ' ', key);
    }
    const input = document.createElement('input');
    input.id = id;
    input.name = row.name;
    if (row.control === 'slider') {
      input.type = 'range';
      input.min = String(row.minimum);
      input.max = String(row.maximum);
      input.step = '1';
      const output = document.createElement('output');
      output.htmlFor = id;
      input.addEventListener('input', () => onChange(index, input.value));
      form.append(label, input, output);
      inputs.push({ row, input, output });
    } else {
      input.type = 'checkbox';
      // The core decides the next state (a dimmed box becomes clear); the
      // box is then set to it.
      input.addEventListener('click', () => onChange(index, null));
      label.prepend(input);
      switches.append(label);
      inputs.push({ row, input, output: null });
    }
  });
  form.append(switches);
  return inputs;
}

function showControls(core, inputs) {
  inputs.forEach(({ row, input, output }, index) => {
    const value = core.control(index);
    if (row.control === 'slider') {
      input.value = String(value);
      output.value = String(value);
    } else {
      // Check-box states: 0 clear, 1 ticked, 2 dimmed.
      input.checked = value === 1;
      input.indeterminate = value === 2;
    }
  });
}

function saveFile(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function parseExactMode(params) {
  if (!params.has('size') && !params.has('step') && !params.has('frame')) return null;
  const size = /^([0-9]{1,5})x([0-9]{1,5})$/.exec(params.get('size') ?? '');
  const step = Number(params.get('step') ?? '');
  const frame = params.get('frame') ?? '';
  const bench = params.get('bench') ?? '0';
  if (!size || +size[1] < 1 || +size[2] < 1 || +size[1] > kMaxSide || +size[2] > kMaxSide) {
    throw new Error('size must be WxH, each 1 to 16384');
  }
  if (!(params.get('step') ?? '').trim() || !(Math.fround(step) >= Math.fround(0.0001) && Math.fround(step) <= 10)) {
    throw new Error('step must be a number from 0.0001 to 10');
  }
  if (!/^[0-9]{1,9}$/.test(frame)) throw new Error('frame must be a whole number');
  if (!/^[0-9]{1,9}$/.test(bench) || +bench > +frame) throw new Error('bench must be a whole number up to frame');
  return { width: +size[1], height: +size[2], step, frame: +frame, bench: +bench };
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

async function runExact(core, presenter, table, params, mode) {
  document.body.classList.add('exact');
  if (!core.sizeFits(mode.width, mode.height)) {
    const [w, h] = core.fittedSize(mode.width, mode.height);
    throw new Error(`size ${mode.width}x${mode.height} does not fit in the page's memory ` +
                    `(the largest of its proportions is ${w}x${h})`);
  }
  const refused = core.setTexts(textsFromAddress(table, params) ?? table.map(() => ''));
  if (refused.length) throw new Error(refusedMessage(table, refused));
  core.start(mode.width, mode.height, mode.step);
  presenter.canvas.style.width = `${mode.width / devicePixelRatio}px`;
  presenter.canvas.style.height = `${mode.height / devicePixelRatio}px`;
  // Frame N is drawn through the saver's own present; the ones before it
  // are only drawn, in slices so the page stays responsive.
  const advance = async (count) => {
    for (let done = 0; done < count;) {
      const slice = Math.min(250, count - done);
      core.advance(slice);
      done += slice;
      await nextTask();
    }
  };
  if (mode.bench > 0) {
    // The core alone over the last `bench` frames, then (on a new start)
    // the page's whole frame: core, RGBA copy and canvas.
    await advance(mode.frame - mode.bench);
    let t0 = performance.now();
    core.advance(mode.bench);
    const coreMs = performance.now() - t0;
    core.start(mode.width, mode.height, mode.step);
    await advance(mode.frame - mode.bench);
    t0 = performance.now();
    for (let n = 0; n < mode.bench; n += 1) {
      core.frame();
      presenter.present();
    }
    const frameMs = performance.now() - t0;
    document.body.dataset.coreUs = (coreMs * 1000 / mode.bench).toFixed(1);
    document.body.dataset.frameUs = (frameMs * 1000 / mode.bench).toFixed(1);
  } else if (mode.frame > 0) {
    await advance(mode.frame - 1);
    core.frame();
  } else {
    core.refresh();
  }
  presenter.present();
  document.body.dataset.frame = String(mode.frame);
}

function deviceSize(canvas, entry) {
  const box = entry?.devicePixelContentBoxSize?.[0];
  if (box) return [Math.max(1, box.inlineSize), Math.max(1, box.blockSize)];
  const ratio = window.devicePixelRatio || 1;
  const rect = canvas.getBoundingClientRect();
  return [Math.max(1, Math.round(rect.width * ratio)), Math.max(1, Math.round(rect.height * ratio))];
}

function runLive(core, presenter, table, params) {
  const texts = textsFromAddress(table, params) ?? textsFromStorage(table) ?? table.map(() => '');
  const inputs = buildControls(document.getElementById('settings'), table, (index, value) => {
    texts[index] = value ?? String(core.toggleSwitch(core.control(index)));
    changed();
  });
  // What the page has done, for people and tests to read: frames drawn in
  // all, starts, frames since the last start, times the page was hidden.
  // Setting `hold` stops drawing (the picture then stays on frame `frames`).
  const stats = { drawn: 0, starts: 0, frames: 0, hidden: 0, drawnWhileHidden: 0, firstFrameMs: null, hold: false };
  globalThis.flurvaneStats = stats;
  let restart = true;
  let size = deviceSize(presenter.canvas);
  let resized = false;

  let refusedNotice = '';
  let sizeNotice = '';
  const notice = () => showNotice([refusedNotice, sizeNotice].filter(Boolean).join(' '));
  function load() {
    refusedNotice = refusedMessage(table, core.setTexts(texts));
    notice();
    showControls(core, inputs);
  }
  function changed() {
    load();
    keepTexts(table, texts);
    restart = true;
  }
  load();

  document.getElementById('save-ini').addEventListener('click', () => saveFile('Flurvane.ini', core.iniBytes()));
  document.getElementById('defaults').addEventListener('click', () => {
    texts.fill('');
    changed();
  });

  new ResizeObserver(([entry]) => {
    const next = deviceSize(presenter.canvas, entry);
    if (next[0] !== size[0] || next[1] !== size[1]) {
      size = next;
      resized = true;
    }
  }).observe(presenter.canvas);

  let pacer = createPacer();
  let request = 0;
  function tick(now) {
    try {
      step(now);
    } catch (error) {
      // A failure here is outside main's catch: it goes on the page too,
      // and the animation stops.
      cancelAnimationFrame(request);
      stats.hold = true;
      showFailure(`Flurvane cannot run here: ${error.message}`);
      document.body.dataset.failure = error.message;
    }
  }
  function step(now) {
    request = requestAnimationFrame(tick);
    if (stats.hold || !pacer(now)) return;
    if (restart || resized) {
      // A window larger than the module's memory holds runs at the largest
      // size of its proportions that fits, scaled up by the canvas.
      const [width, height] = core.fittedSize(size[0], size[1]);
      sizeNotice = width === size[0] && height === size[1] ? ''
        : `This window is ${size[0]}x${size[1]} pixels, more than the animation fits in the page's memory: ` +
          `it runs at ${width}x${height}, scaled to the window.`;
      notice();
      stats.size = [width, height];
      if (restart) core.start(width, height, kTimeStep);
      else core.resize(width, height);
      restart = false;
      resized = false;
      stats.starts += 1;
      stats.frames = 0;
    }
    core.frame();
    presenter.present();
    stats.drawn += 1;
    stats.frames += 1;
    if (stats.firstFrameMs === null) {
      stats.firstFrameMs = performance.now();
      document.body.dataset.firstFrameMs = stats.firstFrameMs.toFixed(1);
    }
  }
  // Nothing is drawn while the page is hidden; on return the pacing starts
  // afresh instead of catching up.
  function schedule() {
    cancelAnimationFrame(request);
    request = 0;
    if (document.hidden) {
      stats.hidden += 1;
      stats.drawnWhenHidden = stats.drawn;
      return;
    }
    stats.drawnWhileHidden += stats.drawn - (stats.drawnWhenHidden ?? stats.drawn);
    pacer = createPacer();
    request = requestAnimationFrame(tick);
  }
  document.addEventListener('visibilitychange', schedule);
  schedule();
}

async function main() {
  const params = new URLSearchParams(location.search);
  try {
    const mode = parseExactMode(params);
    const [core, table] = await Promise.all([
      Core.load(new URL('flurvane.wasm', import.meta.url)),
      fetch(new URL('settings.json', import.meta.url)).then((r) => {
        if (!r.ok) throw new Error(`settings.json: ${r.status}`);
        return r.json();
      }),
    ]);
    const version = table.version;
    document.querySelectorAll('.version').forEach((node) => { node.textContent = version; });
    // Only the packages that were built are linked (downloads.json, written
    // by scripts/build-web.sh); the others' lines are hidden.
    const present = await fetch(new URL('downloads.json', import.meta.url))
      .then((r) => (r.ok ? r.json() : []))
      .catch(() => []);
    document.querySelectorAll('a[data-file]').forEach((link) => {
      const file = link.dataset.file.replaceAll('{version}', version);
      link.href = `downloads/${encodeURIComponent(file)}`;
      link.textContent = file;
      link.closest('li').hidden = !present.includes(file);
    });
    const downloads = document.querySelector('.downloads');
    downloads.hidden = !downloads.querySelector('li:not([hidden])');
    document.getElementById('no-downloads').hidden = !downloads.hidden;
    const presenter = new Presenter(document.getElementById('saver'), core);
    if (mode) await runExact(core, presenter, table.settings, params, mode);
    else runLive(core, presenter, table.settings, params);
  } catch (error) {
    showFailure(`Flurvane cannot run here: ${error.message}`);
    document.body.dataset.failure = error.message;
  }
}

if (typeof document !== 'undefined') main();
