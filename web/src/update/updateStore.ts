import { isDesktop } from '../platform/adapter';
import { createUpdateStore } from './store';
import { hostUpdateTransport } from './transport';

export const updateStore = createUpdateStore(hostUpdateTransport);

export function checkForUpdates(manual = false): Promise<void> {
  if (!isDesktop()) return Promise.resolve();
  return updateStore.check(manual);
}
