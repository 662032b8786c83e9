import { invoke, listen } from './core';

export type DownloadEvent =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data?: { chunkLength?: number } }
  | { event: 'Finished' };

interface UpdateMetadata {
  rid: number;
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
}

export interface HostUpdate {
  version: string;
  currentVersion: string;
  date?: string | null;
  body?: string | null;
  downloadAndInstall(onEvent: (event: DownloadEvent) => void, options?: { timeout?: number }): Promise<void>;
  close(): Promise<void>;
}

let channelSeq = 0;

export async function check(options: { timeout?: number } = {}): Promise<HostUpdate | null> {
  const meta = await invoke<UpdateMetadata | null>('plugin:updater|check', { timeout: options.timeout });
  if (!meta) return null;
  return {
    version: meta.version,
    currentVersion: meta.currentVersion,
    date: meta.date,
    body: meta.body,
    async downloadAndInstall(onEvent, opts = {}) {
      // Progress comes back as host events on a name unique to this download.
      const channel = `orvane:update-progress:${meta.rid}:${++channelSeq}`;
      const unlisten = await listen<DownloadEvent>(channel, onEvent);
      try {
        await invoke('plugin:updater|download_and_install', {
          rid: meta.rid,
          onEvent: channel,
          timeout: opts.timeout,
        });
      } finally {
        unlisten();
      }
    },
    async close() {
      await invoke('plugin:resources|close', { rid: meta.rid });
    },
  };
}
