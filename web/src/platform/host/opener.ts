import { invoke } from './core';

export async function openUrl(url: string): Promise<void> {
  await invoke('plugin:opener|open_url', { url });
}
