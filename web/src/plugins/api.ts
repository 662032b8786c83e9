// Plugins: Google Calendar and Wispr Flow connections and synchronisation.
import { ApiError, callApi, SESSION_CHANGED_MESSAGE } from '../api/client';
import { currentAccountId } from '../api/context';
import { del, post, type Json } from '../api/request';
import { oauthReturnClient } from '../platform/capabilities';

export type PluginId = 'wispr-flow' | 'google-calendar';
export interface PluginState extends Json {
  id: string;
}

export const listPlugins = () => callApi<{ plugins: PluginState[] }>('/api/plugins');
export const connectPlugin = (plugin: PluginId) => {
  const client = oauthReturnClient();
  return callApi<{ url: string }>(`/api/plugins/${plugin}/connect`, client ? post({ client }) : post());
};
export const finishPlugin = (plugin: PluginId, state: string) =>
  callApi<{ plugin?: PluginState }>(`/api/plugins/${plugin}/finish`, post({ state }));
export const syncPlugin = (plugin: PluginId) =>
  callApi<{ plugin?: PluginState; result?: { has_more?: boolean } }>(`/api/plugins/${plugin}/sync`, post());
export const disconnectPlugin = (plugin: PluginId) =>
  callApi<{ plugin?: PluginState }>(`/api/plugins/${plugin}`, del());

export const CALENDAR_SYNC_MAX_PASSES = 30;

export async function syncGoogleCalendar(): Promise<{ result?: { has_more?: boolean } } | undefined> {
  const accountId = currentAccountId();
  let last: { result?: { has_more?: boolean } } | undefined;
  for (let pass = 0; pass < CALENDAR_SYNC_MAX_PASSES; pass += 1) {
    if (currentAccountId() !== accountId) throw new ApiError(401, SESSION_CHANGED_MESSAGE);
    last = await syncPlugin('google-calendar');
    if (!last?.result?.has_more) break;
  }
  return last;
}
