// The item page's dialogs: move, record progress, link a person, link a record.
import { useRef, useState } from 'react';
import { useLocale } from '../../i18n/LocaleContext';
import { failureMessage } from '../../lists/errors';
import { LazyRichTextEditor } from '../../notes/lazy';
import { RecordPicker } from '../../search/RecordPicker';
import { Field } from '../../ui/fields';
import { ModalCommand, ModalDialog } from '../../ui/ModalDialog';
import { useNotify } from '../../ui/toast';
import { addItemPeople, addNote, addRelation, moveItem, type Item, type PersonRole, type RelationKind } from '../api';
import { DateField } from '../DateField';
import { ROLE_LABELS } from '../vocabulary';
import { progressNote, type ItemDetail } from './model';
import { PersonSelect } from './PersonSelect';
import type { RunOperation } from './useItemOperation';

type Destination = 'action' | 'waiting' | 'someday';

const DESTINATIONS: [Destination, string][] = [
  ['action', 'Next'],
  ['waiting', 'Waiting (entrega de terceiro)'],
  ['someday', 'Someday'],
];

export function MoveDialog({
  item,
  people,
  today,
  run,
  onClose,
}: {
  item: ItemDetail;
  people: Item[];
  today: string;
  run: RunOperation;
  onClose: () => void;
}) {
  const { t } = useLocale();
  const [to, setTo] = useState<Destination | ''>('');
  const [personId, setPersonId] = useState('');
  const [followUp, setFollowUp] = useState<string | null>(null);

  const submit = async () => {
    if (!to) return;
    await run(
      () => moveItem(item.id, { to, person_id: personId || null, follow_up_date: followUp }),
      t('Registro movido.'),
    );
    setTo('');
    setPersonId('');
    setFollowUp(null);
    onClose();
  };

  return (
    <ModalDialog title="Mover registro" onClose={onClose}>
      <div className="dialog-form">
        <Field label="Destino">
          <select className="input" value={to} onChange={(event) => setTo(event.target.value as Destination | '')}>
            <option value="">—</option>
            {DESTINATIONS.filter(([kind]) => kind !== item.type).map(([kind, label]) => (
              <option key={kind} value={kind}>
                {t(label)}
              </option>
            ))}
          </select>
        </Field>
        {to === 'waiting' && (
          <>
            <PersonSelect label="Responsável" people={people} value={personId} onChange={setPersonId} />
            <DateField label="Follow-up" value={followUp} onChange={setFollowUp} today={today} />
          </>
        )}
        <div className="form-actions">
          <ModalCommand primary disabled={!to} onClick={() => void submit()}>
            {t('Mover')}
          </ModalCommand>
        </div>
      </div>
    </ModalDialog>
  );
}

export function ProgressDialog({
  item,
  reload,
  onClose,
}: {
  item: ItemDetail;
  reload: () => void;
  onClose: () => void;
}) {
  const { t, locale } = useLocale();
  const notify = useNotify();
  const [markdown, setMarkdown] = useState('');
  const [hasText, setHasText] = useState(false);
  const [saving, setSaving] = useState(false);

  const submit = async () => {
    if (!hasText || saving) return;
    setSaving(true);
    try {
      await addNote(item.id, progressNote(markdown, locale));
    } catch (error) {
      notify(failureMessage(error, 'Não foi possível salvar a nota.', locale), 'error');
      setSaving(false);
      return;
    }
    setSaving(false);
    notify(t('Andamento registrado.'));
    setMarkdown('');
    setHasText(false);
    onClose();
    reload();
  };

  return (
    <ModalDialog title="Registrar andamento" onClose={() => !saving && onClose()}>
      <div className="dialog-form">
        <div className="field field-wide">
          <span className="field-label">{t('O que avançou')}</span>
          <LazyRichTextEditor
            label="O que avançou"
            disabled={saving}
            onChange={(text, filled) => {
              setMarkdown(text);
              setHasText(filled);
            }}
          />
        </div>
        <div className="form-actions">
          <ModalCommand primary disabled={!hasText || saving} onClick={() => void submit()}>
            {t('Registrar')}
          </ModalCommand>
        </div>
      </div>
    </ModalDialog>
  );
}

const ROLES = Object.keys(ROLE_LABELS) as PersonRole[];

export function LinkPersonDialog({
  item,
  people,
  reload,
  onClose,
}: {
  item: ItemDetail;
  people: Item[];
  reload: () => void;
  onClose: () => void;
}) {
  const { t, locale } = useLocale();
  const notify = useNotify();
  const [personId, setPersonId] = useState('');
  const [role, setRole] = useState<PersonRole>('involved');
  const [busy, setBusy] = useState(false);
  const form = useRef<HTMLDivElement>(null);

  const submit = async () => {
    if (!personId || busy) return;
    setBusy(true);
    try {
      await addItemPeople(item.id, [{ id: personId, role }]);
      notify(t('Pessoa vinculada.'));
      setPersonId('');
      reload();
      // Ready for the next person: the button just pressed is disabled now.
      form.current?.querySelector('select')?.focus();
    } catch (error) {
      notify(failureMessage(error, 'Não foi possível vincular.', locale), 'error');
    } finally {
      setBusy(false);
    }
  };

  return (
    <ModalDialog title="Vincular pessoa" onClose={onClose}>
      <div className="dialog-form" ref={form}>
        <PersonSelect label="Pessoa" people={people} value={personId} onChange={setPersonId} />
        <Field label="Papel">
          <select className="input" value={role} onChange={(event) => setRole(event.target.value as PersonRole)}>
            {ROLES.map((value) => (
              <option key={value} value={value}>
                {t(ROLE_LABELS[value])}
              </option>
            ))}
          </select>
        </Field>
        <div className="form-actions">
          <ModalCommand primary disabled={!personId || busy} onClick={() => void submit()}>
            {t('Vincular')}
          </ModalCommand>
        </div>
      </div>
    </ModalDialog>
  );
}

const KINDS: [RelationKind, string][] = [
  ['related_to', 'relacionada a'],
  ['depends_on', 'depende de'],
  ['part_of', 'parte de (projeto)'],
  ['originated_from', 'originada de'],
];

export function LinkRecordDialog({ item, run, onClose }: { item: ItemDetail; run: RunOperation; onClose: () => void }) {
  const { t } = useLocale();
  const notify = useNotify();
  const [kind, setKind] = useState<RelationKind>('related_to');
  const picker = useRef<HTMLDivElement>(null);

  const pick = (picked: Item) => {
    // The picked result leaves the list; the search box takes the next one.
    picker.current?.querySelector('input')?.focus();
    if (picked.id === item.id) {
      notify(t('Um item não pode se relacionar consigo mesmo.'), 'error');
      return;
    }
    void run(() => addRelation(item.id, picked.id, kind), t('Relação criada com {0}.', picked.title));
  };

  return (
    <ModalDialog title="Relacionar" onClose={onClose}>
      <div className="dialog-form">
        <Field label="Tipo de relação">
          <select className="input" value={kind} onChange={(event) => setKind(event.target.value as RelationKind)}>
            {KINDS.map(([value, label]) => (
              <option key={value} value={value}>
                {t(label)}
              </option>
            ))}
          </select>
        </Field>
        <div className="field field-wide" ref={picker}>
          <span className="field-label">{t('Vincular a')}</span>
          <RecordPicker types={kind === 'part_of' ? 'project' : undefined} onSelect={pick} />
        </div>
      </div>
    </ModalDialog>
  );
}
