import { useEffect, useState, useSyncExternalStore } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { holdHostListener, listenHostEvent } from '../platform/adapter';
import { canSelfUpdate } from '../platform/capabilities';
import type { UpdatePhase, UpdateState } from './store';
import { updateStore } from './updateStore';

export const UPDATE_INTERVAL_MS = 21_600_000;

const TITLES: Record<Exclude<UpdatePhase, 'idle'>, string> = {
  available: 'Orvane {0} disponível',
  ready: 'Atualização instalada',
  error: 'Não foi possível atualizar',
  current: 'Você está na versão mais recente',
  checking: 'Buscando atualizações…',
  installing: 'Instalando atualização…',
  downloading: 'Baixando atualização…',
};

const ERRORS = {
  restart: 'Não foi possível reiniciar. Feche e abra o aplicativo.',
  install: 'A atualização não foi instalada. Tente novamente; a versão atual continua disponível.',
  check: 'Não foi possível buscar atualizações. Confira sua conexão e tente novamente.',
} as const;

export function UpdatePanel() {
  const desktop = canSelfUpdate();
  const state = useSyncExternalStore(updateStore.subscribe, updateStore.snapshot);
  const [readySetAside, setReadySetAside] = useState(false);

  useEffect(() => {
    if (!desktop) return;
    const release = holdHostListener(() =>
      listenHostEvent<string>('orvane:menu', (payload) => {
        if (payload !== 'check-updates') return;
        setReadySetAside(false);
        void updateStore.check(true);
      }),
    );
    void updateStore.check(false);
    const timer = window.setInterval(() => {
      // A hidden window skips the tick; there is no catch-up.
      if (document.visibilityState === 'visible') void updateStore.check(false);
    }, UPDATE_INTERVAL_MS);
    return () => {
      release();
      window.clearInterval(timer);
    };
  }, [desktop]);

  // Every phase but idle has a card, an automatic check included; only its failure stays quiet.
  if (!desktop || state.phase === 'idle' || (state.phase === 'ready' && readySetAside)) return null;
  return (
    <UpdateCard
      state={state}
      onClose={() => (state.phase === 'ready' ? setReadySetAside(true) : updateStore.dismiss())}
      onInstall={() => void updateStore.install()}
      onRestart={() => void updateStore.restart()}
      onRetry={() => void updateStore.check(true)}
    />
  );
}

export function UpdateCard({
  state,
  onClose,
  onInstall,
  onRestart,
  onRetry,
}: {
  state: UpdateState;
  onClose: () => void;
  onInstall: () => void;
  onRestart: () => void;
  onRetry: () => void;
}) {
  const { t } = useLocale();
  const { phase } = state;
  if (phase === 'idle') return null;
  const busy = phase === 'checking' || phase === 'downloading' || phase === 'installing';
  const later = phase === 'available' || phase === 'ready';
  return (
    <aside className="update-card" aria-label={t('Atualizações do aplicativo')} aria-busy={busy}>
      <p className="update-title" role="status">
        {t(TITLES[phase], state.version ?? '')}
      </p>
      {phase === 'available' && <p>{t('Atualize agora e reinicie quando terminar seu trabalho.')}</p>}
      {state.notes && (
        <details className="update-notes">
          <summary>{t('Notas da versão')}</summary>
          <div className="update-notes-body">{state.notes}</div>
        </details>
      )}
      {phase === 'downloading' && (
        <progress
          className="update-progress"
          max={100}
          value={state.progress}
          aria-label={t('Progresso do download')}
        />
      )}
      {phase === 'ready' && (
        <p>
          {t(
            'Reinicie o Orvane para usar a versão {0}. Salve o que estiver editando antes de reiniciar.',
            state.version ?? '',
          )}
        </p>
      )}
      {state.error && (
        <p className="update-error" role="alert">
          {t(ERRORS[state.error])}
        </p>
      )}
      <div className="update-actions">
        {phase === 'available' && (
          <button type="button" className="btn btn-small btn-primary" onClick={onInstall}>
            {t('Atualizar')}
          </button>
        )}
        {phase === 'ready' && (
          <button type="button" className="btn btn-small btn-primary" onClick={onRestart}>
            {t('Reiniciar agora')}
          </button>
        )}
        {phase === 'error' && (
          <button type="button" className="btn btn-small btn-primary" onClick={onRetry}>
            {t('Tentar novamente')}
          </button>
        )}
        {!busy && (
          <button type="button" className="btn btn-small btn-ghost" onClick={onClose}>
            {later ? t('Depois') : t('Fechar')}
          </button>
        )}
      </div>
    </aside>
  );
}
