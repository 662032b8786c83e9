// The assistants a card lists: agents of type oauth under the card's names, with disconnect.
import { useEffect, useRef, useState } from 'react';
import { announceDataChanged } from '../api/events';
import { useResource } from '../api/useResource';
import { useLocale } from '../i18n/LocaleContext';
import { translateMessage } from '../i18n/translate';
import { listAgents, revokeAgent, type Agent } from '../settings/api';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';
import { ModalCommand } from '../ui/ModalDialog';
import { assistantTexts, fill } from './assistantTexts';

/** The card's live connections: oauth agents of its names that are not revoked. */
export function connectionsFor(agents: readonly Agent[], names: readonly string[]): Agent[] {
  return agents.filter((agent) => agent.auth_type === 'oauth' && !agent.revoked_at && names.includes(agent.name));
}

const authorizedAt = (timestamp: string, locale: string, timeZone: string) =>
  new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short', timeZone }).format(Date.parse(timestamp));

export function ConnectionList({
  names,
  assistant,
  onConfirming,
}: {
  names: readonly string[];
  assistant: string;
  onConfirming?: (open: boolean) => void;
}) {
  const { locale, timezone } = useLocale();
  const text = assistantTexts(locale);
  const agents = useResource(() => listAgents(), []);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [disconnecting, setDisconnecting] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const confirmText = useRef<HTMLParagraphElement>(null);
  const disconnectButtons = useRef(new Map<string, HTMLButtonElement>());
  const { reload } = agents;

  useEffect(() => {
    window.addEventListener('focus', reload);
    return () => window.removeEventListener('focus', reload);
  }, [reload]);

  useEffect(() => {
    onConfirming?.(confirming !== null);
    if (confirming) confirmText.current?.focus();
  }, [confirming, onConfirming]);

  const list = connectionsFor(agents.data?.agents ?? [], names);
  const problem = error ?? (agents.error ? translateMessage(agents.error, locale) : null);
  const busy = disconnecting !== null;

  const cancel = (id: string) => {
    setConfirming(null);
    // The message that held the focus is gone; the button that opened it takes it back.
    window.setTimeout(() => disconnectButtons.current.get(id)?.focus(), 0);
  };

  const disconnect = async (agent: Agent) => {
    if (disconnecting) return;
    setDisconnecting(agent.id);
    try {
      await revokeAgent(agent.id);
      setConfirming(null);
      announceDataChanged();
    } catch (reason) {
      setError(translateMessage(reason instanceof Error ? reason.message : String(reason), locale));
    } finally {
      setDisconnecting(null);
    }
  };

  return (
    <div className="plugin-connections">
      <h4 className="plugin-subtitle">
        <span aria-hidden="true">## </span>
        {text.authorized}
      </h4>
      {agents.loading && !agents.data && <LoadingSkeleton rows={1} />}
      {!agents.loading && !problem && list.length === 0 && <p className="plugin-empty">{fill(text.none, assistant)}</p>}
      {list.length > 0 && (
        <ul className="plugin-connection-list">
          {list.map((agent) => (
            <li key={agent.id} className="plugin-connection">
              <div className="plugin-connection-line">
                <span>
                  {text.accessAuthorized}
                  <br />
                  {names.length > 1 && `${agent.name} · `}
                  {agent.permissions?.gtd === 'write' ? text.readWrite : text.readOnly}
                  {' · '}
                  {authorizedAt(agent.created_at, locale, timezone)}
                </span>
                <button
                  type="button"
                  className="btn btn-small"
                  ref={(node) => {
                    if (node) disconnectButtons.current.set(agent.id, node);
                    else disconnectButtons.current.delete(agent.id);
                  }}
                  disabled={busy}
                  onClick={() => {
                    setError(null);
                    setConfirming(agent.id);
                  }}
                >
                  {text.disconnect}
                </button>
              </div>
              {confirming === agent.id && (
                <div className="plugin-confirm">
                  <p tabIndex={-1} ref={confirmText}>
                    {fill(text.confirm, agent.name)}
                  </p>
                  <div className="plugin-actions">
                    <button type="button" className="btn" disabled={busy} onClick={() => cancel(agent.id)}>
                      {text.cancel}
                    </button>
                    <ModalCommand primary disabled={busy} onClick={() => void disconnect(agent)}>
                      {disconnecting === agent.id ? text.disconnecting : text.disconnect}
                    </ModalCommand>
                  </div>
                </div>
              )}
            </li>
          ))}
        </ul>
      )}
      {problem && (
        <p className="error-note" role="alert">
          {problem}
        </p>
      )}
      <button
        type="button"
        className="btn btn-small btn-ghost"
        disabled={agents.loading || busy}
        onClick={() => {
          setError(null);
          reload();
        }}
      >
        {problem ? text.tryAgain : text.refresh}
      </button>
    </div>
  );
}
