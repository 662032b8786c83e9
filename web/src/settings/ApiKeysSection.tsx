// API keys: list, create (the token shown once), rotate, revoke and delete.
import { useState, type FormEvent } from 'react';
import { useResource } from '../api/useResource';
import { copyText } from '../platform/adapter';
import { useSession } from '../session/SessionContext';
import { EmptyLine } from '../ui/EmptyLine';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';
import { ModalCommand, ModalDialog } from '../ui/ModalDialog';
import { Section } from '../ui/Section';
import { useNotify } from '../ui/toast';
import {
  createAgent,
  deleteAgentKey,
  listAgents,
  revokeAgent,
  rotateAgent,
  type Agent,
  type AgentPermissions,
} from './api';
import { DEFAULT_PERMISSIONS, permissionSummary, withExtra, withGtd } from './permissions';
import { settingsErrorText, type SettingsTexts } from './texts';

type DialogKind = 'create' | 'rotate' | 'revoke' | 'delete' | 'secret';

interface DialogState {
  kind: DialogKind;
  agent: Agent | null;
  name: string;
  permissions: AgentPermissions;
  token: string | null;
  error: string | null;
}

function formatDay(iso: string, locale: string, timeZone: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  try {
    return new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeZone }).format(date);
  } catch {
    return new Intl.DateTimeFormat(locale, { dateStyle: 'medium' }).format(date);
  }
}

export function ApiKeysSection({ texts, locale }: { texts: SettingsTexts; locale: string }) {
  const { account } = useSession();
  const agents = useResource(() => listAgents(), []);
  const [dialog, setDialog] = useState<DialogState | null>(null);
  const [busy, setBusy] = useState(false);

  const keys = (agents.data?.agents ?? []).filter((agent) => agent.auth_type === 'api_key');
  const activeCount = keys.filter((agent) => !agent.revoked_at).length;

  const open = (kind: DialogKind, agent: Agent | null = null) =>
    setDialog({ kind, agent, name: '', permissions: DEFAULT_PERMISSIONS, token: null, error: null });
  const close = () => {
    if (!busy) setDialog(null);
  };

  const run = async () => {
    if (!dialog || busy) return;
    const { kind, agent } = dialog;
    setBusy(true);
    setDialog({ ...dialog, error: null });
    try {
      if (kind === 'create' || kind === 'rotate') {
        const answer =
          kind === 'create'
            ? await createAgent(dialog.name, dialog.permissions)
            : await rotateAgent((agent as Agent).id);
        agents.reload();
        setDialog({ ...dialog, kind: 'secret', agent: answer.agent, token: answer.token, error: null });
      } else if (kind === 'revoke' || kind === 'delete') {
        await (kind === 'revoke' ? revokeAgent((agent as Agent).id) : deleteAgentKey((agent as Agent).id));
        agents.reload();
        setDialog(null);
      }
    } catch (error) {
      setDialog({ ...dialog, error: settingsErrorText(error, locale) });
    } finally {
      setBusy(false);
    }
  };

  let body;
  if (agents.loading && agents.data === null && agents.error === null) {
    body = <LoadingSkeleton rows={2} />;
  } else if (agents.error !== null) {
    body = (
      <div className="settings-read-error">
        <p className="form-error" role="alert">
          {settingsErrorText(new Error(agents.error), locale)}
        </p>
        <button type="button" className="btn btn-small" onClick={agents.reload}>
          {texts.tryAgain}
        </button>
      </div>
    );
  } else if (keys.length === 0) {
    body = <EmptyLine line={texts.noKeys} />;
  } else {
    body = (
      <ul className="api-keys">
        {keys.map((agent) => (
          <li key={agent.id} className="api-key-row">
            <div className="api-key-text">
              <strong className="api-key-name">{agent.name}</strong>
              <span className="api-key-meta">
                {permissionSummary(agent.permissions, texts)} · {agent.revoked_at ? texts.revoked : texts.active} ·{' '}
                {formatDay(agent.created_at, locale, account.timezone)}
              </span>
            </div>
            <div className="api-key-actions">
              {!agent.revoked_at && (
                <>
                  <button type="button" className="btn btn-small btn-ghost" onClick={() => open('rotate', agent)}>
                    {texts.rotate}
                  </button>
                  <button type="button" className="btn btn-small btn-ghost" onClick={() => open('revoke', agent)}>
                    {texts.revoke}
                  </button>
                </>
              )}
              <button type="button" className="btn btn-small btn-ghost" onClick={() => open('delete', agent)}>
                {texts.delete}
              </button>
            </div>
          </li>
        ))}
      </ul>
    );
  }

  return (
    <Section
      title={texts.apiKeys}
      hint={texts.apiKeysHint}
      count={activeCount}
      className="settings-keys"
      actions={
        <button type="button" className="btn btn-small" onClick={() => open('create')}>
          {texts.generateKey}
        </button>
      }
    >
      {body}
      {dialog && (
        <KeyDialog
          dialog={dialog}
          busy={busy}
          texts={texts}
          onChange={(next) => setDialog({ ...dialog, ...next })}
          onRun={run}
          onClose={close}
        />
      )}
    </Section>
  );
}

interface DialogViewProps {
  dialog: DialogState;
  busy: boolean;
  texts: SettingsTexts;
  onChange: (next: Partial<DialogState>) => void;
  onRun: () => void;
  onClose: () => void;
}

const TITLES: Record<DialogKind, keyof SettingsTexts> = {
  create: 'generateKey',
  rotate: 'rotateTitle',
  revoke: 'revokeTitle',
  delete: 'deleteTitle',
  secret: 'secretTitle',
};

function KeyDialog(props: DialogViewProps) {
  const { dialog, busy, texts, onRun, onClose } = props;
  return (
    <ModalDialog
      title={texts[TITLES[dialog.kind]]}
      closeLabel={texts.close}
      className="modal-document"
      onClose={onClose}
    >
      {dialog.kind === 'create' && <CreateForm {...props} />}
      {(dialog.kind === 'rotate' || dialog.kind === 'revoke' || dialog.kind === 'delete') && (
        <ConfirmView dialog={dialog} busy={busy} texts={texts} onRun={onRun} onClose={onClose} />
      )}
      {dialog.kind === 'secret' && dialog.token !== null && (
        <SecretView
          key={dialog.token}
          name={dialog.agent?.name ?? dialog.name}
          token={dialog.token}
          texts={texts}
          onClose={onClose}
        />
      )}
    </ModalDialog>
  );
}

function ErrorLine({ error }: { error: string | null }) {
  return error ? (
    <p className="form-error" role="alert">
      {error}
    </p>
  ) : null;
}

function CreateForm({ dialog, busy, texts, onChange, onRun, onClose }: DialogViewProps) {
  const { permissions } = dialog;
  const ready = dialog.name.trim() !== '' && !busy;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (ready) onRun();
  };
  const extra = (key: 'export' | 'import' | 'autonomy', label: string) => (
    <label className="field-check">
      <input
        type="checkbox"
        checked={permissions[key]}
        disabled={busy}
        onChange={(event) => onChange({ permissions: withExtra(permissions, key, event.target.checked) })}
      />{' '}
      {label}
    </label>
  );
  return (
    <form className="settings-form" onSubmit={submit}>
      <label className="field">
        <span className="field-label">{texts.keyName}</span>
        <input
          className="input"
          autoComplete="off"
          maxLength={100}
          required
          value={dialog.name}
          disabled={busy}
          onChange={(event) => onChange({ name: event.target.value })}
        />
      </label>
      <label className="field">
        <span className="field-label">{texts.permissions}</span>
        <select
          className="input"
          value={permissions.gtd}
          disabled={busy}
          onChange={(event) => onChange({ permissions: withGtd(permissions, event.target.value as 'read' | 'write') })}
        >
          <option value="read">{texts.readOnly}</option>
          <option value="write">{texts.readWrite}</option>
        </select>
      </label>
      <details className="key-extras">
        <summary>{texts.additionalPermissions}</summary>
        {extra('export', texts.exportPermission)}
        {extra('import', texts.importPermission)}
        {extra('autonomy', texts.autonomyPermission)}
        <p className="field-hint">{texts.importNeedsWrite}</p>
      </details>
      <ErrorLine error={dialog.error} />
      <div className="form-actions">
        <ModalCommand disabled={busy} onClick={onClose}>
          {texts.cancel}
        </ModalCommand>
        <ModalCommand primary type="submit" disabled={!ready}>
          {busy ? texts.creating : texts.generateKey}
        </ModalCommand>
      </div>
    </form>
  );
}

function ConfirmView({
  dialog,
  busy,
  texts,
  onRun,
  onClose,
}: {
  dialog: DialogState;
  busy: boolean;
  texts: SettingsTexts;
  onRun: () => void;
  onClose: () => void;
}) {
  const kind = dialog.kind as 'rotate' | 'revoke' | 'delete';
  const bodies = { rotate: texts.rotateBody, revoke: texts.revokeBody, delete: texts.deleteBody };
  const buttons = { rotate: texts.rotate, revoke: texts.revoke, delete: texts.delete };
  const running = kind === 'delete' ? texts.deleting : texts.saving;
  return (
    <div className="settings-confirm">
      <p>
        <strong>{dialog.agent?.name}</strong>
      </p>
      <p>{bodies[kind]}</p>
      <ErrorLine error={dialog.error} />
      <div className="form-actions">
        <ModalCommand disabled={busy} onClick={onClose}>
          {texts.cancel}
        </ModalCommand>
        <ModalCommand primary disabled={busy} onClick={onRun}>
          {busy ? running : buttons[kind]}
        </ModalCommand>
      </div>
    </div>
  );
}

function SecretView({
  name,
  token,
  texts,
  onClose,
}: {
  name: string;
  token: string;
  texts: SettingsTexts;
  onClose: () => void;
}) {
  const notify = useNotify();
  // The view is keyed by the token, so every new token starts masked.
  const [visible, setVisible] = useState(false);
  const copy = () =>
    copyText(token).then(
      () => notify(texts.copied),
      () => notify(texts.errorGeneric, 'error'),
    );
  return (
    <div className="settings-secret">
      <p>
        <strong>{name}</strong>
      </p>
      <p>{texts.copyNow}</p>
      <label className="field">
        <span className="field-label">{texts.secretTitle}</span>
        <input
          className="input api-key-token"
          type={visible ? 'text' : 'password'}
          readOnly
          value={token}
          autoComplete="off"
          spellCheck={false}
        />
      </label>
      <div className="form-actions">
        <button type="button" className="btn" onClick={copy}>
          {texts.copyKey}
        </button>
        <button type="button" className="btn" aria-pressed={visible} onClick={() => setVisible((shown) => !shown)}>
          {visible ? texts.hideKey : texts.showKey}
        </button>
        <ModalCommand primary onClick={onClose}>
          {texts.close}
        </ModalCommand>
      </div>
    </div>
  );
}
