// The Today page's small dialogs: choose a focus, log unplanned work, record a meeting.
import { useState } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { createItem, type Item } from '../items/api';
import { localDateTimeToUtc } from '../items/dates';
import { Field, TextArea } from '../ui/fields';
import { ModalCommand, ModalDialog } from '../ui/ModalDialog';
import { FocusPicker } from './FocusPicker';

export function FocusDialog({ onPick, onClose }: { onPick: (item: Item) => Promise<void>; onClose: () => void }) {
  const [busy, setBusy] = useState(false);
  const pick = async (item: Item) => {
    setBusy(true);
    try {
      await onPick(item);
    } finally {
      setBusy(false);
    }
  };
  return (
    <ModalDialog title="Escolher foco" onClose={onClose}>
      <FocusPicker onSelect={(item) => void pick(item)} disabled={busy} />
    </ModalDialog>
  );
}

export function WorklogDialog({
  onRecord,
  onClose,
}: {
  onRecord: (text: string) => Promise<boolean>;
  onClose: () => void;
}) {
  const { t } = useLocale();
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    if (!text.trim() || busy) return;
    setBusy(true);
    const done = await onRecord(text.trim());
    setBusy(false);
    if (done) setText('');
  };
  return (
    <ModalDialog title="Trabalho fora do plano" onClose={onClose}>
      <form
        className="create-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <TextArea label="O que foi feito" value={text} onChange={setText} rows={3} placeholder="O que foi feito?" />
        <div className="form-actions">
          <ModalCommand primary type="submit" disabled={busy || !text.trim()}>
            {t('Registrar')}
          </ModalCommand>
        </div>
      </form>
    </ModalDialog>
  );
}

function currentHour(timeZone: string): string {
  const hour = new Intl.DateTimeFormat('en-GB', { hour: '2-digit', hourCycle: 'h23', timeZone }).format(Date.now());
  return `${hour}:00`;
}

/**
 * A meeting of today with its title and time; participants, notes and sources are
 * added on the meeting's own page.
 */
export function MeetingDialog({
  today,
  onCreated,
  onClose,
}: {
  today: string;
  onCreated: (meeting: Item) => void;
  onClose: () => void;
}) {
  const { t, timezone } = useLocale();
  const [title, setTitle] = useState('');
  const [time, setTime] = useState(() => currentHour(timezone));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const submit = async () => {
    if (busy) return;
    const when = localDateTimeToUtc(today, time, timezone);
    if (!title.trim() || !when.ok) {
      setError(t('Informe título e data para registrar a reunião.'));
      return;
    }
    setBusy(true);
    setError('');
    try {
      const answer = await createItem({ type: 'meeting', title: title.trim(), happens_at: when.value });
      onCreated(answer.item);
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : t('Não foi possível criar.'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <ModalDialog title="Registrar reunião" onClose={onClose}>
      <form
        className="create-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <Field label="Com quem e sobre o quê" wide>
          <input className="input" value={title} onChange={(event) => setTitle(event.target.value)} />
        </Field>
        <Field label="Hora (opcional)">
          <input className="input" type="time" value={time} onChange={(event) => setTime(event.target.value)} />
        </Field>
        {error && (
          <p className="form-error" role="alert">
            {error}
          </p>
        )}
        <div className="form-actions">
          <ModalCommand onClick={onClose}>{t('cancelar')}</ModalCommand>
          <ModalCommand primary type="submit" disabled={busy}>
            {busy ? t('Registrando…') : t('Registrar reunião')}
          </ModalCommand>
        </div>
      </form>
    </ModalDialog>
  );
}
