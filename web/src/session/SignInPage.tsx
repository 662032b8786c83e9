import { useEffect, useRef, useState, type FormEvent } from 'react';
import { ApiError } from '../api/client';
import { broadcastSessionChanged } from '../api/events';
import { login, requestChallenge, type Challenge, type SignInMode } from './api';
import type { Locale } from '../i18n/translate';
import { AuthShell } from './AuthShell';
import { signInErrorKey, signInTexts, type SignInTextKey } from './signInTexts';

const RESEND_WAIT_SECONDS = 60;

export function SignInPage({
  mode,
  language,
  onLanguage,
}: {
  mode: SignInMode;
  language: Locale;
  onLanguage: (locale: Locale) => void;
}) {
  const text = signInTexts(language);
  const [email, setEmail] = useState('');
  const [code, setCode] = useState('');
  const [challenge, setChallenge] = useState<Challenge | null>(null);
  const [busy, setBusy] = useState(false);
  const [errorKey, setErrorKey] = useState<SignInTextKey | null>(null);
  const [resendUntil, setResendUntil] = useState(0);
  const [now, setNow] = useState(() => Date.now());
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (resendUntil <= Date.now()) return;
    const timer = window.setInterval(() => {
      const time = Date.now();
      setNow(time);
      if (time >= resendUntil) window.clearInterval(timer);
    }, 1000);
    return () => window.clearInterval(timer);
  }, [resendUntil]);

  const countdown = Math.max(0, Math.ceil((resendUntil - now) / 1000));

  const chooseLanguage = (locale: Locale) => {
    document.documentElement.lang = locale;
    onLanguage(locale);
  };

  const fail = (error: unknown, hasChallenge: boolean) => {
    const status = error instanceof ApiError ? error.status : null;
    setErrorKey(signInErrorKey(status, hasChallenge));
  };

  const askForCode = async () => {
    setBusy(true);
    setErrorKey(null);
    try {
      const next = await requestChallenge(email, language);
      if (!mounted.current) return;
      setChallenge(next);
      setCode('');
      const time = Date.now();
      setNow(time);
      setResendUntil(mode === 'email' ? time + RESEND_WAIT_SECONDS * 1000 : 0);
    } catch (error) {
      if (mounted.current) fail(error, challenge !== null);
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const enterCode = async (current: Challenge) => {
    if (!(Date.parse(current.expires_at) > Date.now())) {
      setErrorKey('expired');
      return;
    }
    setBusy(true);
    setErrorKey(null);
    try {
      await login(current.id, code);
      broadcastSessionChanged();
      window.location.reload();
    } catch (error) {
      if (!mounted.current) return;
      fail(error, true);
      setBusy(false);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    if (challenge) void enterCode(challenge);
    else void askForCode();
  };

  if (mode === 'access') {
    return (
      <AuthShell language={language} onLanguage={chooseLanguage}>
        <h1 id="login-title">{text.title}</h1>
        <p className="auth-intro">{text.intro}</p>
        <p className="auth-note">{text.accessHelp}</p>
        <a className="btn btn-primary auth-submit" href="/">
          {text.access} <span aria-hidden="true">→</span>
        </a>
      </AuthShell>
    );
  }

  const errorId = 'login-error';
  const described = (hint: string) => (errorKey ? `${hint} ${errorId}` : hint);

  return (
    <AuthShell language={language} onLanguage={chooseLanguage}>
      <h1 id="login-title">{challenge ? text.codeTitle : text.title}</h1>
      {challenge ? (
        <p className="auth-intro">
          {text.codeIntro} <strong>{challenge.email}</strong>
        </p>
      ) : (
        <p className="auth-intro">{text.intro}</p>
      )}
      <form className="auth-form" onSubmit={submit} noValidate={false}>
        {challenge ? (
          <>
            {mode === 'local' ? (
              <div className="auth-code-preview">
                <span>{text.localCode}</span> <strong className="auth-local-code">{challenge.local_code}</strong>
              </div>
            ) : (
              <p className="auth-note" role="status">
                {text.sent}
              </p>
            )}
            <div className="field">
              <label className="field-label" htmlFor="login-code">
                {text.code}
              </label>
              <input
                key="code"
                id="login-code"
                className="input"
                name="code"
                inputMode="numeric"
                autoComplete="one-time-code"
                pattern="[0-9]{6}"
                maxLength={6}
                required
                autoFocus
                disabled={busy}
                value={code}
                aria-describedby={described('login-code-hint')}
                onChange={(event) => setCode(event.target.value.replace(/\D/g, ''))}
              />
              <span className="field-hint" id="login-code-hint">
                {text.expiry}
              </span>
            </div>
          </>
        ) : (
          <div className="field">
            <label className="field-label" htmlFor="login-email">
              {text.email}
            </label>
            <input
              key="email"
              id="login-email"
              className="input"
              name="email"
              type="email"
              autoComplete="email"
              required
              maxLength={254}
              autoFocus
              disabled={busy}
              value={email}
              aria-describedby={described('login-email-hint')}
              onChange={(event) => setEmail(event.target.value)}
            />
            <span className="field-hint" id="login-email-hint">
              {text.emailHelp}
            </span>
          </div>
        )}
        {errorKey && (
          <p className="auth-error" role="alert" id={errorId}>
            {text[errorKey]}
          </p>
        )}
        <button type="submit" className="btn btn-primary auth-submit" disabled={busy}>
          {busy ? text.busy : challenge ? text.enter : text.continue}
        </button>
      </form>
      {challenge && (
        <div className="auth-secondary">
          <button
            type="button"
            className="btn btn-small btn-ghost"
            onClick={() => {
              setChallenge(null);
              setCode('');
              setErrorKey(null);
              setResendUntil(0);
            }}
          >
            {text.change}
          </button>
          <button
            type="button"
            className="btn btn-small btn-ghost"
            disabled={busy || countdown > 0}
            onClick={() => void askForCode()}
          >
            {text.resend}
            {countdown > 0 ? ` (${countdown}s)` : ''}
          </button>
        </div>
      )}
      {mode === 'local' && (
        <aside className="auth-local">
          <strong>{text.local}</strong>
          <p>{text.localHelp}</p>
        </aside>
      )}
    </AuthShell>
  );
}
