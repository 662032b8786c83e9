import { useState } from 'react';
import { useResource } from '../api/useResource';
import { useLocale } from '../i18n/LocaleContext';
import { moveItem, type Item } from '../items/api';
import { DateField } from '../items/DateField';
import { listPeople } from '../people/api';
import { Field } from '../ui/fields';
import { ModalCommand, ModalDialog } from '../ui/ModalDialog';
import { useNotify } from '../ui/toast';
import { messageOf } from './parts';

const loadPeople = () => listPeople();

/** Turns an open item of the day into a waiting item, with its owner and a follow-up date. */
export function WaitingDialog({
  item,
  today,
  tomorrow,
  onDone,
  onClose,
}: {
  item: Item;
  today: string;
  tomorrow: string;
  onDone: () => void;
  onClose: () => void;
}) {
  const { t } = useLocale();
  const notify = useNotify();
  const people = useResource(loadPeople, []);
  const [personId, setPersonId] = useState('');
  const [followUp, setFollowUp] = useState<string | null>(tomorrow);
  const [busy, setBusy] = useState(false);

  const move = async () => {
    if (!followUp || busy) return;
    setBusy(true);
    try {
      await moveItem(item.id, {
        to: 'waiting',
        person_id: personId || null,
        follow_up_date: followUp,
        note: t('Movida para Waiting no fechamento do dia.'),
      });
      notify(t('{0} agora é uma espera.', item.title));
      setPersonId('');
      onDone();
    } catch (error) {
      notify(messageOf(error) || t('Não foi possível mover.'), 'error');
    } finally {
      setBusy(false);
    }
  };

  return (
    <ModalDialog title={t('Mover {0} para Waiting', item.title)} onClose={onClose}>
      <p className="waiting-item-title">{item.title}</p>
      <Field label="Responsável pela entrega">
        <select className="input" value={personId} onChange={(event) => setPersonId(event.target.value)}>
          <option value="">—</option>
          {(people.data?.items ?? []).map((person) => (
            <option key={person.id} value={person.id}>
              {person.title}
            </option>
          ))}
        </select>
      </Field>
      <DateField label="Follow-up" value={followUp} onChange={setFollowUp} today={today} placeholder="amanhã" />
      <div className="form-actions">
        <ModalCommand onClick={onClose}>{t('cancelar')}</ModalCommand>
        <ModalCommand primary disabled={!followUp || busy} onClick={() => void move()}>
          {t('mover para Waiting')}
        </ModalCommand>
      </div>
    </ModalDialog>
  );
}
