// The capture bar's key clicks over Web Audio. Every failure here is silent: the clicks
// are a nicety and typing must never wait for or break on them.
import { clickFor, sampleRanges } from './clicks';

/** A click that would start later than this after its key is dropped, not played out of step. */
export const LATE_CLICK_MS = 100;
const GAIN = 0.5;

export interface SoundPlatform {
  createContext: () => AudioContext;
  fetch: (url: string, init: { signal: AbortSignal }) => Promise<Response>;
  now: () => number;
}

type ContextConstructor = new (options?: AudioContextOptions) => AudioContext;

function browserPlatform(): SoundPlatform | null {
  if (typeof window === 'undefined') return null;
  const scope = window as unknown as { AudioContext?: ContextConstructor; webkitAudioContext?: ContextConstructor };
  const Context = scope.AudioContext ?? scope.webkitAudioContext;
  if (!Context) return null;
  return {
    createContext: () => new Context({ latencyHint: 'interactive' }),
    fetch: (url, init) => window.fetch(url, init),
    now: () => performance.now(),
  };
}

function cut(context: AudioContext, decoded: AudioBuffer): AudioBuffer[] {
  return sampleRanges(decoded.length, decoded.sampleRate).map(({ start, end }) => {
    const sample = context.createBuffer(decoded.numberOfChannels, end - start, decoded.sampleRate);
    for (let channel = 0; channel < decoded.numberOfChannels; channel += 1) {
      sample.copyToChannel(decoded.getChannelData(channel).subarray(start, end), channel);
    }
    return sample;
  });
}

function closeQuietly(context: AudioContext | null): void {
  try {
    context?.close().catch(() => {});
  } catch {
    // Already gone.
  }
}

export class KeyboardSound {
  private context: AudioContext | null = null;
  private gain: GainNode | null = null;
  private samples: AudioBuffer[] = [];
  private loaded: Promise<void> = Promise.resolve();
  private readonly loading = new AbortController();
  private disposed = false;
  private readonly now: () => number;

  constructor(url: string, platform: SoundPlatform | null = browserPlatform()) {
    this.now = platform?.now ?? (() => Date.now());
    if (!platform) return;
    let context: AudioContext | null = null;
    try {
      context = platform.createContext();
      const gain = context.createGain();
      gain.gain.value = GAIN;
      gain.connect(context.destination);
      this.context = context;
      this.gain = gain;
    } catch {
      closeQuietly(context);
      this.context = null;
      return;
    }
    this.loaded = this.load(platform, url).catch(() => {
      this.samples = [];
    });
  }

  private async load(platform: SoundPlatform, url: string): Promise<void> {
    const answer = await platform.fetch(url, { signal: this.loading.signal });
    if (!answer.ok) throw new Error('Keyboard sound unavailable');
    const bytes = await answer.arrayBuffer();
    const context = this.context;
    if (!context || this.disposed) return;
    const decoded = await context.decodeAudioData(bytes);
    if (this.disposed) return;
    this.samples = cut(context, decoded);
  }

  /** Wakes the output; called on focus and on every key press, while a user gesture is at hand. */
  prepareSound(): void {
    const context = this.context;
    if (!context || context.state === 'running' || context.state === 'closed') return;
    try {
      context.resume().catch(() => {});
    } catch {
      // Nothing to wake.
    }
  }

  /** Plays the click for one physical key code, or nothing when it cannot be on time. */
  async playSound(code: string): Promise<void> {
    const context = this.context;
    if (!context || context.state === 'closed') return;
    const pressed = this.now();
    try {
      const awake = context.state === 'running' ? Promise.resolve() : context.resume();
      await Promise.all([this.loaded, awake]);
    } catch {
      return;
    }
    if (this.disposed || this.context !== context || context.state !== 'running') return;
    if (this.now() - pressed > LATE_CLICK_MS) return;
    const click = clickFor(code, this.samples.length);
    if (!click || !this.gain) return;
    try {
      const source = context.createBufferSource();
      source.buffer = this.samples[click.sample];
      source.playbackRate.value = click.rate;
      source.connect(this.gain);
      source.onended = () => source.disconnect();
      source.start();
    } catch {
      // A click that cannot start is simply not heard.
    }
  }

  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.loading.abort();
    const context = this.context;
    this.context = null;
    this.samples = [];
    closeQuietly(context);
  }
}
