import { useState } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { followUpItem, type Item } from '../items/api';
import { addDays } from '../items/dates';
import { DateField } from '../items/DateField';
import { useToday } from '../items/useToday';
import { Field, TextArea } from '../ui/fields';
import { ModalCommand } from '../ui/ModalDialog';
import { useNotify } from '../ui/toast';
import { failureMessage } from './errors';

type Result = 'waiting' | 'resolved' | 'cancelled';

export function FollowUpForm({ item, today: givenToday, onDone }: { item: Item; today?: string; onDone: () => void }) {
  const { t, locale } = useLocale();
  const notify = useNotify();
  const zoneToday = useToday();
  const today = givenToday ?? zoneToday;
  const [note, setNote] = useState('');
  const [result, setResult] = useState<Result>('waiting');
  const [next, setNext] = useState<string | null>(addDays(today, 3));
  const [missing, setMissing] = useState(false);
  const [busy, setBusy] = useState(false);

  const submit = async () => {
    if (busy) return;
    if (!note.trim()) {
      setMissing(true);
      return;
    }
    setBusy(true);
    try {
      await followUpItem(item.id, {
        note: note.trim(),
        result,
        next_follow_up: result === 'waiting' ? next : undefined,
      });
      notify(t(result === 'waiting' ? 'Follow-up registrado.' : 'Espera encerrada.'));
      onDone();
    } catch (error) {
      notify(failureMessage(error, 'Não foi possível registrar.', locale), 'error');
    } finally {
      setBusy(false);
    }
  };

  return (
    <form
      className="followup-form"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <TextArea
        label="Resultado do acompanhamento"
        rows={2}
        placeholder="O que foi dito ou verificado?"
        value={note}
        onChange={(value) => {
          setNote(value);
          setMissing(false);
        }}
      />
      {missing && <p className="form-error">{t('Registre o resultado do acompanhamento.')}</p>}
      <Field label="Situação">
        <select className="input" value={result} onChange={(event) => setResult(event.target.value as Result)}>
          <option value="waiting">{t('Continua em espera')}</option>
          <option value="resolved">{t('Entrega resolvida')}</option>
          <option value="cancelled">{t('Cancelar a espera')}</option>
        </select>
      </Field>
      {result === 'waiting' && <DateField label="Próximo follow-up" value={next} onChange={setNext} today={today} />}
      <div className="form-actions">
        <ModalCommand primary type="submit" disabled={busy}>
          {t('Registrar')}
        </ModalCommand>
      </div>
    </form>
  );
}
