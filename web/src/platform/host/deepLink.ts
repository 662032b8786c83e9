import { invoke, listen } from './core';

export async function getCurrent(): Promise<string[] | null> {
  const urls = await invoke<unknown>('plugin:deep-link|get_current');
  return Array.isArray(urls) ? urls.filter((url): url is string => typeof url === 'string') : null;
}

export function onOpenUrl(handler: (urls: string[]) => void): Promise<() => void> {
  return listen<unknown>('deep-link://new-url', (payload) => {
    if (Array.isArray(payload)) handler(payload.filter((url): url is string => typeof url === 'string'));
  });
}
