// The page an assistant's authorisation lands on: the account, what the assistant may do,
// allow or cancel; then back to the assistant at the address the service answers.
import { useEffect, useRef, useState } from 'react';
import { Link, useLocation, useNavigate } from 'react-router-dom';
import { normalizeLocale } from '../i18n/translate';
import { navigateAway } from '../platform/adapter';
import { hasHostIntegration } from '../platform/capabilities';
import { AuthShell } from '../session/AuthShell';
import { useSession } from '../session/SessionContext';
import { finishMcpOAuth, prepareMcpOAuth, type McpPrepared } from './api';
import { consentAbilities, consentNames, consentTexts, fill, type ConsentAssistant } from './consentTexts';
import './connect.css';

export default function ConsentPage({ assistant }: { assistant: ConsentAssistant }) {
  const { account } = useSession();
  const language = normalizeLocale(account.locale);
  const text = consentTexts(language);
  const { search } = useLocation();
  const navigate = useNavigate();
  const [prepared, setPrepared] = useState<McpPrepared | null>(null);
  const [failed, setFailed] = useState(false);
  const [running, setRunning] = useState(false);
  const preparedFor = useRef<string | null>(null);
  const deciding = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    setPrepared(null);
    setFailed(false);
    // The same query prepares once while the page lives; a re-render does not ask again.
    if (preparedFor.current === search) return;
    preparedFor.current = search;
    prepareMcpOAuth(search).then(
      (answer) => {
        if (mounted.current && preparedFor.current === search) setPrepared(answer);
      },
      () => {
        if (mounted.current && preparedFor.current === search) setFailed(true);
      },
    );
  }, [search]);

  const decide = async (allow: boolean) => {
    if (!prepared || deciding.current) return;
    deciding.current = true;
    setRunning(true);
    try {
      const { redirect_url: redirectUrl } = await finishMcpOAuth(prepared.request_id, allow);
      await navigateAway(redirectUrl);
      // The desktop application stays open once the browser has the assistant's page.
      if (hasHostIntegration() && mounted.current) navigate('/settings/user');
    } catch {
      if (mounted.current) setFailed(true);
    } finally {
      deciding.current = false;
      if (mounted.current) setRunning(false);
    }
  };

  const names = consentNames(assistant, prepared?.client_name ?? null);

  return (
    <AuthShell language={language}>
      <div className="consent-page" data-assistant={assistant}>
        <h1 id="login-title">{fill(text.heading, names.assistant)}</h1>
        <p className="auth-intro">{fill(text.intro, names.assistant)}</p>
        <p className="consent-account">
          {text.connectingAs} <strong>{account.name}</strong>
          <br />
          {account.email}
        </p>
        {failed ? (
          <div className="consent-error">
            <p className="auth-error" role="alert">
              {fill(text.unavailable, names.assistant)}
            </p>
            <Link className="btn auth-submit" to="/settings/user">
              {text.back}
            </Link>
          </div>
        ) : prepared ? (
          <>
            <ul className="consent-abilities">
              {consentAbilities(text, prepared.scopes ?? []).map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ul>
            <p className="auth-note">{fill(text.disconnectLater, names.assistant, names.card)}</p>
            <p className="auth-note consent-return">
              {text.returnTo}: {prepared.callback_host}
            </p>
            <div className="consent-actions">
              <button
                type="button"
                className="btn btn-primary auth-submit"
                disabled={running}
                onClick={() => void decide(true)}
              >
                {running ? text.wait : <>{text.authorize} →</>}
              </button>
              <button type="button" className="btn" disabled={running} onClick={() => void decide(false)}>
                {text.cancel}
              </button>
            </div>
          </>
        ) : (
          <p className="auth-note" role="status">
            {text.preparing}
          </p>
        )}
      </div>
    </AuthShell>
  );
}
