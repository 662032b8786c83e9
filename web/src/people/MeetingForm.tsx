// Records a meeting with its participants; opened from a person's page and from the day page.
import { useState } from 'react';
import { useResource } from '../api/useResource';
import { useLocale } from '../i18n/LocaleContext';
import { translateMessage } from '../i18n/translate';
import { createItem, type Item } from '../items/api';
import { DateField } from '../items/DateField';
import { useToday } from '../items/useToday';
import { failureMessage } from '../lists/errors';
import { TagPicker } from '../search/TagPicker';
import { Field, TextArea, TextField } from '../ui/fields';
import { ModalCommand, ModalDialog } from '../ui/ModalDialog';
import { useNotify } from '../ui/toast';
import { listPeople } from './api';
import { meetingBody, MEETING_INCOMPLETE } from './people';

export function MeetingForm({
  personId,
  onDone,
  onCancel,
}: {
  personId?: string | null;
  onDone: (meeting: Item) => void;
  onCancel: () => void;
}) {
  const { t, locale, timezone } = useLocale();
  const notify = useNotify();
  const today = useToday();
  const directory = useResource(() => listPeople(), []);
  const [title, setTitle] = useState('');
  const [date, setDate] = useState<string | null>(today);
  const [time, setTime] = useState('');
  const [notes, setNotes] = useState('');
  const [source, setSource] = useState('');
  const [tags, setTags] = useState<string[]>([]);
  const [participants, setParticipants] = useState<string[]>(personId ? [personId] : []);
  const [incomplete, setIncomplete] = useState(false);
  const [busy, setBusy] = useState(false);
  const people = directory.data?.items ?? [];

  const submit = async () => {
    if (busy) return;
    const built = meetingBody({ title, date, time, notes, source, participants, tags }, timezone, Date.now());
    if (!built.ok && built.error === MEETING_INCOMPLETE) {
      setIncomplete(true);
      return;
    }
    if (!built.ok) {
      notify(translateMessage(built.error, locale) || t('Não foi possível registrar.'), 'error');
      return;
    }
    setBusy(true);
    try {
      const answer = await createItem(built.value.body);
      notify(t(built.value.past ? 'Reunião registrada.' : 'Reunião agendada.'));
      onDone(answer.item);
    } catch (error) {
      notify(failureMessage(error, 'Não foi possível registrar.', locale), 'error');
    } finally {
      setBusy(false);
    }
  };

  const toggle = (id: string, on: boolean) =>
    setParticipants((current) => (on ? [...current, id] : current.filter((entry) => entry !== id)));

  return (
    <form
      className="inline-form card meeting-form"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <TextField
        label="Reunião"
        value={title}
        placeholder="Com quem e sobre o quê"
        onChange={(value) => {
          setTitle(value);
          setIncomplete(false);
        }}
        onEnter={() => void submit()}
        wide
      />
      <DateField
        label="Data"
        value={date}
        today={today}
        onChange={(value) => {
          setDate(value);
          setIncomplete(false);
        }}
      />
      <Field label="Hora (opcional)">
        <input className="input" type="time" value={time} onChange={(event) => setTime(event.target.value)} />
      </Field>
      <fieldset className="field field-wide meeting-participants">
        <legend className="field-label">{t('Participantes')}</legend>
        {directory.data && people.length === 0 && <p className="muted">{t('Nenhuma pessoa cadastrada ainda.')}</p>}
        {people.map((person) => (
          <label key={person.id} className="check">
            <input
              type="checkbox"
              checked={participants.includes(person.id)}
              onChange={(event) => toggle(person.id, event.target.checked)}
            />{' '}
            {person.title}
          </label>
        ))}
        {directory.error && (
          <p className="error-note" role="alert">
            {directory.error}
          </p>
        )}
      </fieldset>
      <TextArea
        label="Notas e decisões (Markdown)"
        rows={5}
        value={notes}
        placeholder={'### Assunto\n\n- decisão\n- ponto pendente'}
        onChange={setNotes}
      />
      <TextField label="Fonte (link da gravação, ata…)" value={source} onChange={setSource} wide />
      <TagPicker value={tags} onChange={setTags} />
      <div className="form-actions">
        <ModalCommand primary type="submit" disabled={busy}>
          {t(busy ? 'Registrando…' : 'Registrar reunião')}
        </ModalCommand>
        <ModalCommand onClick={onCancel}>{t('Cancelar')}</ModalCommand>
      </div>
      {incomplete && <p className="form-error">{t(MEETING_INCOMPLETE)}</p>}
    </form>
  );
}

/** The form in its "Registrar reunião" dialog, as the person page and the day page open it. */
export function MeetingDialog({
  personId,
  onDone,
  onClose,
}: {
  personId?: string | null;
  onDone: (meeting: Item) => void;
  onClose: () => void;
}) {
  const { t } = useLocale();
  return (
    <ModalDialog title={t('Registrar reunião')} onClose={onClose}>
      <MeetingForm personId={personId} onDone={onDone} onCancel={onClose} />
    </ModalDialog>
  );
}
