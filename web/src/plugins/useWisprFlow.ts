// The Wispr Flow card's state, held by the plugins section so that closing the dialog
// does not stop an operation and a return can be finished before the dialog's code loads.
import { useCallback, useEffect, useRef, useState } from 'react';
import { currentAccountId } from '../api/context';
import { announceDataChanged } from '../api/events';
import { navigateAway } from '../platform/adapter';
import { oauthReturnClient } from '../platform/capabilities';
import { connectPlugin, disconnectPlugin, listPlugins, syncPlugin } from './api';
import { runSyncPasses, type Operation, type WisprFlowState } from './cardState';

export const WISPR_POLL_MS = 3000;

const messageOf = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

export interface WisprFlow {
  state: WisprFlowState | null;
  loading: boolean;
  readError: string | null;
  operation: Operation;
  error: string | null;
  read: () => void;
  connect: () => void;
  sync: () => void;
  disconnect: () => void;
  /** A return from the provider: finish it (the request is shared per state). */
  finishReturn: (finish: Promise<{ plugin?: WisprFlowState }>) => Promise<void>;
  showError: (message: string) => void;
}

export function useWisprFlow(dialogOpen: boolean, returnRunning: boolean): WisprFlow {
  const [state, setState] = useState<WisprFlowState | null>(null);
  const [loading, setLoading] = useState(false);
  const [readError, setReadError] = useState<string | null>(null);
  const [operation, setOperation] = useState<Operation>('none');
  const [error, setError] = useState<string | null>(null);
  const mounted = useRef(true);
  const syncing = useRef(false);
  const latestRead = useRef(0);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const read = useCallback(async (): Promise<WisprFlowState | null> => {
    const ticket = ++latestRead.current;
    setLoading(true);
    setReadError(null);
    try {
      const answer = await listPlugins();
      const entry = (answer.plugins.find((plugin) => plugin.id === 'wispr-flow') ?? null) as WisprFlowState | null;
      if (mounted.current && ticket === latestRead.current) setState(entry);
      return entry;
    } catch (reason) {
      if (mounted.current && ticket === latestRead.current)
        setReadError(messageOf(reason) || 'Não foi possível carregar os plugins.');
      return null;
    } finally {
      if (mounted.current && ticket === latestRead.current) setLoading(false);
    }
  }, []);

  // Each opening reads the states again, unless a return is being finished (its answer is the state).
  const returning = useRef(returnRunning);
  returning.current = returnRunning;
  useEffect(() => {
    if (dialogOpen && !returning.current) void read();
  }, [dialogOpen, read]);

  // Background sync: look again until the service says it is done.
  useEffect(() => {
    if (!dialogOpen || operation !== 'none' || !state?.syncing) return;
    const timer = window.setTimeout(() => {
      void read().then((next) => {
        if (next && !next.syncing) announceDataChanged();
      });
    }, WISPR_POLL_MS);
    return () => window.clearTimeout(timer);
  }, [dialogOpen, operation, state, read]);

  const connect = useCallback(() => {
    setOperation('connect');
    setError(null);
    connectPlugin('wispr-flow')
      .then(async ({ url }) => {
        await navigateAway(url);
        // The desktop opened the browser and stays here; a browser page has left.
        if (oauthReturnClient() && mounted.current) setOperation('none');
      })
      .catch((reason: unknown) => {
        if (!mounted.current) return;
        setError(messageOf(reason) || 'Não foi possível conectar ao Wispr Flow.');
        setOperation('none');
      });
  }, []);

  const sync = useCallback(() => {
    if (syncing.current) return;
    syncing.current = true;
    setOperation('sync');
    setError(null);
    runSyncPasses(
      () => syncPlugin('wispr-flow') as Promise<{ plugin?: WisprFlowState; result?: { has_more?: boolean } }>,
      currentAccountId,
      (answer) => {
        if (answer.plugin && mounted.current) setState(answer.plugin);
        announceDataChanged();
      },
    )
      .catch((reason: unknown) => {
        if (mounted.current)
          setError(messageOf(reason) || 'Não foi possível sincronizar o Wispr Flow. Tente novamente.');
      })
      .finally(() => {
        syncing.current = false;
        if (mounted.current) setOperation('none');
      });
  }, []);

  const disconnect = useCallback(() => {
    setOperation('disconnect');
    setError(null);
    disconnectPlugin('wispr-flow')
      .then((answer) => {
        if (answer.plugin && mounted.current) setState(answer.plugin as WisprFlowState);
        announceDataChanged();
      })
      .catch((reason: unknown) => {
        if (mounted.current) setError(messageOf(reason) || 'Não foi possível desconectar o plugin.');
      })
      .finally(() => {
        if (mounted.current) setOperation('none');
      });
  }, []);

  const finishReturn = useCallback(async (finish: Promise<{ plugin?: WisprFlowState }>) => {
    setOperation('connect');
    try {
      const answer = await finish;
      if (!mounted.current) return;
      if (answer.plugin) setState(answer.plugin);
      setError(null);
      announceDataChanged();
    } catch (reason) {
      if (mounted.current) setError(messageOf(reason) || 'Não foi possível conectar ao Wispr Flow.');
    } finally {
      if (mounted.current) setOperation('none');
    }
  }, []);

  const showError = useCallback((message: string) => setError(message), []);
  const readAgain = useCallback(() => void read(), [read]);

  return {
    state,
    loading,
    readError,
    operation,
    error,
    read: readAgain,
    connect,
    sync,
    disconnect,
    finishReturn,
    showError,
  };
}
