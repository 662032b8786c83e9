import { canSelfUpdate } from '../platform/capabilities';
import { createUpdateStore } from './store';
import { hostUpdateTransport } from './transport';

export const updateStore = createUpdateStore(hostUpdateTransport);

export function checkForUpdates(manual = false): Promise<void> {
  if (!canSelfUpdate()) return Promise.resolve();
  return updateStore.check(manual);
}
