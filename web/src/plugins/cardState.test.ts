import { describe, expect, it } from 'vitest';
import {
  googleButtons,
  googleConnectionLabel,
  runSyncPasses,
  tickedCalendars,
  toggleCalendar,
  wisprActivity,
  wisprButtons,
  type WisprFlowState,
} from './cardState';

const calendars = [
  { id: 'a', title: 'Work', selected: true, available: true },
  { id: 'b', title: 'Home', selected: false, available: true },
];

describe('Wispr Flow card', () => {
  it.each([
    // state, operation → connected, connect/reconnect, sync, disconnect disabled
    [{ connected: true, available: true }, 'none', [true, false, false, false]],
    [{ connected: true, available: true, syncing: true }, 'none', [true, true, true, false]],
    [{ connected: true, available: true }, 'sync', [true, true, true, true]],
    [{ connected: true, available: false }, 'none', [true, true, true, false]],
    [{ connected: false, available: true }, 'none', [false, false, false, false]],
    [{ connected: false, available: false }, 'none', [false, true, true, false]],
    [{ connected: false, available: true }, 'connect', [false, true, true, true]],
    [null, 'none', [false, true, true, false]],
  ] as const)('%j during %s', (state, operation, expected) => {
    const buttons = wisprButtons(state as WisprFlowState | null, operation);
    expect([buttons.connected, buttons.connectDisabled, buttons.syncDisabled, buttons.disconnectDisabled]).toEqual(
      expected,
    );
  });

  it.each([
    ['connect', false, 'Conectando…'],
    ['disconnect', true, 'Desconectando…'],
    ['sync', false, 'Sincronizando…'],
    ['none', true, 'Sincronizando…'],
    ['none', false, null],
  ] as const)('%s (service syncing: %s) reads %j', (operation, syncing, line) =>
    expect(wisprActivity(operation, syncing)).toBe(line),
  );
});

describe('Google Calendar card', () => {
  it.each([
    [{ connected: true, available: true }, 'Conectado'],
    [{ connected: false, available: true }, 'Desconectado'],
    [{ connected: false, available: false }, 'Ativação pendente'],
    [null, 'Ativação pendente'],
  ])('%j is %s', (plugin, label) => expect(googleConnectionLabel(plugin)).toBe(label));

  it.each([
    // plugin, busy, confirming → reconnect, disconnect, sync disabled, sync primary
    [{ available: true }, false, false, [false, false, false, true]],
    [{ available: true, syncing: true }, false, false, [false, false, true, true]],
    [{ available: true }, true, false, [true, true, true, true]],
    [{ available: true }, false, true, [false, false, false, false]],
    [{ available: false }, false, false, [true, false, true, false]],
  ])('%j busy=%s confirming=%s', (plugin, busy, confirming, expected) => {
    const b = googleButtons(plugin, busy, confirming);
    expect([b.reconnectDisabled, b.disconnectDisabled, b.syncDisabled, b.syncIsPrimary]).toEqual(expected);
  });

  it('a tick starts the pending selection even when it ends equal to the saved one', () => {
    const once = toggleCalendar(calendars, null, 'b', true);
    expect(once).toEqual(['a', 'b']);
    const back = toggleCalendar(calendars, once, 'b', false);
    expect(back).toEqual(['a']);
    expect([...tickedCalendars(calendars, back)]).toEqual(['a']);
  });

  it('unticking every calendar leaves an empty selection to save, not the saved one', () => {
    const none = toggleCalendar(calendars, null, 'a', false);
    expect(none).toEqual([]);
    expect(tickedCalendars(calendars, none).size).toBe(0);
    expect([...tickedCalendars(calendars, null)]).toEqual(['a']);
  });
});

describe('sync passes', () => {
  it('goes on while more is waiting, with no cap on the passes', async () => {
    let left = 40;
    const seen: number[] = [];
    await runSyncPasses(
      async () => {
        left -= 1;
        return { plugin: { result: { meetings: 40 - left } }, result: { has_more: left > 0 } };
      },
      () => 'acc-1',
      (answer) => seen.push(answer.plugin?.result?.meetings ?? -1),
    );
    expect(seen).toHaveLength(40);
    expect(seen.at(-1)).toBe(40);
  });

  it('stops when the signed-in account changes, without taking the other account an answer', async () => {
    let account = 'acc-1';
    let passes = 0;
    const taken: unknown[] = [];
    await runSyncPasses(
      async () => {
        passes += 1;
        if (passes === 2) account = 'acc-2';
        return { result: { has_more: true } };
      },
      () => account,
      (answer) => taken.push(answer),
    );
    expect(passes).toBe(2);
    expect(taken).toHaveLength(1);
  });

  it('lets a failed pass reach the caller', async () => {
    await expect(
      runSyncPasses(
        async () => {
          throw new Error('Wispr Flow is busy.');
        },
        () => 'acc-1',
        () => {},
      ),
    ).rejects.toThrow('Wispr Flow is busy.');
  });
});
