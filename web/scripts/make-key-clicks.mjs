// Writes the capture bar's key-click recording: 23 synthesised mechanical clicks, one at
// the start of each slot the client cuts the file into, as 16-bit mono PCM at 44 100 Hz.
// Deterministic (seeded), so running it again gives the same bytes.
//   node scripts/make-key-clicks.mjs [output.wav]
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const RATE = 44100;
// Slot starts in seconds; the client cuts the file at exactly these points.
export const BOUNDARIES = [
  0, 0.25, 0.376961451, 0.474761905, 0.692086168, 0.9330839, 1.049047619, 1.159229025, 1.27521542, 1.403968254,
  1.512947846, 1.631111111, 1.747301587, 1.884603175, 2.00537415, 2.11138322, 2.189818594, 2.390612245, 2.500997732,
  2.654897959, 2.856258503, 2.989206349, 3.146462585, 3.260022676,
];

// mulberry32: a small seeded generator, enough for varied but repeatable clicks.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const between = (next, low, high) => low + (high - low) * next();

/**
 * One key: a sharp contact tick (filtered noise, a few milliseconds), the plate ringing at
 * two or three high resonances, a low case thump, and the softer tick of the key settling.
 * `length` frames are available; the click fades to silence well before them.
 */
function synthesiseClick(index, length) {
  const next = random(0x9e3779b9 ^ Math.imul(index + 1, 2654435761));
  const out = new Float64Array(length);
  const tail = Math.min(length, Math.round(0.062 * RATE));
  const onset = Math.round(between(next, 0.0005, 0.0015) * RATE);

  // Contact tick: white noise through a one-pole high-pass, decaying in ~1–3 ms.
  const tickDecay = between(next, 0.0008, 0.0025) * RATE;
  const tickGain = between(next, 0.5, 0.9);
  const highPass = between(next, 0.6, 0.92);
  let previousIn = 0;
  let previousOut = 0;
  for (let i = 0; i < tail - onset; i += 1) {
    const noise = next() * 2 - 1;
    const filtered = highPass * (previousOut + noise - previousIn);
    previousIn = noise;
    previousOut = filtered;
    out[onset + i] += tickGain * filtered * Math.exp(-i / tickDecay);
  }

  // Plate and case resonances: damped sines with their own pitch and decay per key.
  const modes = [
    [between(next, 2200, 4800), between(next, 0.004, 0.012), between(next, 0.15, 0.35)],
    [between(next, 900, 2100), between(next, 0.006, 0.016), between(next, 0.1, 0.25)],
    [between(next, 120, 320), between(next, 0.012, 0.03), between(next, 0.2, 0.45)],
  ];
  if (next() < 0.5) modes.push([between(next, 5200, 7600), between(next, 0.002, 0.005), between(next, 0.05, 0.15)]);
  for (const [frequency, decay, gain] of modes) {
    const phase = next() * Math.PI * 2;
    for (let i = 0; i < tail - onset; i += 1) {
      const time = i / RATE;
      out[onset + i] += gain * Math.sin(2 * Math.PI * frequency * time + phase) * Math.exp(-time / decay);
    }
  }

  // The key settling at the bottom: a smaller, duller tick a few tens of milliseconds later.
  const settle = onset + Math.round(between(next, 0.018, 0.034) * RATE);
  const settleGain = between(next, 0.12, 0.3);
  const settleDecay = between(next, 0.001, 0.003) * RATE;
  let low = 0;
  for (let i = 0; settle + i < tail; i += 1) {
    low += 0.35 * (next() * 2 - 1 - low);
    out[settle + i] += settleGain * low * Math.exp(-i / settleDecay);
  }

  // A short fade at the end of the tail: nothing is left sounding into the next slot.
  const fade = Math.round(0.008 * RATE);
  for (let i = 0; i < fade; i += 1) out[tail - fade + i] *= 1 - (i + 1) / fade;
  for (let i = tail; i < length; i += 1) out[i] = 0;

  let peak = 0;
  for (const value of out) peak = Math.max(peak, Math.abs(value));
  const level = between(next, 0.55, 0.75) / (peak || 1);
  for (let i = 0; i < length; i += 1) out[i] *= level;
  return out;
}

export function keyClicks() {
  const frames = BOUNDARIES.map((seconds) => Math.round(seconds * RATE));
  const total = frames[frames.length - 1];
  const samples = new Int16Array(total);
  for (let slot = 0; slot + 1 < frames.length; slot += 1) {
    const click = synthesiseClick(slot, frames[slot + 1] - frames[slot]);
    for (let i = 0; i < click.length; i += 1) {
      samples[frames[slot] + i] = Math.max(-32768, Math.min(32767, Math.round(click[i] * 32767)));
    }
  }
  return samples;
}

export function wavFile(samples, rate = RATE) {
  const data = samples.length * 2;
  const file = Buffer.alloc(44 + data);
  file.write('RIFF', 0, 'ascii');
  file.writeUInt32LE(36 + data, 4);
  file.write('WAVE', 8, 'ascii');
  file.write('fmt ', 12, 'ascii');
  file.writeUInt32LE(16, 16);
  file.writeUInt16LE(1, 20); // PCM
  file.writeUInt16LE(1, 22); // mono
  file.writeUInt32LE(rate, 24);
  file.writeUInt32LE(rate * 2, 28);
  file.writeUInt16LE(2, 32);
  file.writeUInt16LE(16, 34);
  file.write('data', 36, 'ascii');
  file.writeUInt32LE(data, 40);
  for (let i = 0; i < samples.length; i += 1) file.writeInt16LE(samples[i], 44 + i * 2);
  return file;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const target =
    process.argv[2] ?? fileURLToPath(new URL('../src/capture/assets/capture-key-clicks-full.wav', import.meta.url));
  writeFileSync(target, wavFile(keyClicks()));
  console.log(`wrote ${target}`);
}
