import { Fragment, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { ApiError } from '../api/client';
import { currentAccountId, setCurrentAccountId, setCurrentLocale } from '../api/context';
import {
  broadcastSessionChanged,
  isOwnSessionMessage,
  postSessionMessage,
  SESSION_CHANNEL,
  SESSION_EXPIRED,
  trackSessionListener,
} from '../api/events';
import { getAuthConfig, getMe, logout as logoutCall, type Account, type SignInMode } from './api';
import { LocaleProvider } from '../i18n/LocaleContext';
import { normalizeLocale, translate, translateMessage, type Locale } from '../i18n/translate';
import { currentLocation, hardNavigate, setHostLocale } from '../platform/adapter';
import { AuthShell } from './AuthShell';
import { SessionContext, type SignedInSession } from './SessionContext';
import { SignInPage } from './SignInPage';

const ACCESS_LOGOUT_PATH = '/cdn-cgi/access/logout';
const CONSENT_PATHS = new Set(['/connect/chatgpt', '/connect/claude']);

function messageOf(error: unknown): string | null {
  return error instanceof Error && error.message ? error.message : null;
}

export async function signOut(mode: SignInMode | null): Promise<void> {
  if (mode !== 'access') await logoutCall();
  setCurrentAccountId(null);
  broadcastSessionChanged();
  hardNavigate(mode === 'access' ? ACCESS_LOGOUT_PATH : '/');
}

/**
 * `always` shows in every state, signed in or not (the update panel); `children` only
 * for a signed-in account, re-created when the account changes.
 */
export function SessionProvider({ always, children }: { always?: ReactNode; children?: ReactNode }) {
  const [account, setAccount] = useState<Account | null>(null);
  const [language, setLanguage] = useState<Locale>('en');
  const [config, setConfig] = useState<{ mode: SignInMode } | null>(null);
  const [checking, setChecking] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [retry, setRetry] = useState(0);
  const accountRef = useRef<Account | null>(null);
  accountRef.current = account;

  const clear = useCallback(() => {
    setCurrentAccountId(null);
    setAccount(null);
  }, []);

  // Session check.
  useEffect(() => {
    let current = true;
    setChecking(true);
    setError(null);
    const configCall = getAuthConfig().then((value) => {
      if (current) setConfig(value);
      return value;
    });
    const meCall = getMe().catch((reason: unknown) => {
      if (reason instanceof ApiError && reason.status === 401) return { account: null };
      throw reason;
    });
    Promise.all([configCall, meCall]).then(
      ([configValue, me]) => {
        if (!current) return;
        const found = me?.account ?? null;
        setConfig(configValue);
        setCurrentAccountId(found?.id ?? null);
        setCurrentLocale(found?.locale ?? 'en');
        setAccount(found);
        setChecking(false);
      },
      (reason: unknown) => {
        if (!current) return;
        setCurrentAccountId(null);
        setAccount(null);
        setError(messageOf(reason) ?? 'Não foi possível verificar a sessão.');
        setChecking(false);
      },
    );
    return () => {
      current = false;
    };
  }, [retry]);

  // Listeners: session expiry, other pages, and re-checks on focus.
  useEffect(() => {
    let current = true;
    window.addEventListener(SESSION_EXPIRED, clear);

    let channel: BroadcastChannel | null = null;
    let untrack = () => {};
    if (typeof BroadcastChannel !== 'undefined') {
      channel = new BroadcastChannel(SESSION_CHANNEL);
      untrack = trackSessionListener();
      channel.onmessage = (event: MessageEvent) => {
        const message: unknown = event.data;
        if (message === 'changed' && isOwnSessionMessage()) return;
        if (message === 'changed') {
          clear();
          const { pathname, search } = currentLocation();
          const consent = CONSENT_PATHS.has(pathname.toLowerCase().replace(/\/+$/, ''));
          hardNavigate(consent ? `${pathname}${search}` : '/');
          return;
        }
        const notice = message as { type?: unknown; id?: unknown } | null;
        const signedIn = currentAccountId();
        if (signedIn === null || typeof notice !== 'object' || notice?.type !== 'profile' || notice.id !== signedIn) {
          return;
        }
        // Another page changed the profile: read it again and apply it.
        getMe().then(
          (me) => {
            if (!current || !me.account || me.account.id !== currentAccountId()) return;
            setCurrentLocale(me.account.locale);
            setAccount(me.account);
          },
          () => {
            if (current) clear();
          },
        );
      };
    }

    const recheck = () => {
      const signedIn = accountRef.current;
      if (!signedIn) return;
      getMe().then(
        (me) => {
          if (!current || accountRef.current?.id !== signedIn.id) return;
          if (me.account?.id !== signedIn.id) {
            clear();
            hardNavigate('/');
          }
        },
        (reason: unknown) => {
          if (!current) return;
          if (reason instanceof ApiError && (reason.status === 401 || reason.status === 403)) clear();
        },
      );
    };
    const onVisibility = () => {
      if (document.visibilityState === 'visible') recheck();
    };
    window.addEventListener('focus', recheck);
    document.addEventListener('visibilitychange', onVisibility);

    return () => {
      current = false;
      window.removeEventListener(SESSION_EXPIRED, clear);
      window.removeEventListener('focus', recheck);
      document.removeEventListener('visibilitychange', onVisibility);
      channel?.close();
      untrack();
    };
  }, [clear]);

  const locale: Locale = account ? normalizeLocale(account.locale) : language;

  useEffect(() => {
    document.documentElement.lang = locale;
    setHostLocale(locale).catch(() => {});
  }, [locale]);

  const mode = config?.mode ?? null;

  const session = useMemo<SignedInSession | null>(() => {
    if (!account) return null;
    return {
      account,
      logout: () => signOut(mode).then(() => setAccount(null)),
      updateAccount: (next: Account) => {
        if (next.id !== currentAccountId()) return;
        setCurrentLocale(next.locale);
        setAccount(next);
        // Other pages re-read the account; this one already holds it.
        postSessionMessage({ type: 'profile', id: next.id });
      },
    };
  }, [account, mode]);

  let body: ReactNode;
  if (checking) {
    body = <CheckView locale={locale} />;
  } else if (error) {
    body = (
      <ErrorView
        locale={locale}
        message={error}
        onRetry={() => setRetry((value) => value + 1)}
        onSignOut={
          config
            ? () =>
                signOut(config.mode).catch((reason: unknown) => setError(messageOf(reason) ?? 'Não foi possível sair.'))
            : undefined
        }
      />
    );
  } else if (session) {
    body = (
      <SessionContext.Provider value={session}>
        <Fragment key={session.account.id}>{children}</Fragment>
      </SessionContext.Provider>
    );
  } else {
    body = <SignInPage mode={config?.mode ?? 'access'} language={language} onLanguage={setLanguage} />;
  }

  return (
    <LocaleProvider locale={locale} timezone={account?.timezone}>
      {always}
      {body}
    </LocaleProvider>
  );
}

function CheckView({ locale }: { locale: Locale }) {
  const label = translate('Verificando sua sessão…', locale);
  return (
    <AuthShell language={locale}>
      <h1 id="login-title" className="visually-hidden">
        {label}
      </h1>
      <div className="auth-loading-shapes" aria-hidden="true">
        <span className="shape shape-title" />
        <span className="shape shape-80" />
        <span className="shape shape-field" />
        <span className="shape shape-40" />
      </div>
      <p role="status" className="auth-note">
        {label}
      </p>
    </AuthShell>
  );
}

function ErrorView({
  locale,
  message,
  onRetry,
  onSignOut,
}: {
  locale: Locale;
  message: string;
  onRetry: () => void;
  onSignOut?: () => void;
}) {
  const t = (key: string) => translate(key, locale);
  return (
    <AuthShell language={locale}>
      <h1 id="login-title">{t('Não foi possível entrar')}</h1>
      <p role="alert" className="auth-error">
        {translateMessage(message, locale)}
      </p>
      <div className="auth-secondary">
        <button type="button" className="btn btn-primary" onClick={onRetry}>
          {t('Tentar novamente')}
        </button>
        {onSignOut && (
          <button type="button" className="btn btn-ghost" onClick={onSignOut}>
            {t('Sair')}
          </button>
        )}
      </div>
    </AuthShell>
  );
}
