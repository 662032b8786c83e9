// The Wispr Flow card: its state comes from the section, which holds it across openings.
import type { RefObject } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { translateMessage } from '../i18n/translate';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';
import { ModalCommand } from '../ui/ModalDialog';
import { wisprActivity, wisprButtons, wisprResultCounts } from './cardState';
import type { WisprFlow } from './useWisprFlow';

const mediumDateTime = (timestamp: string, locale: string, timeZone: string) =>
  new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short', timeZone }).format(Date.parse(timestamp));

export function WisprFlowCard({ titleRef, flow }: { titleRef: RefObject<HTMLHeadingElement>; flow: WisprFlow }) {
  const { t, locale, timezone } = useLocale();
  const { state, operation } = flow;
  const buttons = wisprButtons(state, operation);
  const activity = wisprActivity(operation, Boolean(state?.syncing));
  const counts = wisprResultCounts(state);
  const loading = flow.loading || (operation !== 'none' && !state);
  const problem = flow.error ?? (state?.last_error ? state.last_error : null);

  return (
    <div className="plugin-card" data-plugin="wispr-flow">
      <div className="plugin-identity">
        <img src="/plugins/wispr-flow.png" alt="Wispr Flow" width={36} height={36} />
        <div>
          <h3 className="plugin-title" tabIndex={-1} ref={titleRef}>
            Wispr Flow
          </h3>
          <p className="plugin-description">
            {t('Sincronize reuniões e participantes e receba os próximos passos como sugestões na Inbox.')}
          </p>
        </div>
      </div>
      <p className="plugin-note">
        {t('Somente daqui para frente. Reuniões anteriores à conexão não serão importadas.')}
      </p>
      {loading ? (
        <LoadingSkeleton rows={3} />
      ) : flow.readError ? (
        <div className="error-note" role="alert">
          {translateMessage(flow.readError, locale)}{' '}
          <button type="button" className="btn btn-small" onClick={flow.read}>
            {t('Tentar novamente')}
          </button>
        </div>
      ) : (
        <>
          <dl className="plugin-status">
            <div>
              <dt>{t('Conexão')}</dt>
              <dd>
                {state?.connected ? t('Conectado') : t('Desconectado')}
                {state?.account_name ? ` · ${state.account_name}` : ''}
              </dd>
            </div>
            {state?.sync_since && (
              <div>
                <dt>{t('Reuniões a partir de')}</dt>
                <dd>{mediumDateTime(state.sync_since, locale, timezone)}</dd>
              </div>
            )}
            {state?.last_synced_at && (
              <div>
                <dt>{t('Última sincronização')}</dt>
                <dd>{mediumDateTime(state.last_synced_at, locale, timezone)}</dd>
              </div>
            )}
          </dl>
          {counts && (
            <p className="plugin-result">{t('{0} reuniões · {1} novas pessoas · {2} sugestões na Inbox', ...counts)}</p>
          )}
          {activity && (
            <p className="plugin-activity" role="status">
              {t(activity)}
            </p>
          )}
          {problem && (
            <p className="error-note" role="alert">
              {translateMessage(problem, locale)}
            </p>
          )}
          {!state?.available && (
            <p className="plugin-hint">{t('Esta integração ainda não está disponível. Tente novamente mais tarde.')}</p>
          )}
          <p className="plugin-hint">
            {t(
              'Após conectar, a sincronização é automática a cada 15 minutos. Você decide o que fazer com cada sugestão.',
            )}
          </p>
          <div className="plugin-actions">
            {buttons.connected ? (
              <>
                <button type="button" className="btn" disabled={buttons.connectDisabled} onClick={flow.connect}>
                  {t('Reconectar')}
                </button>
                <button type="button" className="btn" disabled={buttons.disconnectDisabled} onClick={flow.disconnect}>
                  {t('Desconectar')}
                </button>
                <ModalCommand primary disabled={buttons.syncDisabled} onClick={flow.sync}>
                  {t('Sincronizar agora')}
                </ModalCommand>
              </>
            ) : (
              <ModalCommand primary disabled={buttons.connectDisabled} onClick={flow.connect}>
                {t('Conectar Wispr Flow')}
              </ModalCommand>
            )}
          </div>
        </>
      )}
    </div>
  );
}
