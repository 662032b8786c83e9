import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { LocaleProvider } from '../i18n/LocaleContext';
import { announceDataChanged } from './events';
import { useResource, type Resource } from './useResource';
import { deferred } from '../testing/deferred';

afterEach(cleanup);

function harness(locale = 'en') {
  const reads: ReturnType<typeof deferred<string>>[] = [];
  let latest!: Resource<string>;
  function View() {
    latest = useResource(() => {
      const read = deferred<string>();
      reads.push(read);
      return read.promise;
    }, []);
    return null;
  }
  const utils = render(
    <LocaleProvider locale={locale}>
      <View />
    </LocaleProvider>,
  );
  return { reads, current: () => latest, utils };
}

describe('useResource', () => {
  it('keeps old data while reloading, clears it when a read fails, and translates the error', async () => {
    const { reads, current } = harness();
    expect(current()).toMatchObject({ data: null, loading: true, error: null });
    await act(async () => reads.at(-1)!.resolve('first'));
    expect(current()).toMatchObject({ data: 'first', loading: false });

    act(() => current().reload());
    expect(current()).toMatchObject({ data: 'first', loading: true, error: null });
    await act(async () => reads.at(-1)!.reject(new Error('Captura não encontrada.')));
    expect(current()).toMatchObject({ data: null, loading: false, error: 'Capture not found.' });
  });

  it('reads again on data-changed and drops results of superseded reads', async () => {
    const { reads, current } = harness();
    await act(async () => reads.at(-1)!.resolve('one'));
    act(() => announceDataChanged());
    const stale = reads.at(-1)!;
    act(() => current().reload());
    const fresh = reads.at(-1)!;
    expect(stale).not.toBe(fresh);
    await act(async () => fresh.resolve('fresh'));
    await act(async () => stale.resolve('stale'));
    expect(current().data).toBe('fresh');
  });

  it('setData replaces the data without a read', async () => {
    const { reads, current } = harness();
    await act(async () => reads.at(-1)!.resolve('one'));
    const count = reads.length;
    act(() => current().setData('local'));
    expect(current().data).toBe('local');
    expect(reads).toHaveLength(count);
  });
});
