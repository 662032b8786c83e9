export const DATA_CHANGED = 'orvane:data-changed';
export const SESSION_EXPIRED = 'orvane:session-expired';
export const SESSION_CHANNEL = 'orvane-session';

export function announceDataChanged(): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(DATA_CHANGED));
}

export function onDataChanged(handler: () => void): () => void {
  if (typeof window === 'undefined') return () => {};
  const listener = () => handler();
  window.addEventListener(DATA_CHANGED, listener);
  return () => window.removeEventListener(DATA_CHANGED, listener);
}

export function announceSessionExpired(): void {
  if (typeof window !== 'undefined') window.dispatchEvent(new Event(SESSION_EXPIRED));
}

let sessionListeners = 0;

export function trackSessionListener(): () => void {
  sessionListeners += 1;
  return () => {
    sessionListeners -= 1;
  };
}

// Channels of the same page hear each other; the page's own notices are not news to it.
let ownMessagesInFlight = 0;

export function isOwnSessionMessage(): boolean {
  if (ownMessagesInFlight === 0) return false;
  ownMessagesInFlight -= 1;
  return true;
}

export function postSessionMessage(message: unknown, { heardHere = false } = {}): void {
  if (typeof BroadcastChannel === 'undefined') return;
  if (heardHere) ownMessagesInFlight += 1;
  const channel = new BroadcastChannel(SESSION_CHANNEL);
  try {
    channel.postMessage(message);
  } finally {
    channel.close();
  }
}

export function broadcastSessionChanged(): void {
  postSessionMessage('changed', { heardHere: sessionListeners > 0 });
}
