import { useState } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { promoteItem, type Item } from '../items/api';
import { DateField } from '../items/DateField';
import { TagPicker } from '../search/TagPicker';
import { Field, TextField } from '../ui/fields';
import { ModalCommand } from '../ui/ModalDialog';
import { useNotify } from '../ui/toast';
import { failureMessage } from './errors';

export function PromoteForm({ item, today, onDone }: { item: Item; today: string; onDone: () => void }) {
  const { t, locale } = useLocale();
  const notify = useNotify();
  const [type, setType] = useState<'action' | 'project'>('action');
  const [title, setTitle] = useState(item.title);
  const [due, setDue] = useState<string | null>(null);
  const [tags, setTags] = useState<string[]>(item.tags ?? []);
  const [busy, setBusy] = useState(false);

  const submit = async () => {
    if (busy || !title.trim()) return;
    setBusy(true);
    try {
      const answer = await promoteItem(item.id, {
        type,
        title: title.trim(),
        due_date: type === 'action' ? due : null,
        tags,
      });
      notify(t('Promovido para {0}.', answer?.item?.title ?? title.trim()));
      onDone();
    } catch (error) {
      notify(failureMessage(error, 'Não foi possível promover.', locale), 'error');
    } finally {
      setBusy(false);
    }
  };

  return (
    <form
      className="promote-form"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
    >
      <Field label="Tipo">
        <select
          className="input"
          value={type}
          onChange={(event) => setType(event.target.value as 'action' | 'project')}
        >
          <option value="action">Next</option>
          <option value="project">{t('Projeto')}</option>
        </select>
      </Field>
      <TextField label="Título" value={title} onChange={setTitle} wide />
      {type === 'action' && <DateField label="Prazo (se houver)" value={due} onChange={setDue} today={today} />}
      <TagPicker value={tags} onChange={setTags} />
      <div className="form-actions">
        <ModalCommand primary type="submit" disabled={busy}>
          {t('Promover')}
        </ModalCommand>
      </div>
    </form>
  );
}
