// The plugins section of the settings page: opens the plugin dialog, and finishes a
// provider's return (on the web the address itself, on the desktop the deep link that
// leads here) once per state.
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { announceDataChanged } from '../api/events';
import { useLocale } from '../i18n/LocaleContext';
import { Section } from '../ui/Section';
import { finishPlugin } from './api';
import type { GoogleReturn } from './GoogleCalendarCard';
import {
  CANCELLED_MESSAGE,
  finishOnce,
  readPluginReturn,
  returnAction,
  withoutReturnParams,
  type OAuthPlugin,
} from './returnParams';
import { useWisprFlow } from './useWisprFlow';

export type PluginCard = OAuthPlugin | 'chatgpt' | 'claude';

const PluginDialog = lazy(() => import('./PluginDialog'));

const messageOf = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

export function PluginsSection() {
  const { t } = useLocale();
  const location = useLocation();
  const navigate = useNavigate();
  const [open, setOpen] = useState(false);
  const [card, setCard] = useState<PluginCard | null>(null);
  const [googleReturn, setGoogleReturn] = useState<GoogleReturn>({ running: false, error: null });
  const [wisprReturning, setWisprReturning] = useState(false);
  const finish = useRef(finishOnce((plugin, state) => finishPlugin(plugin, state)));
  const mounted = useRef(true);
  const wispr = useWisprFlow(open, wisprReturning);
  const { finishReturn, showError } = wispr;
  const here = useRef(location);
  here.current = location;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Drops the return parameters without a history entry, unless the user has gone elsewhere.
  const clearReturn = useCallback(() => {
    if (!mounted.current) return;
    const now = here.current;
    if (!readPluginReturn(now.search)) return;
    navigate({ pathname: now.pathname, search: withoutReturnParams(now.search), hash: now.hash }, { replace: true });
  }, [navigate]);

  useEffect(() => {
    const action = returnAction(readPluginReturn(location.search));
    if (action.kind === 'none') return;
    setOpen(true);
    setCard(action.plugin);
    if (action.kind === 'open') return;
    if (action.kind === 'cancelled') {
      if (action.plugin === 'google-calendar') setGoogleReturn({ running: false, error: CANCELLED_MESSAGE });
      else showError(CANCELLED_MESSAGE);
      clearReturn();
      return;
    }
    const request = finish.current(action.plugin, action.state);
    if (action.plugin === 'google-calendar') {
      setGoogleReturn({ running: true, error: null });
      request
        .then(
          () => {
            if (mounted.current) setGoogleReturn({ running: false, error: null });
            announceDataChanged();
          },
          (reason: unknown) => {
            if (mounted.current) setGoogleReturn({ running: false, error: messageOf(reason) });
          },
        )
        .finally(clearReturn);
      return;
    }
    setWisprReturning(true);
    void finishReturn(request).finally(() => {
      if (mounted.current) setWisprReturning(false);
      clearReturn();
    });
  }, [location.search, clearReturn, finishReturn, showError]);

  const close = () => {
    setOpen(false);
    setCard(null);
    // A card opened through the address (the calendar page's link) may be asked for again.
    clearReturn();
  };

  return (
    <Section
      title="Plugins"
      className="plugins-section"
      hint={t('Conecte os serviços que você usa ao Orvane.')}
      actions={
        <button
          type="button"
          className="btn btn-small"
          onClick={() => {
            setCard(null);
            setOpen(true);
          }}
        >
          {t('Abrir plugins')}
        </button>
      }
    >
      {open && (
        <Suspense fallback={null}>
          <PluginDialog card={card} onChoose={setCard} onClose={close} wispr={wispr} googleReturn={googleReturn} />
        </Suspense>
      )}
    </Section>
  );
}
