import { describe, expect, it, vi } from 'vitest';
import { deferred } from '../testing/deferred';
import { KeyboardSound, LATE_CLICK_MS, type SoundPlatform } from './keyboardSound';

// A stand-in for the Web Audio context: records what is played and lets a test decide
// when waking up finishes.
class FakeBuffer {
  channels: Float32Array[];
  constructor(
    public numberOfChannels: number,
    public length: number,
    public sampleRate: number,
  ) {
    this.channels = Array.from({ length: numberOfChannels }, () => new Float32Array(length));
  }
  getChannelData(channel: number) {
    return this.channels[channel];
  }
  copyToChannel(source: Float32Array, channel: number) {
    this.channels[channel].set(source);
  }
}

class FakeContext {
  state: 'suspended' | 'running' | 'closed' = 'suspended';
  destination = {};
  gainNode = { gain: { value: 1 }, connect: vi.fn() };
  played: { buffer: FakeBuffer; rate: number }[] = [];
  wake = deferred<void>();
  resume = vi.fn(() => this.wake.promise.then(() => void (this.state = 'running')));
  close = vi.fn(async () => void (this.state = 'closed'));
  createGain() {
    return this.gainNode;
  }
  createBuffer(channels: number, length: number, rate: number) {
    return new FakeBuffer(channels, length, rate);
  }
  // Two channels whose frames count up, so a test can see where a slot was cut.
  decodeAudioData = vi.fn(async () => {
    const decoded = new FakeBuffer(2, 143767, 44100);
    decoded.channels.forEach((data, channel) => data.forEach((_, i) => (data[i] = i + channel * 0.5)));
    return decoded;
  });
  createBufferSource() {
    const source = {
      buffer: null as FakeBuffer | null,
      playbackRate: { value: 1 },
      onended: null as (() => void) | null,
      connect: vi.fn(),
      disconnect: vi.fn(),
      start: () => this.played.push({ buffer: source.buffer!, rate: source.playbackRate.value }),
    };
    return source;
  }
}

function setUp({ status = 200, createFails = false } = {}) {
  const context = new FakeContext();
  const clock = { now: 1000 };
  const fetch = vi.fn(
    async (_url: string, _init: { signal: AbortSignal }) => new Response(new ArrayBuffer(8), { status }),
  );
  const platform: SoundPlatform = {
    createContext: () => {
      if (createFails) throw new Error('no output');
      return context as unknown as AudioContext;
    },
    fetch,
    now: () => clock.now,
  };
  const sound = new KeyboardSound('/assets/clicks.wav', platform);
  return { context, clock, fetch, sound };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('KeyboardSound', () => {
  it('cuts 23 slots from the recording and plays the key’s slot at its rate through a 0.5 gain', async () => {
    const { context, sound } = setUp();
    expect(context.gainNode.gain.value).toBe(0.5);
    expect(context.gainNode.connect).toHaveBeenCalledWith(context.destination);
    const playing = sound.playSound('KeyX');
    context.wake.resolve();
    await playing;
    expect(context.played).toHaveLength(1);
    const [{ buffer, rate }] = context.played;
    // KeyX is the 24th key: slot 0, one semitone lower.
    expect(rate).toBeCloseTo(2 ** (-1 / 12), 12);
    expect(buffer.length).toBe(11025);
    expect(buffer.numberOfChannels).toBe(2);
    expect(buffer.getChannelData(1)[0]).toBe(0.5);
    const later = sound.playSound('KeyB');
    await later;
    expect(context.played[1].buffer.getChannelData(0)[0]).toBe(11025);
  });

  it('drops a click that could only start more than 100 ms after its key', async () => {
    const { context, clock, sound } = setUp();
    const onTime = sound.playSound('KeyA');
    clock.now += LATE_CLICK_MS;
    context.wake.resolve();
    await onTime;
    expect(context.played).toHaveLength(1);

    const second = setUp();
    const late = second.sound.playSound('KeyA');
    second.clock.now += LATE_CLICK_MS + 1;
    second.context.wake.resolve();
    await late;
    expect(second.context.played).toHaveLength(0);
    // The next key, on time again, is heard.
    await second.sound.playSound('KeyA');
    expect(second.context.played).toHaveLength(1);
  });

  it('stays silent when the recording cannot be had or the output cannot be made', async () => {
    const missing = setUp({ status: 404 });
    missing.context.wake.resolve();
    await expect(missing.sound.playSound('KeyA')).resolves.toBeUndefined();
    expect(missing.context.decodeAudioData).not.toHaveBeenCalled();
    expect(missing.context.played).toHaveLength(0);

    const noOutput = setUp({ createFails: true });
    noOutput.sound.prepareSound();
    await expect(noOutput.sound.playSound('KeyA')).resolves.toBeUndefined();
    expect(noOutput.fetch).not.toHaveBeenCalled();

    const refused = setUp();
    const playing = refused.sound.playSound('KeyA');
    refused.context.wake.reject(new Error('not allowed'));
    await expect(playing).resolves.toBeUndefined();
    expect(refused.context.played).toHaveLength(0);
  });

  it('wakes only a sleeping context, and going away cancels the fetch and closes the output', async () => {
    const { context, fetch, sound } = setUp();
    sound.prepareSound();
    expect(context.resume).toHaveBeenCalledTimes(1);
    context.wake.resolve();
    await settle();
    sound.prepareSound();
    expect(context.resume).toHaveBeenCalledTimes(1);

    const signal = fetch.mock.calls[0][1].signal;
    sound.dispose();
    expect(signal.aborted).toBe(true);
    expect(context.close).toHaveBeenCalled();
    await sound.playSound('KeyA');
    expect(context.played).toHaveLength(0);
  });
});
