// The address a provider's authorisation returns to: /settings/user with `plugin`,
// `oauth` and `plugin_error`. The state is finished once per page, and the parameters
// leave the address when their handling ends, so going back cannot finish it again.
export type OAuthPlugin = 'google-calendar' | 'wispr-flow';

export interface PluginReturn {
  plugin: OAuthPlugin;
  oauth: string | null;
  pluginError: boolean;
}

export const RETURN_PARAMS = ['plugin', 'oauth', 'plugin_error'] as const;
export const CANCELLED_MESSAGE = 'A conexão foi cancelada ou expirou. Tente conectar novamente.';

export function isOAuthPlugin(value: string | null): value is OAuthPlugin {
  return value === 'google-calendar' || value === 'wispr-flow';
}

/** The return the address carries, or null when it names no OAuth plugin. */
export function readPluginReturn(search: string): PluginReturn | null {
  const params = new URLSearchParams(search);
  const plugin = params.get('plugin');
  if (!isOAuthPlugin(plugin)) return null;
  const oauth = params.get('oauth');
  return { plugin, oauth: oauth ? oauth : null, pluginError: params.get('plugin_error') === '1' };
}

/**
 * What the address asks of the page. A Google Calendar address without `oauth` and
 * `plugin_error` only opens its card (the calendar page links there); every Wispr Flow
 * address is a return.
 */
export type ReturnAction =
  | { kind: 'none' }
  | { kind: 'open'; plugin: OAuthPlugin }
  | { kind: 'cancelled'; plugin: OAuthPlugin }
  | { kind: 'finish'; plugin: OAuthPlugin; state: string };

export function returnAction(ret: PluginReturn | null): ReturnAction {
  if (!ret) return { kind: 'none' };
  if (ret.plugin === 'google-calendar') {
    if (!ret.oauth && !ret.pluginError) return { kind: 'open', plugin: ret.plugin };
    if (!ret.oauth || ret.pluginError) return { kind: 'cancelled', plugin: ret.plugin };
    return { kind: 'finish', plugin: ret.plugin, state: ret.oauth };
  }
  // Wispr Flow reports its own failures through the finish answer.
  if (!ret.oauth) return { kind: 'cancelled', plugin: ret.plugin };
  return { kind: 'finish', plugin: ret.plugin, state: ret.oauth };
}

/** The query string without the return parameters, keeping every other one. */
export function withoutReturnParams(search: string): string {
  const params = new URLSearchParams(search);
  for (const name of RETURN_PARAMS) params.delete(name);
  const rest = params.toString();
  return rest ? `?${rest}` : '';
}

/**
 * Keeps the finish request of the last state sent: the same state seen again (a repeated
 * render of the same address) gets that request back instead of a second finish.
 */
export function finishOnce<T>(finish: (plugin: OAuthPlugin, state: string) => Promise<T>) {
  let last: { key: string; request: Promise<T> } | null = null;
  return (plugin: OAuthPlugin, state: string): Promise<T> => {
    const key = `${plugin}\n${state}`;
    if (last?.key === key) return last.request;
    last = { key, request: finish(plugin, state) };
    return last.request;
  };
}
