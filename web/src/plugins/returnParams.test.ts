import { describe, expect, it } from 'vitest';
import { parseOAuthDeepLink } from '../platform/adapter';
import { finishOnce, readPluginReturn, returnAction, withoutReturnParams } from './returnParams';

const STATE = 'a'.repeat(43);

describe('what a return address asks', () => {
  it.each([
    ['', { kind: 'none' }],
    ['?plugin=chatgpt&oauth=x', { kind: 'none' }],
    ['?plugin=google-calendar', { kind: 'open', plugin: 'google-calendar' }],
    [`?plugin=google-calendar&oauth=${STATE}`, { kind: 'finish', plugin: 'google-calendar', state: STATE }],
    // The provider reported a failure: the state is never sent.
    [`?plugin=google-calendar&oauth=${STATE}&plugin_error=1`, { kind: 'cancelled', plugin: 'google-calendar' }],
    ['?plugin=google-calendar&plugin_error=1', { kind: 'cancelled', plugin: 'google-calendar' }],
    ['?plugin=wispr-flow', { kind: 'cancelled', plugin: 'wispr-flow' }],
    ['?plugin=wispr-flow&oauth=', { kind: 'cancelled', plugin: 'wispr-flow' }],
    // Wispr Flow reports its failure through the finish answer.
    [`?plugin=wispr-flow&oauth=${STATE}&plugin_error=1`, { kind: 'finish', plugin: 'wispr-flow', state: STATE }],
  ])('%s', (search, action) => expect(returnAction(readPluginReturn(search))).toEqual(action));
});

describe('leaving the address', () => {
  it.each([
    [`?plugin=wispr-flow&oauth=${STATE}&plugin_error=1`, ''],
    [`?tab=keys&plugin=google-calendar&oauth=${STATE}&x=1`, '?tab=keys&x=1'],
    ['?tab=keys', '?tab=keys'],
  ])('%s keeps %j', (search, rest) => expect(withoutReturnParams(search)).toBe(rest));
});

describe('finishing once', () => {
  it('shares the request of the same state and sends a new one for another', async () => {
    const sent: string[] = [];
    const finish = finishOnce(async (plugin, state) => {
      sent.push(`${plugin}:${state}`);
      return sent.length;
    });
    const first = finish('wispr-flow', STATE);
    expect(finish('wispr-flow', STATE)).toBe(first);
    expect(await first).toBe(1);
    // The same state under the other plugin, and a new state, are new returns.
    await finish('google-calendar', STATE);
    await finish('wispr-flow', 'b'.repeat(43));
    expect(sent).toEqual([`wispr-flow:${STATE}`, `google-calendar:${STATE}`, `wispr-flow:${'b'.repeat(43)}`]);
  });

  it('keeps a failed request too, so a repeated render does not retry a used state', async () => {
    let calls = 0;
    const finish = finishOnce(async () => {
      calls += 1;
      throw new Error('expired');
    });
    await expect(finish('google-calendar', STATE)).rejects.toThrow('expired');
    await expect(finish('google-calendar', STATE)).rejects.toThrow('expired');
    expect(calls).toBe(1);
  });
});

describe('a desktop deep link leads to the same return', () => {
  it.each([
    [`orvane://oauth/google-calendar?oauth=${STATE}`, { kind: 'finish', plugin: 'google-calendar', state: STATE }],
    [`orvane://oauth/google-calendar?oauth=${STATE}&plugin_error=1`, { kind: 'cancelled', plugin: 'google-calendar' }],
    [`orvane://oauth/wispr-flow?oauth=${STATE}&plugin_error=1`, { kind: 'finish', plugin: 'wispr-flow', state: STATE }],
  ])('%s', (link, action) => {
    const route = parseOAuthDeepLink(link);
    expect(route).not.toBeNull();
    const address = new URL(route ?? '', 'http://route.invalid');
    expect(address.pathname).toBe('/settings/user');
    expect(returnAction(readPluginReturn(address.search))).toEqual(action);
  });
});
