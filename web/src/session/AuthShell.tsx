import type { ReactNode } from 'react';
import type { Locale } from '../i18n/translate';

export function AuthShell({
  children,
  language = 'en',
  onLanguage,
}: {
  children?: ReactNode;
  language?: Locale;
  onLanguage?: (locale: Locale) => void;
}) {
  const english = language !== 'pt-BR';
  return (
    <div className="auth-shell" lang={language}>
      <header className="auth-header">
        <span className="auth-brand">
          orvane<span aria-hidden="true">/</span>
        </span>
        {onLanguage && (
          <nav className="auth-languages" aria-label={english ? 'Language' : 'Idioma'}>
            <button
              type="button"
              className="btn btn-small btn-ghost"
              aria-label="EN: English"
              aria-pressed={english}
              onClick={() => onLanguage('en')}
            >
              EN
            </button>
            <button
              type="button"
              className="btn btn-small btn-ghost"
              aria-label="PT: Português"
              aria-pressed={!english}
              onClick={() => onLanguage('pt-BR')}
            >
              PT
            </button>
          </nav>
        )}
      </header>
      <main className="auth-document">
        <img
          className="auth-picture"
          src="/mac-256.png"
          width={256}
          height={256}
          alt=""
          draggable={false}
          {...{ fetchpriority: 'high' }}
        />
        <section className="auth-content" aria-labelledby="login-title">
          {children}
        </section>
      </main>
    </div>
  );
}
