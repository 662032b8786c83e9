import type { UpdateTransport } from './store';

// The updater and process facilities live in the host; their wrappers load on first use.
export const hostUpdateTransport: UpdateTransport = {
  async check({ timeout }) {
    const { check } = await import('../platform/host/updater');
    return check({ timeout });
  },
  async restart() {
    const { relaunch } = await import('../platform/host/process');
    await relaunch();
  },
};
