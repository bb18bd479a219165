// The page's pacing on displays of many refresh rates: animation-frame
// callbacks at the display's rate (with jitter), frames drawn at no more
// than 60 a second, and as close to it as the display allows.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createPacer } from '../../../web/flurvane.js';

// Frames drawn in `seconds` with callbacks at `hz`, each up to `jitter` ms
// late; `stall` = [at, ms] leaves out the callbacks of a stall.
function drawn(hz, seconds, { jitter = 0, stall = null } = {}) {
  const pacer = createPacer();
  let seed = 7;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const times = [];
  for (let n = 0; n < hz * seconds; n += 1) {
    const t = (n * 1000) / hz + random() * jitter;
    if (stall && t >= stall[0] && t < stall[0] + stall[1]) continue;
    if (pacer(t)) times.push(t);
  }
  return times;
}

test('draws every callback up to 60 Hz and 60 a second above it', () => {
  const cases = [[30, 30], [50, 50], [59.94, 59.94], [60, 60], [75, 60], [90, 60], [100, 60], [120, 60],
                 [144, 60], [165, 60], [240, 60], [360, 60]];
  for (const [hz, want] of cases) {
    const rate = drawn(hz, 20).length / 20;
    assert.ok(Math.abs(rate - want) <= 0.1, `${hz} Hz: ${rate} frames a second, want ${want}`);
  }
});

test('a jittering 60 Hz display loses no frame', () => {
  assert.equal(drawn(60, 10, { jitter: 0.9 }).length, 600);
});

test('no second holds more frames than at 60 Hz', () => {
  // At 60 Hz a closed second holds 61 frames (both ends); 62 frames must
  // span more than a second, less the 1 ms a callback may come early.
  for (const hz of [61, 75, 120, 144, 240, 1000]) {
    const times = drawn(hz, 10, { jitter: 0.5 });
    for (let i = 0; i + 61 < times.length; i += 1) {
      assert.ok(times[i + 61] - times[i] >= 1000 - 1, `${hz} Hz: 62 frames within ${times[i + 61] - times[i]} ms`);
    }
  }
});

test('after a stall the schedule starts again instead of catching up', () => {
  const times = drawn(240, 3, { stall: [1000, 500] });
  const after = times.filter((t) => t >= 1500 && t < 1600);
  // 100 ms after the stall: 6 or 7 frames, not a burst of the missed 30.
  assert.ok(after.length <= 7, `${after.length} frames in the 100 ms after a stall`);
});
