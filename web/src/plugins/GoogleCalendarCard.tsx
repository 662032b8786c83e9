// The Google Calendar card: connection state, the calendars shown, connect (and the
// return, finished by the section), sync, save the selection and disconnect.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { Link } from 'react-router-dom';
import { announceDataChanged } from '../api/events';
import { useResource } from '../api/useResource';
import { listCalendars, selectCalendars } from '../calendar/api';
import { useLocale } from '../i18n/LocaleContext';
import { translateMessage } from '../i18n/translate';
import { navigateAway } from '../platform/adapter';
import { oauthReturnClient } from '../platform/capabilities';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';
import { ModalCommand } from '../ui/ModalDialog';
import { connectPlugin, disconnectPlugin, syncGoogleCalendar } from './api';
import {
  googleButtons,
  googleConnectionLabel,
  tickedCalendars,
  toggleCalendar,
  type GooglePluginState,
  type Operation,
} from './cardState';

export const GOOGLE_POLL_MS = 3000;

const mediumDateTime = (timestamp: string, locale: string, timeZone: string) =>
  new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short', timeZone }).format(Date.parse(timestamp));
const messageOf = (reason: unknown) => (reason instanceof Error ? reason.message : String(reason));

export interface GoogleReturn {
  running: boolean;
  error: string | null;
}

export function GoogleCalendarCard({
  titleRef,
  returned,
}: {
  titleRef: RefObject<HTMLHeadingElement>;
  returned: GoogleReturn;
}) {
  const { t, locale, timezone } = useLocale();
  const state = useResource(() => listCalendars(), []);
  const [operation, setOperation] = useState<Operation | 'save'>('none');
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState<string[] | null>(null);
  const [confirming, setConfirming] = useState(false);
  const running = useRef(false);
  const mounted = useRef(true);
  const { reload } = state;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const plugin = (state.data?.plugin ?? null) as GooglePluginState | null;
  const calendars = (state.data?.calendars ?? []).filter((entry) => entry.available);
  const busy = operation !== 'none' || returned.running;
  const buttons = googleButtons(plugin, busy, confirming);

  useEffect(() => {
    window.addEventListener('focus', reload);
    return () => window.removeEventListener('focus', reload);
  }, [reload]);

  // While the service syncs in the background, look again until it is done.
  useEffect(() => {
    if (!plugin?.syncing || busy || state.loading) return;
    const timer = window.setTimeout(reload, GOOGLE_POLL_MS);
    return () => window.clearTimeout(timer);
  }, [plugin, busy, state.loading, reload]);

  const run = useCallback(async (kind: Operation | 'save', work: () => Promise<unknown>) => {
    if (running.current) return;
    running.current = true;
    setOperation(kind);
    setError(null);
    try {
      await work();
      announceDataChanged();
    } catch (reason) {
      if (mounted.current) setError(messageOf(reason));
    } finally {
      running.current = false;
      if (mounted.current) setOperation('none');
    }
  }, []);

  const connect = () =>
    void run('connect', async () => {
      const { url } = await connectPlugin('google-calendar');
      await navigateAway(url);
      // A browser page has left; only the desktop comes back here before the return.
      if (!oauthReturnClient()) await new Promise(() => {});
    });
  const sync = () => void run('sync', () => syncGoogleCalendar());
  const save = () =>
    void run('save', async () => {
      await selectCalendars(pending ?? []);
      setPending(null);
      await syncGoogleCalendar();
    });
  const disconnect = () =>
    void run('disconnect', async () => {
      await disconnectPlugin('google-calendar');
      setConfirming(false);
      setPending(null);
    });

  const problem =
    error ?? returned.error ?? (state.error ? state.error : plugin?.last_error ? plugin.last_error : null);
  const readFailed = !error && !returned.error && Boolean(state.error);
  const ticked = tickedCalendars(calendars, pending);
  const available = Boolean(plugin?.available);
  const checking = state.loading && operation === 'none';

  return (
    <div className="plugin-card" data-plugin="google-calendar">
      <div className="plugin-identity">
        <img src="/plugins/google-calendar.png" alt="Google Calendar" width={36} height={36} />
        <div>
          <h3 className="plugin-title" tabIndex={-1} ref={titleRef}>
            Google Calendar
          </h3>
          <p className="plugin-description">
            {t(
              'Sua agenda e a preparação por IA de cada compromisso, com pendências das pessoas e histórico da recorrência.',
            )}
          </p>
        </div>
      </div>
      {state.loading && !state.data ? (
        <LoadingSkeleton rows={3} />
      ) : (
        <>
          <dl className="plugin-status">
            <div>
              <dt>{t('Conexão')}</dt>
              <dd>
                {t(googleConnectionLabel(plugin))}
                {plugin?.account_name ? ` · ${plugin.account_name}` : ''}
              </dd>
            </div>
            {plugin?.last_synced_at && (
              <div>
                <dt>{t('Última sincronização')}</dt>
                <dd>{mediumDateTime(plugin.last_synced_at, locale, timezone)}</dd>
              </div>
            )}
          </dl>
          <p className="plugin-hint">
            {t(
              'Acesso de leitura. A agenda mostra os últimos 90 dias e os próximos 180 dias; a sincronização automática ocorre a cada 15 minutos.',
            )}
          </p>
          {plugin?.result?.has_more && (
            <p className="plugin-hint">
              {t(
                'Há mais compromissos para carregar. A sincronização continuará na próxima rodada ou ao atualizar a agenda.',
              )}
            </p>
          )}
          {!available && (
            <p className="plugin-hint">
              {t(
                'A conexão com o Google Agenda ainda não foi ativada no Orvane. Após a ativação, você poderá autorizar sua conta Google aqui.',
              )}
            </p>
          )}
          {plugin?.connected ? (
            <>
              {calendars.length > 0 ? (
                <fieldset className="plugin-calendars">
                  <legend>{t('Calendários visíveis')}</legend>
                  {calendars.map((entry) => (
                    <label key={entry.id} className="plugin-check">
                      <input
                        type="checkbox"
                        checked={ticked.has(entry.id)}
                        disabled={busy}
                        onChange={(event) =>
                          setPending(toggleCalendar(calendars, pending, entry.id, event.target.checked))
                        }
                      />{' '}
                      {entry.title}
                    </label>
                  ))}
                  {pending && (
                    <button type="button" className="btn btn-small" disabled={busy} onClick={save}>
                      {t('Salvar calendários')}
                    </button>
                  )}
                </fieldset>
              ) : (
                <p className="plugin-hint">
                  {t('Sincronize para carregar seus calendários. A agenda principal será selecionada primeiro.')}
                </p>
              )}
              <div className="plugin-actions">
                <button type="button" className="btn" disabled={buttons.reconnectDisabled} onClick={connect}>
                  {t('Reconectar')}
                </button>
                <button
                  type="button"
                  className="btn"
                  disabled={buttons.disconnectDisabled}
                  onClick={() => setConfirming(true)}
                >
                  {t('Desconectar')}
                </button>
                <ModalCommand
                  primary={buttons.syncIsPrimary}
                  className="btn btn-primary"
                  disabled={buttons.syncDisabled}
                  onClick={sync}
                >
                  {operation === 'sync' || operation === 'save' ? t('Sincronizando…') : t('Sincronizar agora')}
                </ModalCommand>
                {!available && (
                  <button type="button" className="btn" disabled={state.loading} onClick={reload}>
                    {checking ? t('Verificando…') : t('Verificar disponibilidade')}
                  </button>
                )}
                <Link className="btn btn-ghost" to="/calendar">
                  {t('Abrir agenda')}
                </Link>
              </div>
              {confirming && (
                <div className="plugin-confirm">
                  <p>
                    {t('Desconectar o Google Agenda? As notas e os registros de reunião do Orvane serão preservados.')}
                  </p>
                  <div className="plugin-actions">
                    <button type="button" className="btn" disabled={busy} onClick={() => setConfirming(false)}>
                      {t('Cancelar')}
                    </button>
                    <ModalCommand primary disabled={busy} onClick={disconnect}>
                      {operation === 'disconnect' ? t('Desconectando…') : t('Desconectar')}
                    </ModalCommand>
                  </div>
                </div>
              )}
            </>
          ) : (
            <div className="plugin-actions">
              {available ? (
                <ModalCommand primary disabled={busy} onClick={connect}>
                  {busy ? t('Conectando…') : t('Conectar Google Agenda')}
                </ModalCommand>
              ) : (
                <ModalCommand primary disabled={state.loading} onClick={reload}>
                  {checking ? t('Verificando…') : t('Verificar disponibilidade')}
                </ModalCommand>
              )}
            </div>
          )}
          {problem && (
            <div className="error-note" role="alert">
              {translateMessage(problem, locale)}
              {readFailed && (
                <>
                  {' '}
                  <button type="button" className="btn btn-small" onClick={reload}>
                    {t('Tentar novamente')}
                  </button>
                </>
              )}
            </div>
          )}
        </>
      )}
    </div>
  );
}
