// What came out of a meeting, recorded as new items that remember the meeting they came from.
import { useState } from 'react';
import { useLocale } from '../../i18n/LocaleContext';
import { failureMessage } from '../../lists/errors';
import { Field, TextArea, TextField } from '../../ui/fields';
import { ModalCommand } from '../../ui/ModalDialog';
import { useNotify } from '../../ui/toast';
import { createItem, type Item } from '../api';
import { DateField } from '../DateField';
import { useToday } from '../useToday';
import { PersonSelect } from './PersonSelect';

type OutcomeKind = 'action' | 'waiting' | 'note';

const KINDS: [OutcomeKind, string][] = [
  ['action', 'Next'],
  ['waiting', 'Entrega esperada (Waiting)'],
  ['note', 'Nota / decisão'],
];

export function MeetingOutcomeForm({ meeting, people, onDone }: { meeting: Item; people: Item[]; onDone: () => void }) {
  const { t, locale } = useLocale();
  const notify = useNotify();
  const today = useToday();
  const [kind, setKind] = useState<OutcomeKind>('action');
  const [title, setTitle] = useState('');
  const [due, setDue] = useState<string | null>(null);
  const [personId, setPersonId] = useState('');
  const [followUp, setFollowUp] = useState<string | null>(null);
  const [content, setContent] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const draft = () => {
    const origin = { origin_id: meeting.id, source_kind: 'meeting', title: title.trim() };
    if (kind === 'action') return { ...origin, type: 'action', due_date: due };
    if (kind === 'waiting') {
      return {
        ...origin,
        type: 'waiting',
        follow_up_date: followUp,
        waiting_since: today,
        people: [{ id: personId, role: 'responsible' }],
      };
    }
    return { ...origin, type: 'note', content: content.trim() };
  };

  const submit = async () => {
    if (busy) return;
    if (!title.trim()) {
      setError(t('Descreva o encaminhamento.'));
      return;
    }
    if (kind === 'waiting' && (!personId || !followUp)) {
      setError(t('Waiting precisa de responsável e follow-up.'));
      return;
    }
    setBusy(true);
    try {
      await createItem(draft());
    } catch (failure) {
      notify(failureMessage(failure, 'Não foi possível registrar.', locale), 'error');
      setBusy(false);
      return;
    }
    setBusy(false);
    notify(t('Encaminhamento registrado.'));
    setTitle('');
    setDue(null);
    setPersonId('');
    setFollowUp(null);
    setContent('');
    setError('');
    onDone();
  };

  return (
    <div className="dialog-form meeting-outcome-form">
      <Field label="Tipo">
        <select
          className="input"
          value={kind}
          onChange={(event) => {
            setKind(event.target.value as OutcomeKind);
            setError('');
          }}
        >
          {KINDS.map(([value, label]) => (
            <option key={value} value={value}>
              {t(label)}
            </option>
          ))}
        </select>
      </Field>
      <TextField
        label="Encaminhamento"
        value={title}
        wide
        onChange={(value) => {
          setTitle(value);
          setError('');
        }}
        onEnter={() => void submit()}
      />
      {kind === 'action' && <DateField label="Prazo (se houver)" value={due} onChange={setDue} today={today} />}
      {kind === 'waiting' && (
        <>
          <PersonSelect label="Responsável" people={people} value={personId} onChange={setPersonId} />
          <DateField label="Follow-up" value={followUp} onChange={setFollowUp} today={today} />
        </>
      )}
      {kind === 'note' && <TextArea label="Conteúdo" rows={3} value={content} onChange={setContent} />}
      {error && (
        <p className="form-error" role="alert">
          {error}
        </p>
      )}
      <div className="form-actions">
        <ModalCommand primary disabled={busy} onClick={() => void submit()}>
          {t('Registrar')}
        </ModalCommand>
      </div>
    </div>
  );
}
